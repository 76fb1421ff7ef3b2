// Buffer: growth, wrap-around and the byte kept free.
#include "KivnBuffer.h"

#include <gtest/gtest.h>

#include <string>

using kivn::Buffer;

namespace {

// Reads n bytes and consumes them, so the head moves on with each call. The check is an EXPECT
// because gtest's ASSERT macros only work in functions returning void; a short read is reported
// and the test goes on.
std::string take(Buffer& buffer, unsigned n)
{
    std::string out(n, '\0');
    EXPECT_EQ(n, buffer.read(&out[0], n));
    return out;
}

TEST(Buffer, StartsEmptyWithTheGivenCapacity)
{
    Buffer buffer(8, 4);
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(0u, buffer.length());
    EXPECT_EQ(0u, buffer.size());
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ(8u, buffer.get_buffLen());
    EXPECT_EQ(0u, buffer.get_head());
    EXPECT_EQ(0u, buffer.get_tail());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(0, buffer.get_buffer()[i]);
}

TEST(Buffer, KeepsOneByteFreeByGrowingBeforeTheLastFreeByte)
{
    struct Case {
        unsigned grow;
        unsigned first, second;
        unsigned capacity_after;
    };
    // Capacity 8 holds 7 bytes, but write grows whenever a write would use
    // the last free byte: by the growth step or the shortfall, the larger.
    const Case cases[] = {
        {4, 6, 0, 8},   // 6 bytes fit without growing
        {4, 6, 1, 12},  // the 7th byte: shortfall 1, step 4
        {4, 7, 0, 12},  // 7 at once likewise
        {2, 6, 5, 13},  // shortfall 5 - 1 + 1 = 5 beats step 2
        {0, 20, 0, 22}, // no step: exactly the shortfall (20 - 7 + 1 = 14)
    };
    // Worked for {4, 6, 1, 12}: after 6 bytes one byte of the 7 is free, so writing 1 would use it
    // up; the shortfall is 1 - 1 + 1 = 1, the step 4 is larger, and 8 + 4 = 12.
    for (const Case& c : cases) {
        Buffer buffer(8, c.grow);
        const std::string a(c.first, 'a'), b(c.second, 'b');
        EXPECT_EQ(c.first, buffer.write(a.data(), c.first));
        if (c.second) {
            EXPECT_EQ(c.second, buffer.write(b.data(), c.second));
        }
        // Checked before the bytes are read back; the read then shows that growing kept both
        // writes in order.
        EXPECT_EQ(c.capacity_after, buffer.capacity()) << c.grow << " " << c.first << " " << c.second;
        EXPECT_EQ(c.first + c.second, buffer.length());
        EXPECT_EQ(a + b, take(buffer, c.first + c.second));
    }
}

TEST(Buffer, WrapsAroundTheEndOfTheStorage)
{
    Buffer buffer(8, 8);
    buffer.write("abcde", 5);
    EXPECT_EQ("abc", take(buffer, 3)); // head 3, tail 5
    // f, g and h fill indexes 5 to 7 and i lands at index 0, which leaves the tail at 1.
    EXPECT_EQ(4u, buffer.write("fghi", 4)); // free = 8 + 3 - 5 - 1 = 5 > 4
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ(1u, buffer.get_tail()); // wrapped past the end
    EXPECT_EQ(3u, buffer.get_head());
    EXPECT_EQ(6u, buffer.length());

    char peeked[6];
    // The peek has to join two runs, indexes 3 to 7 and then index 0, and must leave the length as
    // it was.
    EXPECT_TRUE(buffer.peek(peeked, 6));
    EXPECT_EQ("defghi", std::string(peeked, 6));
    EXPECT_EQ(6u, buffer.length());

    EXPECT_TRUE(buffer.skip(2));
    EXPECT_EQ("fghi", take(buffer, 4));
    EXPECT_TRUE(buffer.is_empty());
    // Reading the buffer empty leaves the head where it met the tail; it is not set back to 0.
    EXPECT_EQ(1u, buffer.get_head());
}

TEST(Buffer, GrowingWrappedDataMovesItToTheStartInOrder)
{
    Buffer buffer(8, 4);
    buffer.write("abcdef", 6);
    take(buffer, 5);             // head 5, tail 6: "f"
    // g and h take indexes 6 and 7, i and j indexes 0 and 1, so the content lies in two pieces
    // before the resize.
    buffer.write("ghij", 4);     // wraps: tail 2
    ASSERT_LT(buffer.get_tail(), buffer.get_head());
    // The argument is the number of bytes to add, not the new capacity: the larger of 3 and the
    // step 4 gives 8 + 4 = 12.
    EXPECT_TRUE(buffer.resize(3)); // step 4 > 3
    EXPECT_EQ(12u, buffer.capacity());
    EXPECT_EQ(0u, buffer.get_head());
    EXPECT_EQ(5u, buffer.get_tail());
    EXPECT_EQ("fghij", take(buffer, 5));
}

TEST(Buffer, RefusesReadsLargerThanTheContent)
{
    Buffer buffer(8, 4);
    buffer.write("abc", 3);
    char out[8] = {};
    // Reads are all or nothing: asking for 4 of 3 bytes yields none, not the 3 that are there.
    EXPECT_EQ(0u, buffer.read(out, 4));
    EXPECT_FALSE(buffer.peek(out, 4));
    EXPECT_FALSE(buffer.skip(4));
    EXPECT_EQ(0u, buffer.read(out, 0));
    EXPECT_FALSE(buffer.peek(out, 0));
    EXPECT_FALSE(buffer.skip(0));
    EXPECT_EQ(3u, buffer.length()); // nothing removed
    EXPECT_EQ(0u, buffer.write("x", 0));
    EXPECT_EQ(0u, buffer.write(nullptr, 3));
    EXPECT_EQ(3u, buffer.length());
    EXPECT_TRUE(buffer.find("abc"));
}

TEST(Buffer, CleanupKeepsTheStorageInitsizeReplacesIt)
{
    Buffer buffer(8, 8);
    // Only 7 bytes fit, so this write forces growth and gives cleanup a capacity that differs from
    // the initial one.
    buffer.write("0123456789", 10);
    const unsigned grown = buffer.capacity();
    EXPECT_GT(grown, 8u);
    buffer.cleanup();
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(grown, buffer.capacity());
    EXPECT_EQ(0u, buffer.get_head());

    buffer.write("xyz", 3);
    // Unlike cleanup, this goes back to the constructor's capacity and zeroed storage.
    buffer.initsize();
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ(0u, buffer.get_tail());
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(0, buffer.get_buffer()[i]);
}

TEST(Buffer, ResizeRefusesACapacityPastTheCounterRange)
{
    Buffer buffer(8, 4);
    buffer.write("abc", 3);
    // 8 + 0xFFFFFFF8 is exactly 2^32, which would wrap a 32-bit capacity to 0. The refusal must
    // leave capacity and content as they were.
    EXPECT_FALSE(buffer.resize(0xFFFFFFF8u));
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ("abc", take(buffer, 3));
}

TEST(Buffer, WriteRefusesSizesThatWouldWrapTheCounters)
{
    char byte = 'x';
    Buffer empty(0, 8); // no free byte at all: the shortfall is 2^32
    // Only one byte stands behind the pointer, so the size must be refused before anything is
    // copied.
    EXPECT_EQ(0u, empty.write(&byte, 0xFFFFFFFFu));
    EXPECT_EQ(0u, empty.capacity());

    Buffer buffer(8, 8);
    buffer.write("abc", 3);
    // Here the shortfall itself still fits: 4 bytes are free, so it is 0xFFFFFFFF - 4 + 1 =
    // 0xFFFFFFFC. Adding it to the capacity of 8 is what passes 2^32.
    EXPECT_EQ(0u, buffer.write(&byte, 0xFFFFFFFFu));
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ("abc", take(buffer, 3));
}

TEST(Buffer, ZeroSizedBufferGrowsOnFirstWrite)
{
    Buffer buffer(0, 0);
    EXPECT_EQ(0u, buffer.capacity());
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(3u, buffer.write("abc", 3));
    // Three bytes plus the one kept free; with a step of 0 the shortfall alone sets the growth.
    EXPECT_EQ(4u, buffer.capacity());
    EXPECT_EQ("abc", take(buffer, 3));
}

TEST(Buffer, CopiesAreDeep)
{
    Buffer original(8, 4);
    original.write("abcdef", 6);
    take(original, 4);
    original.write("ghij", 4); // wrapped
    Buffer copy(original);
    EXPECT_NE(original.get_buffer(), copy.get_buffer());
    // The copy keeps the wrapped layout, with equal head and tail, rather than moving the data to
    // the start.
    EXPECT_EQ(original.get_head(), copy.get_head());
    EXPECT_EQ(original.get_tail(), copy.get_tail());
    EXPECT_EQ("efghij", take(copy, 6));
    EXPECT_EQ(6u, original.length()); // the original is untouched

    // Starts smaller than the source, so the assignment has to take over the capacity as well as
    // the bytes.
    Buffer assigned(2, 2);
    assigned = original;
    EXPECT_EQ(original.capacity(), assigned.capacity());
    EXPECT_EQ("efghij", take(assigned, 6));
    // Still complete after both copies were drained, so neither shares storage or counters with
    // it.
    EXPECT_EQ("efghij", take(original, 6));
    Buffer& self = assigned;
    assigned = self; // self-assignment keeps the content
    EXPECT_TRUE(assigned.is_empty());
}

} // namespace
