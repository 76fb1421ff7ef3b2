// The hall-to-server framing: whole frames out of any cut of the stream,
// and a bad length ends the stream for good; a frame stream's socket sends
// small frames at once.
#include "wire/Hall_Wire.h"

#include "wire/Frame_Stream.h"
#include "KivnPollFactory.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include <cstring>
#include <vector>
#include <unistd.h>
#include <memory>
#include <chrono>

using hall::Frame_Reader;

namespace {

std::vector<std::uint8_t> frame_bytes(WORD main, WORD sub, std::size_t payload)
{
    std::vector<std::uint8_t> data(payload);
    for (std::size_t i = 0; i < payload; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(hall::append_frame(out, main, sub, data.data(), data.size()));
    return out;
}

} // namespace

TEST(Frame_Reader, FramesComeOutWholeHoweverTheStreamIsCut)
{
    std::vector<std::uint8_t> stream;
    for (std::size_t size : {0u, 1u, 44u, 4000u}) {
        const auto f = frame_bytes(100, static_cast<WORD>(size), size);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    for (std::size_t cut : {1u, 2u, 3u, 7u, 4006u, 100000u}) {
        Frame_Reader reader;
        std::vector<std::size_t> sizes;
        for (std::size_t at = 0; at < stream.size(); at += cut) {
            reader.feed(stream.data() + at, std::min(cut, stream.size() - at));
            Frame_Reader::Frame f;
            while (reader.next(f) == Frame_Reader::Result::frame) {
                EXPECT_EQ(f.main, 100);
                EXPECT_EQ(f.sub, f.size);
                EXPECT_EQ(f.data == nullptr, f.size == 0);
                for (std::size_t i = 0; i < f.size; ++i)
                    ASSERT_EQ(f.data[i], static_cast<std::uint8_t>(i * 7));
                sizes.push_back(f.size);
            }
        }
        EXPECT_EQ(sizes, (std::vector<std::size_t>{0, 1, 44, 4000})) << "cut " << cut;
        EXPECT_EQ(reader.buffered(), 0u);
    }
}

TEST(Frame_Reader, BadLengthsBreakTheStreamForGood)
{
    struct Case
    {
        std::uint16_t length;
        bool broken;
    };
    const Case cases[] = {{0, true}, {3, true}, {4, false}, {4004, false}, {4005, true}, {0xFFFF, true}};
    for (const Case& c : cases) {
        Frame_Reader reader;
        std::vector<std::uint8_t> bytes(2 + 4004, 0);
        std::memcpy(bytes.data(), &c.length, 2);
        reader.feed(bytes.data(), bytes.size());
        Frame_Reader::Frame f;
        const auto r = reader.next(f);
        EXPECT_EQ(r == Frame_Reader::Result::broken, c.broken) << c.length;
        if (c.broken) {
            // Even a good frame after it is never read: the stream is out of step.
            const auto good = frame_bytes(100, 1, 4);
            reader.feed(good.data(), good.size());
            EXPECT_EQ(reader.next(f), Frame_Reader::Result::broken);
        }
    }
}

TEST(Frame_Writer, RefusesPayloadsTheGameCouldNotCarry)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> big(4001);
    EXPECT_FALSE(hall::append_frame(out, 100, 1, big.data(), big.size()));
    EXPECT_FALSE(hall::append_frame(out, 100, 1, nullptr, 3));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(hall::append_frame(out, 0x1234, 0x5678, nullptr, 0));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 0, 0x34, 0x12, 0x78, 0x56}));
}

TEST(Gbk_Field, NeverSplitsADoubleByteCharacter)
{
    // "锤子" in GBK is four bytes; a 4-byte field holds one character and the NUL.
    const char text[] = "\xB4\xB8\xD7\xD3";
    char field[4];
    hall::copy_gbk_field(field, sizeof field, text);
    EXPECT_STREQ(field, "\xB4\xB8");
    char wide[8];
    hall::copy_gbk_field(wide, sizeof wide, text);
    EXPECT_STREQ(wide, text);
    char tiny[2];
    hall::copy_gbk_field(tiny, sizeof tiny, text);
    EXPECT_STREQ(tiny, "");
}

#ifndef _WIN32
// A stream's handler that takes every frame.
struct Quiet : hall::Frame_Handler {
    bool on_frame(hall::Frame_Stream&, const Frame_Reader::Frame&) override { return true; }
};

// A listener on loopback and a client socket opened to connect to it.
struct Loopback_Pair {
    kivn::Socket listener;
    kivn::Socket client;
    sockaddr_in bound = {};
    void open()
    {
        ASSERT_TRUE(listener.open_stream());
        kivn::Socket_Address any;
        any.set_address("127.0.0.1");
        any.set_port(0);
        ASSERT_TRUE(listener.bind(any));
        ASSERT_TRUE(listener.listen(1));
        socklen_t length = sizeof bound;
        ASSERT_EQ(0,
                  ::getsockname(static_cast<int>(listener.get_handle()), reinterpret_cast<sockaddr*>(&bound), &length));
        ASSERT_TRUE(client.open_stream());
    }
};

// A frame is an answer someone waits for: a stream sends it at once, never
// held back by Nagle's rule for the acknowledgement of the previous one
// (which the peer may delay by tens of milliseconds).
TEST(Frame_Stream, TurnsNaglesRuleOffOnTheSocketItTakes)
{
    Quiet handler;
    Loopback_Pair pair;
    ASSERT_NO_FATAL_FAILURE(pair.open());
    ASSERT_TRUE(pair.client.connect(kivn::Socket_Address(pair.bound)));

    auto poll = kivn::create_poll(kivn::Poll_Kind::best, 2);
    hall::Frame_Stream stream(handler, *poll);
    ASSERT_TRUE(stream.attach(pair.client, 1));
    int no_delay = 0;
    socklen_t length = sizeof no_delay;
    ASSERT_EQ(0, ::getsockopt(static_cast<int>(stream.get_socket().get_handle()), IPPROTO_TCP, TCP_NODELAY,
                              &no_delay, &length));
    EXPECT_NE(0, no_delay);
    stream.shut();
    pair.listener.close();
}

// Frames many streams send alike go by reference: the block is queued, not
// copied, and leaves in order with the stream's own frames around it, even
// when the socket takes it a piece at a time; once written, the stream
// lets go of it.
TEST(Frame_Stream, SharedFramesLeaveInOrderWithItsOwnAndAreLetGoOnceWritten)
{
    Quiet handler;
    Loopback_Pair pair;
    ASSERT_NO_FATAL_FAILURE(pair.open());
    // A small send buffer, so that the block goes in many pieces.
    const int small = 4096;
    ::setsockopt(static_cast<int>(pair.client.get_handle()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ASSERT_TRUE(pair.client.connect(kivn::Socket_Address(pair.bound)));
    const int peer = ::accept(static_cast<int>(pair.listener.get_handle()), nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

    auto poll = kivn::create_poll(kivn::Poll_Kind::best, 2);
    hall::Frame_Stream stream(handler, *poll, 1024);
    ASSERT_TRUE(stream.attach(pair.client, 1));
    stream.set_batched(true);
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    std::uint8_t payload[1000];
    for (int i = 0; i < 40; ++i) {
        std::memset(payload, i, sizeof payload);
        ASSERT_TRUE(hall::append_frame(*block, 100, static_cast<WORD>(i), payload, sizeof payload));
    }
    const hall::Frame_Stream::Shared_Bytes shared = block;
    const std::uint8_t one = 1, two = 2;
    ASSERT_TRUE(stream.send_frame(7, 1, &one, 1));
    ASSERT_TRUE(stream.send_shared(shared));
    ASSERT_TRUE(stream.send_frame(7, 2, &two, 1)); // after the block, though sent while it waits
    ASSERT_TRUE(stream.send_shared(shared));
    EXPECT_EQ(stream.queued(), 2 * block->size() + 2 * 7);
    EXPECT_EQ(shared.use_count(), 4); // the test's two and the stream's two, no copy

    Frame_Reader reader;
    std::vector<std::pair<WORD, WORD>> got;
    std::vector<char> in(65536);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    stream.flush(1);
    while (got.size() < 82 && std::chrono::steady_clock::now() < until) {
        poll->perform(false, 0, 0);
        for (ssize_t n; (n = ::recv(peer, in.data(), in.size(), MSG_DONTWAIT)) > 0;)
            reader.feed(in.data(), static_cast<std::size_t>(n));
        Frame_Reader::Frame f;
        while (reader.next(f) == Frame_Reader::Result::frame) {
            if (f.main == 100) {
                EXPECT_EQ(f.size, sizeof payload);
                EXPECT_EQ(f.data[0], static_cast<std::uint8_t>(f.sub));
            }
            got.emplace_back(f.main, f.sub);
        }
    }
    ASSERT_EQ(got.size(), 82u);
    EXPECT_EQ(got[0], std::make_pair(WORD(7), WORD(1)));
    EXPECT_EQ(got[41], std::make_pair(WORD(7), WORD(2)));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(got[1 + i], std::make_pair(WORD(100), WORD(i)));
        EXPECT_EQ(got[42 + i], std::make_pair(WORD(100), WORD(i)));
    }
    EXPECT_FALSE(stream.dead());
    EXPECT_EQ(stream.queued(), 0u);
    EXPECT_EQ(shared.use_count(), 2);
    stream.shut();
    ::close(peer);
    pair.listener.close();
}
#endif
