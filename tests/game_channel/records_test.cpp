// The channel's containers and the extension item reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Array.h"
#include "Factory.h"
#include "GlobalField.h"
#include "channel_fixture.h"

using namespace hall_test;

namespace {

// Installs record_check as the check report handler for the length of one test and puts the
// earlier handler back in TearDown, so a failed check can be read from check_reports().
class Records_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives a single test, so it is emptied first; a report left by an earlier
        // test would otherwise satisfy reported().
        check_reports().clear();
        previous_ = kive::set_check_report_handler(&record_check);
    }
    void TearDown() override { kive::set_check_report_handler(previous_); }

    static bool reported(const std::string& text)
    {
        for (const std::string& report : check_reports())
            if (report == text)
                return true;
        return false;
    }

    kive::Check_Report_Handler previous_ = nullptr;
};

// Runs the action and returns the text it threw. The catch takes const char* alone, so an
// exception of another type passes through and fails the test. The fallback text matches no
// expected error, so a missing throw shows up in the comparison.
std::string thrown_text(const std::function<void()>& action)
{
    try {
        action();
    } catch (const char* text) {
        return text;
    }
    return "nothing thrown";
}

} // namespace

TEST_F(Records_Test, ArrayGrowsByAnEighthBoundedToFourAndAThousand)
{
    CArrayTemplate<int> array;
    array.Add(1);
    // The step is the element count / 8, held between 4 and 1024. With 0 elements it is 4, so
    // needing 1 gives 1 + 4 = 5.
    EXPECT_EQ(array.GetCapacity(), 5); // 0 elements: step 4
    array.SetSize(40);
    EXPECT_EQ(array.GetCount(), 40);
    // The step comes from the count before the call: 1 / 8 is raised to 4, and 40 + 4 = 44.
    EXPECT_EQ(array.GetCapacity(), 44);
    array.SetSize(44);
    // Taking 4 elements off the end lowers the count to 40 and leaves the capacity, so the next
    // four additions fit without growing.
    array.RemoveAt(40, 4);
    EXPECT_EQ(array.GetCount(), 40);
    EXPECT_EQ(array.Add(7), 40);
    EXPECT_EQ(array.GetCapacity(), 44);
    for (int i = 0; i < 3; ++i)
        array.Add(i);
    EXPECT_EQ(array.GetCapacity(), 44);
    array.Add(9);
    // Needs 45 with 44 elements: 44 / 8 = 5, so 45 + 5 = 50.
    EXPECT_EQ(array.GetCapacity(), 45 + 5); // 44 elements: step 44 / 8

    CArrayTemplate<int> big;
    big.SetSize(20000);
    EXPECT_EQ(big.GetCapacity(), 20004);
    big.SetSize(20004);
    big.SetSize(20005); // 20004 / 8 is bounded to 1024
    // 20004 / 8 would be 2500, so the upper bound applies and the capacity becomes 21029.
    EXPECT_EQ(big.GetCapacity(), 20005 + 1024);

    // A step given to the constructor replaces the computed one: 1 + 10 = 11.
    CArrayTemplate<int> stepped(10);
    stepped.Add(1);
    EXPECT_EQ(stepped.GetCapacity(), 11);
}

TEST_F(Records_Test, ArrayGrowthFromFortyByOneGivesFortySix)
{
    CArrayTemplate<int> fresh;
    fresh.SetSize(36);  // capacity 36 + 4 = 40
    ASSERT_EQ(fresh.GetCapacity(), 40);
    fresh.SetSize(40);
    fresh.Add(1);       // needs 41 with 40 elements: 41 + 40 / 8
    EXPECT_EQ(fresh.GetCapacity(), 46);
    EXPECT_EQ(fresh.ElementAt(40), 1);
    // SetSize zeroes the elements it adds, and the growth above carried them over unchanged.
    EXPECT_EQ(fresh.ElementAt(0), 0);
}

TEST_F(Records_Test, ArrayKeepsOrderAndZeroesWhatItDrops)
{
    CArrayTemplate<int> array;
    for (int i = 0; i < 6; ++i)
        array.Add(i * 10);
    // 0, 10, 20, 30, 40, 50 loses 10 and 20, and the tail moves down in order: 0, 30, 40, 50.
    array.RemoveAt(1, 2);
    ASSERT_EQ(array.GetCount(), 4);
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 30);
    EXPECT_EQ(array[3], 50);
    // Shrinking drops 40 and 50. Growing back inside the same capacity must show zeros, not the
    // old values.
    array.SetSize(2);
    array.SetSize(4);
    EXPECT_EQ(array[2], 0);
    EXPECT_EQ(array[3], 0);
    array.RemoveAll();
    EXPECT_EQ(array.GetCount(), 0);
    // RemoveAll empties the array but keeps its memory, so the following Add does not change the
    // capacity.
    int capacity = array.GetCapacity();
    array.Add(5);
    EXPECT_EQ(array.GetCapacity(), capacity);
}

TEST_F(Records_Test, ArrayMisuseIsReportedAndThrownAsText)
{
    CArrayTemplate<int> array;
    array.Add(1);
    // Misuse gives two signals: a report with the failed condition and its source, and a thrown
    // text naming the method. Index 1 is already out of range with one element.
    EXPECT_EQ(thrown_text([&] { array.ElementAt(1); }), "ElementAt error");
    EXPECT_TRUE(reported("(nIndex>=0)&&(nIndex<m_nElementCount) (Commom/Array)"));
    EXPECT_EQ(thrown_text([&] { array.ElementAt(-1); }), "ElementAt error");
    EXPECT_EQ(thrown_text([&] { array.SetSize(-1); }), "SetSize error");
    EXPECT_TRUE(reported("nNewSize>=0 (Commom/Array)"));
    EXPECT_EQ(thrown_text([&] { array.RemoveAt(-1, 1); }), "RemoveAt error");
    EXPECT_TRUE(reported("nIndex>=0 (Commom/Array)"));
    EXPECT_EQ(thrown_text([&] { array.RemoveAt(0, -1); }), "RemoveAt error");
    EXPECT_TRUE(reported("nCount>=0 (Commom/Array)"));
    // Index and count are each valid here, but 0 + 2 passes the single element.
    EXPECT_EQ(thrown_text([&] { array.RemoveAt(0, 2); }), "RemoveAt error");
    EXPECT_TRUE(reported("nIndex+nCount<=m_nElementCount (Commom/Array)"));
    // None of the refused calls changed the count.
    EXPECT_EQ(array.GetCount(), 1);
}

TEST_F(Records_Test, FactoryHandsOutTheLastReleasedRecordFirst)
{
    CFactoryTemplate<tagUserData> pool;
    tagUserData* a = pool.AcquireItem();
    tagUserData* b = pool.AcquireItem();
    tagUserData* c = pool.AcquireItem();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool.InUseAt(0), a);
    EXPECT_EQ(pool.InUseAt(2), c);
    EXPECT_EQ(pool.InUseAt(3), nullptr);
    EXPECT_EQ(pool.InUseAt(-1), nullptr);

    std::strcpy(b->szNickName, "kept");
    // Released records are handed out last in, first out: b goes back first and a second, so a is
    // acquired before b.
    EXPECT_TRUE(pool.ReleaseItem(b));
    EXPECT_TRUE(pool.ReleaseItem(a));
    EXPECT_STREQ(b->szNickName, "kept"); // still readable after release
    // Releasing moves the later records down, so c takes index 0 in the list of records in use.
    EXPECT_EQ(pool.InUseAt(0), c);
    EXPECT_EQ(pool.AcquireItem(), a);
    EXPECT_EQ(pool.AcquireItem(), b);
    // The two reacquired records came from the released ones, so the storage still holds three.
    EXPECT_EQ(pool.GetStorageCount(), 3);

    EXPECT_FALSE(pool.ReleaseItem(nullptr));
    // This record lives on the stack and never came from the pool, so the release is refused.
    tagUserData outside;
    EXPECT_FALSE(pool.ReleaseItem(&outside));
    // The null and the foreign release left one report each. The out-of-range InUseAt calls above
    // reported nothing.
    EXPECT_EQ(check_reports().size(), 2u);
    EXPECT_NE(check_reports()[0].find("(Commom/Factory)"), std::string::npos);

    // The argument limits the records in existence: the third acquire answers null until one is
    // released.
    CFactoryTemplate<tagUserData> limited(2);
    EXPECT_NE(limited.AcquireItem(), nullptr);
    tagUserData* second = limited.AcquireItem();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(limited.AcquireItem(), nullptr);
    limited.ReleaseItem(second);
    EXPECT_EQ(limited.AcquireItem(), second);
}

TEST_F(Records_Test, PacketHelperWalksItemsAndStopsAtTheEnd)
{
    Bytes data;
    Fake_Hall::add_item(data, 11, "ab", 2);
    Fake_Hall::add_item(data, 5, nullptr, 0);
    CRecvPacketHelper helper(data.data(), static_cast<WORD>(data.size()));
    tagDataDescribe item;
    const void* first = helper.get_data(item);
    // An item is a 4-byte describe, size then kind, followed by its data; the first item's data
    // therefore starts at offset 4.
    EXPECT_EQ(first, data.data() + 4);
    EXPECT_EQ(item.wDataKind, 11);
    EXPECT_EQ(item.wDataSize, 2);
    // Null comes back for an empty item as well as for the end. The kind tells them apart: 5 here,
    // 0 once the data is used up.
    EXPECT_EQ(helper.get_data(item), nullptr); // no data for an empty item
    EXPECT_EQ(item.wDataKind, 5);
    EXPECT_EQ(helper.get_data(item), nullptr);
    EXPECT_EQ(item.wDataKind, 0);
    EXPECT_EQ(item.wDataSize, 0);
    EXPECT_TRUE(check_reports().empty());

    // A null buffer counts as having no data, even with a size of 10.
    CRecvPacketHelper nothing(nullptr, 10);
    EXPECT_EQ(nothing.get_data(item), nullptr);
    EXPECT_EQ(item.wDataKind, 0);
}
