// Array: CArrayTemplate, the growable array the hall channel keeps its
// record pointers in.
//
// Elements are plain values (pointers, numbers) copied bytewise. Growth adds
// the growth step, or, when that is 0, an eighth of the current count bounded
// to 4..1024. Misuse (an index or size out of range) is reported as a failed
// check with the source name "Commom/Array" and then thrown as the message
// text itself (a const char*).
#pragma once

#include <cstring>
#include <new>
#include <type_traits>

#include "KiveCheck.h"

template <typename TYPE>
class CArrayTemplate
{
    static_assert(std::is_trivially_copyable<TYPE>::value, "CArrayTemplate holds plain values");

public:
    explicit CArrayTemplate(int nGrowCount = 0) : m_nGrowCount(nGrowCount < 0 ? 0 : nGrowCount) {}
    virtual ~CArrayTemplate() { delete[] m_pData; }

    CArrayTemplate(const CArrayTemplate&) = delete;
    CArrayTemplate& operator=(const CArrayTemplate&) = delete;

    int GetCount() const { return m_nElementCount; }
    int GetCapacity() const { return m_nMaxCount; }
    int GetGrowCount() const { return m_nGrowCount; }

    // Appends one element; returns its index.
    int Add(const TYPE& element)
    {
        AllocMemory(m_nElementCount + 1);
        m_pData[m_nElementCount] = element;
        return m_nElementCount++;
    }

    TYPE& ElementAt(int nIndex)
    {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }

    const TYPE& ElementAt(int nIndex) const
    {
        CheckIndex(nIndex);
        return m_pData[nIndex];
    }

    TYPE& operator[](int nIndex) { return ElementAt(nIndex); }
    const TYPE& operator[](int nIndex) const { return ElementAt(nIndex); }

    // Removes nCount elements from nIndex; the following ones move down.
    void RemoveAt(int nIndex, int nCount = 1)
    {
        bool ok = kive::check(nIndex >= 0, "nIndex>=0", Source);
        ok = kive::check(nCount >= 0, "nCount>=0", Source) && ok;
        ok = ok && kive::check(nIndex + nCount <= m_nElementCount, "nIndex+nCount<=m_nElementCount", Source);
        if (!ok)
            throw "RemoveAt error";
        int nMoveCount = m_nElementCount - (nIndex + nCount);
        if (nMoveCount > 0 && nCount > 0)
            std::memmove(static_cast<void*>(m_pData + nIndex), m_pData + nIndex + nCount,
                         static_cast<std::size_t>(nMoveCount) * sizeof(TYPE));
        m_nElementCount -= nCount;
    }

    // Empties the array; the buffer is kept.
    void RemoveAll()
    {
        for (int i = 0; i < m_nElementCount; ++i)
            m_pData[i] = TYPE();
        m_nElementCount = 0;
    }

    // Sets the element count; new slots are zero, dropped slots are zeroed.
    void SetSize(int nNewSize)
    {
        if (!kive::check(nNewSize >= 0, "nNewSize>=0", Source))
            throw "SetSize error";
        AllocMemory(nNewSize);
        for (int i = nNewSize; i < m_nElementCount; ++i)
            m_pData[i] = TYPE();
        m_nElementCount = nNewSize;
    }

private:
    static constexpr const char* Source = "Commom/Array";

    void CheckIndex(int nIndex) const
    {
        if (!kive::check((nIndex >= 0) && (nIndex < m_nElementCount),
                         "(nIndex>=0)&&(nIndex<m_nElementCount)", Source))
            throw "ElementAt error";
    }

    void AllocMemory(int nNewCount)
    {
        if (nNewCount <= m_nMaxCount)
            return;
        int nStep = m_nGrowCount;
        if (nStep == 0) {
            nStep = m_nElementCount / 8;
            if (nStep < 4)
                nStep = 4;
            if (nStep > 1024)
                nStep = 1024;
        }
        int nNewMax = nNewCount + nStep;
        TYPE* pNewData = new TYPE[static_cast<std::size_t>(nNewMax)]();
        if (m_nElementCount > 0)
            std::memcpy(static_cast<void*>(pNewData), m_pData,
                        static_cast<std::size_t>(m_nElementCount) * sizeof(TYPE));
        delete[] m_pData;
        m_pData = pNewData;
        m_nMaxCount = nNewMax;
    }

    TYPE* m_pData = nullptr;
    int m_nMaxCount = 0;
    int m_nGrowCount = 0;
    int m_nElementCount = 0;
};
