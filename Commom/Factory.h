// Factory: CFactoryTemplate, the record pool of the hall channel.
//
// Records are allocated once and recycled: a released record goes to the
// free list and stays readable (its contents untouched) until it is handed
// out again; the most recently released record is handed out first. All
// records are deleted with the pool.
#pragma once

#include <new>

#include "Array.h"
#include "KiveCheck.h"

template <typename TYPE>
class CFactoryTemplate
{
public:
    // nMaxCount -1: no limit on the number of records.
    explicit CFactoryTemplate(int nMaxCount = -1) : m_nMaxCount(nMaxCount) {}

    virtual ~CFactoryTemplate()
    {
        for (int i = 0; i < m_StorageItem.GetCount(); ++i)
            delete m_StorageItem[i];
        m_StorageItem.RemoveAll();
        m_FreeItem.RemoveAll();
        m_ActiveItem.RemoveAll();
    }

    CFactoryTemplate(const CFactoryTemplate&) = delete;
    CFactoryTemplate& operator=(const CFactoryTemplate&) = delete;

    // A free record (its old contents kept), or a new one; null when the
    // maximum is reached or memory runs out.
    TYPE* AcquireItem()
    {
        int nFreeCount = m_FreeItem.GetCount();
        if (nFreeCount > 0) {
            TYPE* pItem = m_FreeItem[nFreeCount - 1];
            m_FreeItem.RemoveAt(nFreeCount - 1);
            m_ActiveItem.Add(pItem);
            return pItem;
        }
        if (m_nMaxCount >= 0 && m_StorageItem.GetCount() >= m_nMaxCount)
            return nullptr;
        TYPE* pItem = new (std::nothrow) TYPE;
        if (!pItem)
            return nullptr;
        try {
            m_StorageItem.Add(pItem);
        } catch (...) {
            delete pItem;
            return nullptr;
        }
        m_ActiveItem.Add(pItem);
        return pItem;
    }

    // Moves an in-use record to the free list; false (and a report) for a
    // record that is not in use.
    bool ReleaseItem(TYPE* pItem)
    {
        for (int i = 0; i < m_ActiveItem.GetCount(); ++i) {
            if (m_ActiveItem[i] == pItem) {
                m_ActiveItem.RemoveAt(i);
                m_FreeItem.Add(pItem);
                return true;
            }
        }
        kive::report_check("pActiveItem!=0", "Commom/Factory");
        return false;
    }

    TYPE* InUseAt(int nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_ActiveItem.GetCount())
            return nullptr;
        return m_ActiveItem[nIndex];
    }

    int GetActiveCount() const { return m_ActiveItem.GetCount(); }
    int GetFreeCount() const { return m_FreeItem.GetCount(); }
    int GetStorageCount() const { return m_StorageItem.GetCount(); }

private:
    int m_nMaxCount;
    CArrayTemplate<TYPE*> m_FreeItem;
    CArrayTemplate<TYPE*> m_ActiveItem;
    CArrayTemplate<TYPE*> m_StorageItem;
};
