// The channel's start-up, packet intake, sends, hall control and close.
#include "channel_fixture.h"

#include <algorithm>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

using namespace hall_test;

namespace {

// Drives a real channel against the fake hall and checks both ends: the bytes the hall receives
// and the lines the sink records. A packet sent by the hall sits in the queue after a pump and
// takes effect only in a drain, so the tests examine the state between the two steps. Together
// they pin down the size limits, the order of handling and the different ways a channel ends. The
// literal is split before 20170220 because a hex escape takes in all hex digits after it, and
// would swallow the date's digits.
const char* Version_Caption = "Bonkaroo \xEF\xBC\x8D [ Ver\xEF\xBC\x9A" "20170220 ]";

} // namespace

// Pieces are separated by spaces, the prefix must open a piece and its case counts. A bare prefix
// with its colon is found with an empty token, which is a different result from not found.
TEST(Room_Token, IsTheRestOfTheFirstPieceWithThePrefix)
{
    struct Case
    {
        const char* line;
        bool found;
        const char* token;
    };
    const Case cases[] = {
        {"/RoomToken:abc /Other:1", true, "abc"},
        {"thumpit.exe /RoomToken:Room-7", true, "Room-7"},
        {"a  b   /RoomToken:x.y_z  c", true, "x.y_z"},
        {"/RoomToken:first /RoomToken:second", true, "first"},
        {"/roomtoken:abc", false, ""},
        {"x/RoomToken:abc", false, ""},
        {"/RoomToken", false, ""},
        {"/RoomToken:", true, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a value no case expects, so the not-found rows prove that the output is
        // emptied and not left alone.
        std::string token = "unset";
        EXPECT_EQ(CClientKernel::find_room_token(c.line, token), c.found) << c.line;
        EXPECT_EQ(token, c.token) << c.line;
    }
}

TEST_F(Channel_Test, HandshakeSendsControlOneThenAnswersTheHallWithTwo)
{
    hall = std::make_unique<Fake_Hall>(unique_token(), 0xBEEF);
    ASSERT_TRUE(hall->ok());
    std::string line = "/RoomToken:" + hall->token();
    ASSERT_TRUE(kernel.init(line.c_str()));
    EXPECT_NE(kernel.own_window(), 0u);
    EXPECT_EQ(kernel.hall_window(), hall->window());
    EXPECT_EQ(kernel.hall_tag(), 0xBEEF);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), Version_Caption);

    pump_all();
    ASSERT_EQ(hall->received.size(), 1u);
    // Refers into the hall's vector, which may move its elements when the next packet arrives; use
    // it only before the next pump.
    const Packet& start = hall->received[0];
    EXPECT_EQ(start.sender, kernel.own_window());
    EXPECT_EQ(start.dwData, 1u);
    // Five little-endian words: version 5, tag 0xBEEF, size 10 (the header alone), main 0, sub 1.
    // The tag is the one the hall put in its block.
    EXPECT_EQ(start.bytes, (Bytes{5, 0, 0xEF, 0xBE, 10, 0, 0, 0, 1, 0}));

    // The hall's 0/1 waits in the queue until a drain, then gets 0/2.
    ASSERT_TRUE(hall->send(0, 1));
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), 1u);
    EXPECT_EQ(hall->received.size(), 1u);
    kernel.drain_packets();
    pump_all();
    ASSERT_EQ(hall->received.size(), 2u);
    EXPECT_EQ(hall->received[1].bytes, (Bytes{5, 0, 0xEF, 0xBE, 10, 0, 0, 0, 2, 0}));
    EXPECT_EQ(kernel.queued_packets(), 0u);
}

TEST_F(Channel_Test, InitWithoutAHallOrWithABadBlock)
{
    EXPECT_FALSE(kernel.init(nullptr));
    EXPECT_TRUE(reported("lpszComLine!=0"));

    captions.clear();
    // An empty line fails, yet the caption is written and the window created first.
    EXPECT_FALSE(kernel.init(""));
    ASSERT_EQ(captions.size(), 1u);
    EXPECT_EQ(captions[0], Version_Caption);
    EXPECT_NE(kernel.own_window(), 0u);

    // A line without a token is a valid start: init succeeds and only sends fail. A token that is
    // present but unusable makes init fail, as the cases below show.
    EXPECT_TRUE(kernel.init("thumpit.exe /Debug"));
    EXPECT_FALSE(kernel.send_socket_data(100, 1, nullptr, 0)); // no hall to send to

    struct Case
    {
        const char* what;
        std::string line;
    };
    std::string missing = unique_token();
    // The kernel is reused from row to row, so each failed init must also leave no hall window
    // behind. The last token has 65 characters.
    const Case cases[] = {
        {"no such block", "/RoomToken:" + missing},
        {"token with a slash", "/RoomToken:../" + missing},
        {"empty token", "/RoomToken: x"},
        {"token too long", "/RoomToken:" + std::string(65, 'a')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(kernel.init(c.line.c_str())) << c.what;
        EXPECT_EQ(kernel.hall_window(), 0u) << c.what;
    }

    // A block that says it is shorter than its 20 bytes, and one that is.
    Fake_Hall declared_short(unique_token(), 1, 20, 19);
    ASSERT_TRUE(declared_short.ok());
    EXPECT_FALSE(kernel.init(("/RoomToken:" + declared_short.token()).c_str()));
    EXPECT_EQ(kernel.hall_window(), 0u);
    Fake_Hall really_short(unique_token(), 1, 10, 20);
    ASSERT_TRUE(really_short.ok());
#ifndef _WIN32
    // A Windows file mapping is seen in whole pages: a 10-byte block cannot
    // be told from a 20-byte one there (its declared size still is).
    EXPECT_FALSE(kernel.init(("/RoomToken:" + really_short.token()).c_str()));
    EXPECT_EQ(kernel.hall_window(), 0u);
#endif
    // A refused block gets no start packet, even though it may hold a valid window handle.
    pump_all();
    EXPECT_TRUE(declared_short.received.empty());
    EXPECT_TRUE(really_short.received.empty());
}

TEST_F(Channel_Test, UnacceptableCopyDataIsDiscardedBeforeTheQueue)
{
    connect();
    Bytes good;
    // Size 14 is the 10-byte header plus 4 data bytes. The tag is 0, not the hall's 0x1234, and
    // the packet is still accepted at the end of the test: incoming tags are not compared.
    append(good, IPC_Header{5, 0, 14, 3, 7});
    good.insert(good.end(), {1, 2, 3, 4});

    struct Case
    {
        const char* what;
        std::uint32_t dwData;
        Bytes bytes;
    };
    Bytes version4 = good;
    // Byte 0 is the low byte of the version and byte 4 the low byte of the packet size, so each
    // copy breaks exactly one field.
    version4[0] = 4;
    Bytes size_mismatch = good;
    size_mismatch[4] = 13;
    Bytes nine(good.begin(), good.begin() + 9);
    Bytes oversized;
    // One byte over the limit: 10 for the header, 4096 of data and 1 more. The header states the
    // true size, so a size mismatch cannot be the reason for the refusal.
    append(oversized, IPC_Header{5, 0, 4107 & 0xFFFF, 3, 7});
    oversized.resize(4107);
    const Case cases[] = {
        {"dwData 2", 2, good},
        {"nine bytes", 1, nine},
        {"version 4", 1, version4},
        {"packet size not cbData", 1, size_mismatch},
        {"larger than a packet buffer", 1, oversized},
    };
    for (const Case& c : cases) {
        // The send itself succeeds, since the window takes the message; the refusal shows only in
        // the queue that stays empty.
        ASSERT_TRUE(hall->send_raw(c.dwData, c.bytes)) << c.what;
        pump_all();
        EXPECT_EQ(kernel.queued_packets(), 0u) << c.what;
    }
    kernel.drain_packets();
    EXPECT_TRUE(sink.calls.empty());

    // The largest packet fits.
    Bytes largest;
    append(largest, IPC_Header{5, 0, 4106, 3, 7});
    largest.resize(4106);
    ASSERT_TRUE(hall->send_raw(1, largest));
    ASSERT_TRUE(hall->send_raw(1, good));
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), 2u);
    kernel.drain_packets();
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"ipc 3/7 size=4096 own", "ipc 3/7 size=4 own"}));
}

// A hall that floods the game before anything drains the queue: the queue
// stops at its bound, the excess is counted and reported once, and the
// queue takes packets again once drained.
TEST_F(Channel_Test, AFloodingHallFillsTheQueueOnlyToItsBound)
{
    connect();
    Bytes good;
    append(good, IPC_Header{5, 0, 14, 3, 7});
    good.insert(good.end(), {1, 2, 3, 4});
    const std::size_t extra = 25;
    // Nothing drains during the loop; the pump after every eighth send only moves packets from the
    // socket into the kernel's queue, so the bound reached is the kernel's own.
    for (std::size_t i = 0; i < CClientKernel::MAX_QUEUED_PACKETS + extra; ++i) {
        ASSERT_TRUE(hall->send_raw(1, good));
        if (i % 8 == 7)
            pump_all(); // the socket's own queue is far shorter than the flood
    }
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), CClientKernel::MAX_QUEUED_PACKETS);
    EXPECT_EQ(kernel.dropped_packets(), extra);
    // 25 packets are dropped but one report is made, so a flood does not flood the reports too.
    EXPECT_EQ(std::count(check_reports().begin(), check_reports().end(),
                         "m_PacketQueue.size()<MAX_QUEUED_PACKETS (ClientKernel)"),
              1);
    sink.calls.clear();
    kernel.drain_packets();
    // A 3/7 packet produces a single sink line, so the number of lines equals the number of
    // packets kept.
    EXPECT_EQ(sink.calls.size(), CClientKernel::MAX_QUEUED_PACKETS);
    ASSERT_TRUE(hall->send_raw(1, good));
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), 1u);
}

TEST_F(Channel_Test, PacketsOfOneFrameAreHandledInArrivalOrder)
{
    connect();
    ASSERT_TRUE(hall->send(1, 2, Fake_Hall::relayed(100, 1)));
    ASSERT_TRUE(hall->send(1, 2, Fake_Hall::relayed(100, 2)));
    ASSERT_TRUE(hall->send(3, 7));
    pump_all();
    EXPECT_TRUE(sink.calls.empty());
    kernel.drain_packets();
    // Each relayed packet is offered whole first (4 bytes, the command alone) and then unwrapped,
    // with no data left. The second packet starts only after both steps of the first.
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"ipc 1/2 size=4 own", "socket 100/1 size=0 null",
                                                    "ipc 1/2 size=4 own", "socket 100/2 size=0 null",
                                                    "ipc 3/7 size=0 own"}));
}

TEST_F(Channel_Test, AConsumedIpcPacketGoesNoFurther)
{
    connect();
    sink.consume_ipc = true;
    // Size 7 is the 4-byte command plus 3 data bytes. Since the sink returns true, the message is
    // not unwrapped into a socket call, and the 4/2 that follows does not close the window.
    deliver(1, 2, Fake_Hall::relayed(101, 100, Bytes{1, 2, 3}));
    deliver(4, 2);
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"ipc 1/2 size=7 own", "ipc 4/2 size=0 own"}));
    EXPECT_NE(kernel.own_window(), 0u);
}

TEST_F(Channel_Test, WithoutASinkADrainDropsAllButControlPackets)
{
    connect();
    kernel.set_sink(nullptr);
    // The room data would set user id 1; the id staying 0 shows the packet was discarded and not
    // held for a later sink.
    ASSERT_TRUE(hall->send(2, 1, Fake_Hall::server_info(1, 4, 0, 4, 0, "Room")));
    ASSERT_TRUE(hall->send(0, 1));
    pump_all();
    // Message 2535 forces a drain from the window itself.
    ASSERT_TRUE(kp::post_message(kernel.own_window(), IPC_MSG_DRAIN, 0, 0));
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), 0u);
    EXPECT_TRUE(reported("m_pIClientKernelSink!=0"));
    EXPECT_EQ(kernel.own_user_id(), 0u);
    ASSERT_EQ(hall->received.size(), 1u);
    EXPECT_EQ(hall->received[0].ids(), "0/2");
}

TEST_F(Channel_Test, ServerSendsAreWrappedAndLimited)
{
    connect();
    Bytes payload(4000);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<unsigned char>(i * 7);
    // 4000 is the limit itself, 4096 - 96, and 4001 is the first size refused.
    ASSERT_TRUE(kernel.send_socket_data(100, 200, payload.data(), 4000));
    EXPECT_FALSE(kernel.send_socket_data(100, 200, payload.data(), 4001));
    EXPECT_TRUE(reported("wDataSize<=(4096 - 96)"));
    // A null pointer is refused only with a size above zero; null with size 0 is a normal send
    // without data, used further down.
    EXPECT_FALSE(kernel.send_socket_data(100, 200, nullptr, 3));
    EXPECT_TRUE(reported("pData!=0"));
    pump_all();

    // Just one packet arrived, so the two refused sends put nothing on the way.
    ASSERT_EQ(hall->received.size(), 1u);
    const Packet& sent = hall->received[0];
    // 10 bytes of header, 4 of command and 4000 of payload.
    ASSERT_EQ(sent.bytes.size(), 4014u);
    EXPECT_EQ(sent.head().wVersion, 5);
    EXPECT_EQ(sent.head().wHallTag, 0x1234);
    EXPECT_EQ(sent.head().wPacketSize, 4014);
    EXPECT_EQ(sent.ids(), "1/1");
    Bytes command(sent.bytes.begin() + 10, sent.bytes.begin() + 14);
    EXPECT_EQ(command, (Bytes{100, 0, 200, 0}));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), sent.bytes.begin() + 14));

    Bytes raw(4097);
    // Process data has no command in front and its own limit of 4096, which makes the packet 4106
    // bytes with its header.
    EXPECT_TRUE(kernel.send_process_data(9, 9, raw.data(), 4096));
    EXPECT_FALSE(kernel.send_process_data(9, 9, raw.data(), 4097));
    pump_all();
    ASSERT_EQ(hall->received.size(), 2u);
    EXPECT_EQ(hall->received[1].bytes.size(), 4106u);

    // Once the hall's window is gone, sends fail.
    hall->close_window();
    EXPECT_FALSE(kernel.send_socket_data(100, 1, nullptr, 0));
    EXPECT_FALSE(kernel.send_process_control(0, 2));
}

TEST_F(Channel_Test, HallControlAllowsWatchersAndEndsTheGame)
{
    connect();
    deliver(4, 1);
    ASSERT_EQ(hall->received.size(), 1u);
    // The answer travels as a server send (1/1) of 15 bytes: header 10, command 101/1 and one data
    // byte of 1.
    EXPECT_EQ(hall->received[0].bytes, (Bytes{5, 0, 0x34, 0x12, 15, 0, 1, 0, 1, 0, 101, 0, 1, 0, 1}));

    deliver(4, 3);
    EXPECT_EQ(sink.calls.back(), "ipc 4/3 size=0 own");

    // Taken before the close, because own_window() gives 0 afterwards and the old handle is needed
    // to check that the window is gone.
    Window_Handle own = kernel.own_window();
    deliver(4, 2);
    EXPECT_EQ(sink.calls.back(), "close 1");
    EXPECT_EQ(kernel.own_window(), 0u);
    EXPECT_FALSE(kp::is_window(own));
    EXPECT_EQ(hall->received.size(), 1u); // the hall is not told

    // The channel stays usable until close.
    EXPECT_TRUE(kernel.send_socket_data(100, 5, nullptr, 0));
    pump_all();
    EXPECT_EQ(hall->received.back().ids(), "1/1");
    EXPECT_EQ(hall->received.back().sender, 0u);
}

TEST_F(Channel_Test, TheHallsCloseDestroysTheWindowWithoutAnAnswer)
{
    connect();
    Window_Handle own = kernel.own_window();
    deliver(0, 3);
    EXPECT_EQ(kernel.own_window(), 0u);
    EXPECT_FALSE(kp::is_window(own));
    EXPECT_TRUE(hall->received.empty());
    // Control packets are handled before the sink is asked, so not even an ipc line appears.
    EXPECT_TRUE(sink.calls.empty());
    // After the hall's own close, closing the channel sends no 0/3 back, unlike a close that the
    // game starts.
    kernel.close();
    pump_all();
    EXPECT_TRUE(hall->received.empty());
}

TEST_F(Channel_Test, CloseTellsTheHallAndDropsTheQueue)
{
    connect();
    ASSERT_TRUE(hall->send(3, 7));
    pump_all();
    EXPECT_EQ(kernel.queued_packets(), 1u);
    Window_Handle own = kernel.own_window();
    EXPECT_TRUE(kernel.close());
    EXPECT_EQ(kernel.queued_packets(), 0u);
    EXPECT_EQ(kernel.own_window(), 0u);
    EXPECT_FALSE(kp::is_window(own));
    pump_all();
    ASSERT_EQ(hall->received.size(), 1u);
    EXPECT_EQ(hall->received[0].ids(), "0/3");
    // The notice still carries the own window as sender, so the handle has to be read for it
    // before it is reset.
    EXPECT_EQ(hall->received[0].sender, own);
    kernel.drain_packets();
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_TRUE(kernel.close());
}

TEST_F(Channel_Test, ASinkThatClosesTheChannelInsideADrainIsSafe)
{
    connect();
    sink.close_kernel_on_close = true;
    ASSERT_TRUE(hall->send(1, 2, Fake_Hall::relayed(101, 100, Bytes{1})));
    ASSERT_TRUE(hall->send(3, 7));
    pump_all();
    kernel.drain_packets();
    // The close comes from the first packet. As it is the last line, the 3/7 queued behind it was
    // dropped and did not reach the sink; the drain has to cope with its queue being emptied
    // during a callback.
    EXPECT_EQ(sink.calls.back(), "close 1");
    EXPECT_EQ(kernel.queued_packets(), 0u);
    EXPECT_EQ(kernel.own_window(), 0u);
}

TEST_F(Channel_Test, RoomDataSetsTheSeatAndTheCaption)
{
    connect();
    // "游戏大厅" in GBK.
    const char room[] = "\xD3\xCE\xCF\xB7\xB4\xF3\xCC\xFC";
    deliver(2, 1, Fake_Hall::server_info(77, 2, 3, 4, 0, room));
    EXPECT_EQ(kernel.own_user_id(), 77u);
    EXPECT_EQ(kernel.own_table(), 2);
    EXPECT_EQ(kernel.own_chair(), 3);
    EXPECT_EQ(kernel.server_attribute().wChairCount, 4);
    EXPECT_STREQ(kernel.server_attribute().szRoomName, room);
    // The hall fills the whole name field with G and no closing zero; reading back 31 of them
    // shows that the kernel ends the string itself.
    EXPECT_EQ(std::string(kernel.server_attribute().szGameName), std::string(31, 'G'));
    // Tables count from 0 but are shown from 1, so table 2 reads as 3, and the GBK room name comes
    // out as UTF-8.
    EXPECT_EQ(captions.back(), "Bonkaroo \xEF\xBC\xBB \xE6\xB8\xB8\xE6\x88\x8F\xE5\xA4\xA7\xE5\x8E\x85 - "
                               "\xE7\xAC\xAC 3 \xE6\xA1\x8C \xEF\xBC\xBD");

    // Only the hide flag differs from the first record, and it brings back the plain version
    // caption.
    deliver(2, 1, Fake_Hall::server_info(77, 2, 3, 4, 1, room));
    EXPECT_EQ(captions.back(), Version_Caption);

    // Invalid GBK in the name is replaced, and the longest name the record
    // holds (15 double-byte characters) reaches the caption whole: the
    // caption's 127-byte cut (tested with utf8_truncate) is never needed.
    deliver(2, 1, Fake_Hall::server_info(77, 2, 3, 4, 0, "\xFF\x41"));
    // The bad byte FF becomes one replacement character and the A after it survives. The literal
    // is split there because A is itself a hex digit.
    EXPECT_EQ(captions.back(), "Bonkaroo \xEF\xBC\xBB \xEF\xBF\xBD" "A - \xE7\xAC\xAC 3 \xE6\xA1\x8C \xEF\xBC\xBD");
    std::string long_room;
    for (int i = 0; i < 15; ++i)
        long_room += room[0], long_room += room[1];
    deliver(2, 1, Fake_Hall::server_info(77, 2, 3, 4, 0, long_room.c_str()));
    std::string long_caption = "Bonkaroo \xEF\xBC\xBB ";
    for (int i = 0; i < 15; ++i)
        long_caption += "\xE6\xB8\xB8";
    // Each character grows from 2 bytes to 3, so the name takes 45 bytes and the whole caption 74,
    // well below the cut.
    long_caption += " - \xE7\xAC\xAC 3 \xE6\xA1\x8C \xEF\xBC\xBD";
    EXPECT_EQ(captions.back(), long_caption);

    // More chairs than the table keeps.
    deliver(2, 1, Fake_Hall::server_info(77, 2, 3, 500, 0, room));
    EXPECT_EQ(kernel.server_attribute().wChairCount, 100);

    // Neither the record that is one byte short nor the full one under sub 2 may change the user
    // id or write a caption.
    std::size_t before = captions.size();
    Bytes short_info = Fake_Hall::server_info(1, 1, 1, 4, 0, "x");
    short_info.pop_back();
    deliver(2, 1, short_info);
    EXPECT_TRUE(reported("wDataSize>=sizeof(IPC_GF_ServerInfo)"));
    EXPECT_EQ(kernel.own_user_id(), 77u);
    deliver(2, 2, Fake_Hall::server_info(5, 1, 1, 4, 0, "x"));
    EXPECT_EQ(kernel.own_user_id(), 77u);
    EXPECT_EQ(captions.size(), before);
}

TEST_F(Channel_Test, UnknownMainIdsAreRefused)
{
    connect();
    // Calls the dispatcher directly, without queue or intake checks, so the header's size of 0
    // does not matter; the size is passed separately. The sink returns false, which leaves the
    // decision to the kernel: 3/7 is known, while 9/1, 3/8 and 2/2 are not.
    IPC_Header head{5, 0, 0, 9, 1};
    EXPECT_FALSE(kernel.dispatch_packet(&head, nullptr, 0, kernel.own_window()));
    head.wMainCmdID = 3;
    head.wSubCmdID = 8;
    EXPECT_FALSE(kernel.dispatch_packet(&head, nullptr, 0, kernel.own_window()));
    head.wSubCmdID = 7;
    EXPECT_TRUE(kernel.dispatch_packet(&head, nullptr, 0, kernel.own_window()));
    head.wMainCmdID = 2;
    head.wSubCmdID = 2;
    EXPECT_FALSE(kernel.dispatch_packet(&head, nullptr, 0, kernel.own_window()));
}

TEST_F(Channel_Test, AWindowDirectoryOpenToOthersLeavesTheChannelWithoutAHall)
{
#ifdef _WIN32
    GTEST_SKIP() << "the message windows' socket directory exists only on Linux; Windows has real windows";
#endif
    // The hall is created before the environment changes, so its own window is reachable and only
    // the game's window can fail.
    hall = std::make_unique<Fake_Hall>(unique_token());
    ASSERT_TRUE(hall->ok());
    std::string open_dir = Private_Runtime_Dir::path() + "/open";
    std::filesystem::create_directories(open_dir + "/kive");
    ::chmod((open_dir + "/kive").c_str(), 0777);
    ::setenv("XDG_RUNTIME_DIR", open_dir.c_str(), 1);
    bool started = kernel.init(("/RoomToken:" + hall->token()).c_str());
    // Results are stored and the environment restored before anything is checked, so the altered
    // directory does not carry over into the checks or later tests.
    Window_Handle own = kernel.own_window();
    ::setenv("XDG_RUNTIME_DIR", Private_Runtime_Dir::path().c_str(), 1);
    EXPECT_FALSE(started);
    EXPECT_EQ(own, 0u);
    EXPECT_EQ(kernel.hall_window(), 0u);
    EXPECT_FALSE(kernel.send_socket_data(100, 1, nullptr, 0));
    pump_all();
    EXPECT_TRUE(hall->received.empty());
}
