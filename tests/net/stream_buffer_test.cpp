// Socket_Stream_Buffer: filling and flushing against every answer a stream
// gives.
#include "KivnSocketStreamBuffer.h"

#include "net_test_util.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using kivn::Socket;
using kivn::Socket_Stream_Buffer;
using net_test::Fd;

namespace {

// The scripted streams compare a step with this value before using it as a byte count. It must
// therefore stay larger than any literal count in the tables; their largest is 4.
const int all = 1000; // a scripted step that takes (or gives) everything offered

// A stream whose results are scripted; its socket is one end of a local
// pair so that the pending byte count can be set by writing into the other.
class Scripted_Stream : public kivn::Socket_Stream {
public:
    // The pair exists only so that the buffer can ask a real socket how many bytes are pending.
    // The data itself comes from the script, so the bytes in the socket are never consumed and the
    // pending count stays up after a fill.
    Scripted_Stream()
    {
        net_test::local_pair(mine_, peer_);
        set_socket(Socket(mine_.handle()));
    }
    // The base closes the socket it still holds, and its destructor runs after mine_ is gone.
    // Without the clear it would close the same handle number a second time.
    ~Scripted_Stream() override { get_socket().clear(); } // mine_ closes it

    bool event_read() override { return true; }
    bool event_write() override { return true; }
    bool event_error() override { return true; }

    // Plays one scripted step per call: zero and negative steps are returned as they are, a
    // positive one delivers that many letters. With the script used up it answers -100, the
    // would-block result. A literal step must not exceed the size offered, since nothing here cuts
    // it down.
    int read_stream(char* buffer, unsigned size) override
    {
        // Recorded before the script is looked at, so a read the test did not plan for also shows
        // up in the comparison of sizes.
        offered.push_back(size);
        if (reads.empty())
            return -100;
        const int step = reads.front();
        reads.pop_front();
        if (step <= 0)
            return step;
        const unsigned n = step == all ? size : static_cast<unsigned>(step);
        for (unsigned i = 0; i < n; ++i)
            buffer[i] = static_cast<char>('A' + (next_byte_++ % 26));
        return static_cast<int>(n);
    }

    // The writing side of the script, with the same meaning of steps. A step smaller than size is
    // a partial write: only the first n bytes are recorded, and the caller has to offer the rest
    // again.
    int write_stream(const char* data, unsigned size) override
    {
        if (writes.empty())
            return -100;
        const int step = writes.front();
        writes.pop_front();
        if (step <= 0)
            return step;
        const unsigned n = step == all ? size : static_cast<unsigned>(step);
        written.append(data, n);
        return static_cast<int>(n);
    }

    // Makes the socket report n pending bytes.
    void set_pending(unsigned n)
    {
        ASSERT_TRUE(net_test::send_all(peer_.get(), std::string(n, 'p')));
        // Sent bytes need not be visible at the other end at once; a fill started too early would
        // see a smaller count and not grow. A failed assertion leaves only this method, not the
        // calling test.
        ASSERT_TRUE(net_test::wait_pending(mine_.get(), static_cast<int>(n)));
    }

    std::deque<int> reads, writes;
    std::vector<unsigned> offered;
    std::string written;

private:
    Fd mine_, peer_;
    // Runs on across reads, so the letters prove the order over several parts and several fills: 7
    // bytes then 20 give A to Z and A again.
    unsigned next_byte_ = 0;
};

// Puts a fresh capacity-8 buffer's free space into one of the three shapes:
// 1: empty at 0 (free part 7); 2: empty at 3 (parts 5 and 2);
// 3: head 6, tail 3 (free part 2).
void shape(Socket_Stream_Buffer& buffer, int which)
{
    char scratch[8];
    if (which == 2) {
        // Reading everything back empties the buffer but leaves head and tail at 3, so the free
        // space is 3..7 and then 0..1. One of the 8 slots stays unused, because a tail that caught
        // up with head would look empty.
        buffer.write("xyz", 3);
        buffer.read(scratch, 3);
    } else if (which == 3) {
        buffer.write("xxxxxx", 6);
        buffer.read(scratch, 6);
        // Head and tail stand at 6, so the five bytes go to 6, 7, 0, 1 and 2. That leaves 3 and 4
        // free, with 5 as the unused slot before head.
        buffer.write("01234", 5);
    }
}

// One fill and its script. In {2, {all, all, -1}, 3, 100, -12, {5, 2, 3}} the reads take 5 bytes
// at 3..7 and 2 at 0..1. The buffer is then full with 3 bytes pending, so it grows and offers
// exactly those 3, and that read fails with -12.
struct Fill_Case {
    int shape;
    std::vector<int> reads;
    unsigned pending;
    // Compared with the capacity the buffer would need: 8 + 9 pending + 1 is 18, which is over 16
    // but under 100.
    unsigned limit;
    // The number of bytes added, or a negative code. An error in a later read hides the bytes read
    // before it, while a would-block there still reports them.
    int expected;
    std::vector<unsigned> offered;
};

// The code tells both the shape and the read that failed: -2 to -6 for the first shape, -7 to -13
// for the second, -14 to -18 for the third. A read that gets less than it was offered ends the
// fill, so {4} offers 7 once and never asks for more.
TEST(SocketStreamBuffer, FillAnswersEveryCodeOfEveryShape)
{
    const Fill_Case cases[] = {
        {1, {-1}, 0, 100, -2, {7}},
        {1, {0}, 0, 100, -3, {7}},
        {1, {all}, 9, 16, -4, {7}},
        {1, {all, -1}, 3, 100, -5, {7, 3}},
        {1, {all, 0}, 3, 100, -6, {7, 3}},
        {1, {-100}, 0, 100, 0, {7}},
        {1, {4}, 0, 100, 4, {7}},
        {1, {all}, 0, 100, 7, {7}},
        {1, {all, all}, 3, 100, 10, {7, 3}},
        {2, {-1}, 0, 100, -7, {5}},
        {2, {0}, 0, 100, -8, {5}},
        {2, {all, -1}, 0, 100, -9, {5, 2}},
        {2, {all, 0}, 0, 100, -10, {5, 2}},
        {2, {all, all}, 9, 16, -11, {5, 2}},
        {2, {all, all, -1}, 3, 100, -12, {5, 2, 3}},
        {2, {all, all, 0}, 3, 100, -13, {5, 2, 3}},
        {2, {all, -100}, 0, 100, 5, {5, 2}}, // what was read is reported
        {2, {3}, 0, 100, 3, {5}},
        {2, {all, all, all}, 3, 100, 10, {5, 2, 3}},
        {3, {-1}, 0, 100, -14, {2}},
        {3, {0}, 0, 100, -15, {2}},
        {3, {all}, 9, 16, -16, {2}},
        {3, {all, -1}, 3, 100, -17, {2, 3}},
        {3, {all, 0}, 3, 100, -18, {2, 3}},
        {3, {1}, 0, 100, 1, {2}},
    };
    for (const Fill_Case& c : cases) {
        Scripted_Stream stream;
        Socket_Stream_Buffer buffer(&stream, 8, 8, c.limit);
        shape(buffer, c.shape);
        stream.reads.assign(c.reads.begin(), c.reads.end());
        if (c.pending)
            stream.set_pending(c.pending);
        // The third shape already holds 5 bytes, so the length after a fill must be checked
        // against this and not against the result alone.
        const unsigned held_before = buffer.length();
        const int result = static_cast<int>(buffer.fill());
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " expected " << c.expected);
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(c.offered, stream.offered);
        // The same refusal to grow, with its own code in each shape. No read follows it, and the
        // bytes just read are lost with the older ones.
        if (c.expected == -4 || c.expected == -11 || c.expected == -16) {
            // Over the limit: everything held is dropped.
            EXPECT_TRUE(buffer.is_empty());
            EXPECT_EQ(0u, buffer.get_head());
            EXPECT_EQ(8u, buffer.capacity());
        } else if (result > 0) {
            EXPECT_EQ(held_before + static_cast<unsigned>(result), buffer.length());
        }
    }
}

TEST(SocketStreamBuffer, FillUsesTheLastFreeByteAndGrowsByPendingPlusOne)
{
    Scripted_Stream stream;
    Socket_Stream_Buffer buffer(&stream, 8, 2, 1000);
    stream.reads = {all};
    EXPECT_EQ(7, static_cast<int>(buffer.fill()));
    EXPECT_EQ(7u, buffer.length()); // full: capacity - 1
    EXPECT_EQ(8u, buffer.capacity());

    stream.set_pending(20);
    stream.reads = {all};
    EXPECT_EQ(20, static_cast<int>(buffer.fill())); // the full buffer's empty part is not read
    // Growth is 20 pending plus one, not the step of 2 given to the constructor. The 29 slots can
    // hold 28 bytes, so one is still free after this fill.
    EXPECT_EQ(8u + 21u, buffer.capacity());
    EXPECT_EQ(27u, buffer.length());
    char out[27];
    ASSERT_EQ(27u, buffer.read(out, 27));
    for (unsigned i = 0; i < 27; ++i)
        EXPECT_EQ('A' + static_cast<int>(i % 26), out[i]) << i;
}

TEST(SocketStreamBuffer, FillWithoutAStreamIsAnError)
{
    Socket_Stream_Buffer buffer(nullptr, 8, 8, 100);
    EXPECT_EQ(-1, static_cast<int>(buffer.fill()));
    buffer.write("abc", 3);
    // A failed flush without a stream consumes nothing.
    EXPECT_EQ(-1, static_cast<int>(buffer.flush()));
    EXPECT_EQ(3u, buffer.length());
}

struct Flush_Case {
    // Not the numbering of shape(): 3 here means head 4 and tail 1, built in the test's own loop.
    int shape_after;  // 0: contiguous "abcde" at 0; 3: wrapped ("xx01" to the end, then "2")
    std::vector<int> writes;
    // The total written when everything went out, 0 when the stream had no room, or a code: -3 for
    // a contiguous run, -4 for the part up to the end, -5 for the wrapped part.
    int expected;
    unsigned left;    // bytes still held afterwards
    const char* written;
};

// Partial writes are repeated until a run is done. With {2, 2, all} on the wrapped shape, "xx" and
// "01" finish the first run and the last step sends "2". Bytes that went out before an error or a
// full stream stay consumed, so a later flush does not send them twice.
TEST(SocketStreamBuffer, FlushWritesEveryRunAndAnswersItsCodes)
{
    const Flush_Case cases[] = {
        {0, {all}, 5, 0, "abcde"},
        {0, {2, 1, all}, 5, 0, "abcde"},
        {0, {-1}, -3, 5, ""},
        {0, {2, -1}, -3, 3, "ab"},
        {0, {2, 0}, 0, 3, "ab"},      // no room now: what went stays consumed
        {0, {2, -100}, 0, 3, "ab"},
        {3, {all, all}, 5, 0, "xx012"},
        {3, {-1}, -4, 5, ""},
        {3, {1, -1}, -4, 4, "x"},
        {3, {2, 2, all}, 5, 0, "xx012"},
        {3, {all, -1}, -5, 1, "xx01"},
        {3, {all, 0}, 0, 1, "xx01"},
    };
    for (const Flush_Case& c : cases) {
        Scripted_Stream stream;
        Socket_Stream_Buffer buffer(&stream, 8, 8, 100);
        if (c.shape_after == 3) {
            char scratch[8];
            buffer.write("xxxxxx", 6);
            buffer.read(scratch, 4); // head 4: "xx" left at 4..5
            buffer.write("012", 3);  // "01" at 6..7, "2" wraps to 0
            ASSERT_LT(buffer.get_tail(), buffer.get_head());
        } else {
            buffer.write("abcde", 5);
        }
        stream.writes.assign(c.writes.begin(), c.writes.end());
        SCOPED_TRACE(testing::Message() << "expected " << c.expected << " written " << c.written);
        EXPECT_EQ(c.expected, static_cast<int>(buffer.flush()));
        EXPECT_EQ(c.left, buffer.length());
        EXPECT_EQ(std::string(c.written), stream.written);
        // Only a complete flush is checked for going back to 0, which makes the whole free space
        // one part again.
        if (c.left == 0) {
            EXPECT_EQ(0u, buffer.get_head());
            EXPECT_EQ(0u, buffer.get_tail());
        }
    }
}

TEST(SocketStreamBuffer, FlushOfAnEmptyBufferWritesNothing)
{
    Scripted_Stream stream;
    Socket_Stream_Buffer buffer(&stream, 8, 8, 100);
    shape(buffer, 2); // empty, but head and tail at 3
    EXPECT_EQ(0, static_cast<int>(buffer.flush()));
    EXPECT_EQ(0u, buffer.get_head());
    EXPECT_EQ(0u, buffer.get_tail());
    EXPECT_TRUE(stream.written.empty());
}

// Only 10 bytes are held, fewer than the limit of 12; it is the capacity of 16 that exceeds it.
// The write itself may grow past the limit, and the flush then drops the data before offering any
// of it to the stream.
TEST(SocketStreamBuffer, FlushOverTheLimitDropsEverything)
{
    Scripted_Stream stream;
    Socket_Stream_Buffer buffer(&stream, 8, 8, 12);
    buffer.write("0123456789", 10); // grows to 16, past the limit
    ASSERT_GT(buffer.capacity(), 12u);
    stream.writes = {all};
    EXPECT_EQ(-2, static_cast<int>(buffer.flush()));
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_TRUE(stream.written.empty());
}

// The same over a real loopback connection.
class Loopback : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a connected
    // stream_.
    void SetUp() override
    {
        ASSERT_TRUE(net_test::open_loopback_listener(listener_));
        peer_.reset(static_cast<int>(net_test::connect_loopback(listener_.get_port()).get_handle()));
        ASSERT_GE(peer_.get(), 0);
        // The connection must be waiting in the listener's queue before accept is called.
        ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener_.get_handle())));
        stream_.set_socket(listener_.get_socket().accept(nullptr));
        ASSERT_TRUE(stream_.get_socket().is_valid());
    }

    // Waits for the size of this data alone, so whatever was sent earlier must have been read
    // already. The tests need the wait because they expect a single fill to fetch everything.
    void send_and_wait(const std::string& data)
    {
        ASSERT_TRUE(net_test::send_all(peer_.get(), data));
        ASSERT_TRUE(net_test::wait_pending(static_cast<int>(stream_.get_handle()),
                                           static_cast<int>(data.size())));
    }

    kivn::Socket_Listen listener_;
    net_test::Nonblocking_Stream stream_;
    Fd peer_;
};

TEST_F(Loopback, WrapAroundFillAndFlushKeepTheOrder)
{
    Socket_Stream_Buffer buffer(&stream_, 8, 8, 1 << 16);
    char scratch[8];
    buffer.write("zzz", 3);
    buffer.read(scratch, 3); // empty at 3: the free space wraps
    send_and_wait("abcdefg");
    // Five bytes go to 3..7 and two to 0..1. That fills the buffer, but nothing is left pending,
    // so it does not grow.
    EXPECT_EQ(7, static_cast<int>(buffer.fill()));
    EXPECT_EQ(2u, buffer.get_tail()); // wrapped, full
    EXPECT_EQ(3u, buffer.get_head());
    EXPECT_EQ(8u, buffer.capacity());
    EXPECT_EQ(7, static_cast<int>(buffer.flush()));
    EXPECT_EQ("abcdefg", net_test::recv_exactly(peer_.get(), 7));

    // Nothing pending now: the stream reports -100 and fill answers 0.
    EXPECT_EQ(0, static_cast<int>(buffer.fill()));
}

TEST_F(Loopback, FillGrowsForPendingDataUnderTheLimit)
{
    Socket_Stream_Buffer buffer(&stream_, 8, 4, 1 << 16);
    const std::string data = "0123456789abcdefghijklmnopqrstuvwxyz";
    send_and_wait(data);
    // The first read takes 7 bytes; the other 29 are read after growing, within the same call.
    EXPECT_EQ(static_cast<int>(data.size()), static_cast<int>(buffer.fill()));
    EXPECT_EQ(8u + 30u, buffer.capacity()); // 36 - 7 pending, plus one
    EXPECT_EQ(static_cast<int>(data.size()), static_cast<int>(buffer.flush()));
    EXPECT_EQ(data, net_test::recv_exactly(peer_.get(), data.size()));
}

TEST_F(Loopback, FullBufferOverTheLimitIsReset)
{
    Socket_Stream_Buffer buffer(&stream_, 8, 8, 16);
    send_and_wait("1234567");
    EXPECT_EQ(7, static_cast<int>(buffer.fill())); // full
    send_and_wait("ABCDEFGHI");                    // 9 pending: 8 + 9 + 1 > 16
    EXPECT_EQ(-4, static_cast<int>(buffer.fill()));
    EXPECT_TRUE(buffer.is_empty());
    EXPECT_EQ(0u, buffer.get_head());
    EXPECT_EQ(8u, buffer.capacity());
}

TEST_F(Loopback, APeerClosingIsReported)
{
    Socket_Stream_Buffer buffer(&stream_, 8, 8, 100);
    send_and_wait("bye");
    peer_.reset();
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(stream_.get_handle())));
    EXPECT_EQ(3, static_cast<int>(buffer.fill())); // the last data first
    int code = 0;
    // The end of the connection may arrive after the data. Until then the stream has nothing to
    // give and fill answers 0, so the loop waits and tries again.
    for (int round = 0; round < 100 && code == 0; ++round) {
        code = static_cast<int>(buffer.fill());
        if (code == 0)
            net_test::wait_readable(static_cast<int>(stream_.get_handle()), 10);
    }
    EXPECT_EQ(-3, code); // head 0, tail 3: the first shape
    EXPECT_EQ(3u, buffer.length()); // the data read before stays
}

} // namespace
