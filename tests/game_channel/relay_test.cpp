// Server messages relayed by the hall, and the frame messages the channel
// handles itself.
#include "channel_fixture.h"

using namespace hall_test;

namespace {

using Calls = std::vector<std::string>;

// Builds a frame message: type, length, then the text without an added NUL. length_delta makes the
// length field disagree with the text, so "hi" with 1 claims 3 bytes while 2 follow.
Bytes message(WORD type, const std::string& text, int length_delta = 0)
{
    Bytes out;
    append(out, static_cast<WORD>(type));
    append(out, static_cast<WORD>(text.size() + length_delta));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

} // namespace

TEST_F(Channel_Test, GameMessagesGoToTheSinkWithTheirPayload)
{
    connect();
    deliver(1, 2, Fake_Hall::relayed(100, 103, Bytes{9, 8, 7}));
    deliver(1, 2, Fake_Hall::relayed(100, 104));
    // The hall's packet counts the 4-byte command in its size, the sink's call does not: 4 + 3 = 7
    // against 3. Without a payload the sink gets a null pointer and size 0.
    EXPECT_EQ(sink.calls, (Calls{"ipc 1/2 size=7 own", "socket 100/103 size=3", "ipc 1/2 size=4 own",
                                 "socket 100/104 size=0 null"}));
    EXPECT_EQ(sink.last_data, (Bytes{9, 8, 7}));

    // A main-100 message of any size is only offered to the sink.
    sink.calls.clear();
    // The same sub command under main 101 refuses 3 bytes, as the malformed cases show; under main
    // 100 no size is checked.
    deliver(1, 2, Fake_Hall::relayed(100, 100, Bytes{1, 2, 3}));
    EXPECT_EQ(sink.calls, (Calls{"ipc 1/2 size=7 own", "socket 100/100 size=3"}));

    // Only sub 2 carries server data.
    sink.calls.clear();
    deliver(1, 1, Fake_Hall::relayed(100, 1));
    deliver(1, 3, Bytes{1});
    // Both packets reach the sink as raw hall packets, but no socket call follows.
    EXPECT_EQ(sink.calls, (Calls{"ipc 1/1 size=4 own", "ipc 1/3 size=1 own"}));
}

TEST_F(Channel_Test, MalformedRelayedMessagesEndTheGame)
{
    connect();
    struct Case
    {
        const char* what;
        Bytes data;
        const char* report;
    };
    // The sizes in play are 4 bytes for a command, 2 for the option, 8 for the look-on control and
    // 4 for the head of a message. The last two cases have a whole head whose length is one more
    // and one less than the text that follows.
    const Case cases[] = {
        {"shorter than a command", Bytes{100, 0, 1}, "wDataSize>=sizeof(CMD_Command)"},
        {"option of 3 bytes", Fake_Hall::relayed(101, 100, Bytes{1, 2, 3}), "wPacketSize==sizeof(CMD_GF_Option)"},
        {"option of 1 byte", Fake_Hall::relayed(101, 100, Bytes{1}), "wPacketSize==sizeof(CMD_GF_Option)"},
        {"look-on control of 7 bytes", Fake_Hall::relayed(101, 3, Bytes(7)),
         "wPacketSize==sizeof(CMD_GF_LookonControl)"},
        {"message without payload", Fake_Hall::relayed(101, 300),
         "wDataSize>(sizeof(CMD_GF_Message)-sizeof(pMessage->szContent))"},
        {"message head cut short", Fake_Hall::relayed(101, 300, Bytes{0, 0x20, 5}),
         "wDataSize>(sizeof(CMD_GF_Message)-sizeof(pMessage->szContent))"},
        {"message length too long", Fake_Hall::relayed(101, 300, message(0x2000, "hi", 1)),
         "wPacketSize==(wHeadSize+pMessage->wMessageLength*sizeof(TCHAR))"},
        {"message length too short", Fake_Hall::relayed(101, 300, message(0x2000, "hi", -1)),
         "wPacketSize==(wHeadSize+pMessage->wMessageLength*sizeof(TCHAR))"},
    };
    // The cases share one connected channel. It goes on taking packets after a close request, so
    // both lists are emptied per case and an earlier "close 1" or report cannot pass for this one.
    for (const Case& c : cases) {
        sink.calls.clear();
        check_reports().clear();
        deliver(1, 2, c.data);
        // back() on an empty vector is undefined, so this has to stop the test first.
        ASSERT_FALSE(sink.calls.empty()) << c.what;
        EXPECT_EQ(sink.calls.back(), "close 1") << c.what;
        EXPECT_TRUE(reported(c.report)) << c.what;
    }
}

TEST_F(Channel_Test, FrameMessagesTheChannelHandlesItself)
{
    connect();
    seat_own_user();
    sink.calls.clear();

    // The first byte of the option becomes the game status. The scene message below hands the sink
    // that same 100.
    deliver(1, 2, Fake_Hall::relayed(101, 100, Bytes{100, 1}));
    EXPECT_EQ(kernel.game_status(), 100);
    deliver(1, 2, Fake_Hall::relayed(101, 101, Bytes{5, 6}));
    EXPECT_EQ(sink.calls.back(), "scene status=100 lookon=0 size=2");
    EXPECT_EQ(sink.last_data, (Bytes{5, 6}));

    // The look-on control reaches the sink only for a watching own user.
    deliver(1, 2, Fake_Hall::relayed(101, 3, Bytes(8)));
    // The own user is a player here, so the last call is the plain offer to the sink and no
    // look-on change follows it.
    EXPECT_EQ(sink.calls.back(), "socket 101/3 size=8");
    deliver(1, 2, Fake_Hall::relayed(101, 200, Bytes{'h', 'i'}));
    deliver(1, 2, Fake_Hall::relayed(101, 999, Bytes{1}));
    // An unknown sub command is offered to the sink and does not end the game.
    EXPECT_EQ(sink.calls.back(), "socket 101/999 size=1");

    // A scene the game cannot take ends it.
    sink.scene_result = false;
    deliver(1, 2, Fake_Hall::relayed(101, 101));
    EXPECT_EQ(sink.calls.back(), "close 1");

    // Consumed by the sink: the channel does not look at it.
    sink.consume_socket = true;
    sink.calls.clear();
    deliver(1, 2, Fake_Hall::relayed(101, 100, Bytes{1, 2, 3}));
    EXPECT_EQ(sink.calls, (Calls{"ipc 1/2 size=7 own", "socket 101/100 size=3"}));
}

TEST_F(Channel_Test, TheLookonControlIsForwardedToAWatcher)
{
    connect();
    // User 8 is announced as the own user, then arrives with status 4, which makes it a watcher on
    // chair 2.
    deliver(2, 1, Fake_Hall::server_info(8, 4, 2, 4, 0, "Room"));
    deliver(3, 1, Fake_Hall::user_record(8, 4, 2, 4, "me"));
    deliver(1, 2, Fake_Hall::relayed(101, 101));
    // No option message has come on this connection, so the status is still 0.
    EXPECT_EQ(sink.calls.back(), "scene status=0 lookon=1 size=0");
    deliver(1, 2, Fake_Hall::relayed(101, 3, Bytes(8)));
    // The eight zero bytes pass the size check and are turned into a look-on call, unlike for the
    // player in the test above.
    EXPECT_EQ(sink.calls.back(), "lookon_changed 1 null 0");
}

TEST_F(Channel_Test, SystemTextsAreShownWithTheirLastByteAsTheEnd)
{
    connect();
    // The length counts the NUL: "hello" and its end are 6 bytes, and cutting the last one loses
    // nothing.
    deliver(1, 2, Fake_Hall::relayed(101, 300, message(0x2000, std::string("hello") + '\0')));
    EXPECT_EQ(sink.calls.back(), "system hello");
    // The hall forgot the NUL: the last byte is taken as the end.
    deliver(1, 2, Fake_Hall::relayed(101, 300, message(0x2001, "world!")));
    // "world!" came without a NUL, so its last character is overwritten and is missing from the
    // shown text.
    EXPECT_EQ(sink.calls.back(), "system world");
    // Not a system text, or no text at all: nothing is shown.
    sink.calls.clear();
    deliver(1, 2, Fake_Hall::relayed(101, 300, message(0x0001, std::string("chat") + '\0')));
    // A head with length 0 is well formed: it is offered to the sink and brings no close, but
    // there is no last byte to cut and nothing to show.
    deliver(1, 2, Fake_Hall::relayed(101, 300, message(0x2000, "")));
    // Sizes: 4 for the command, 4 for the message head and 5 for "chat" with its NUL make 13. The
    // empty text leaves 8.
    EXPECT_EQ(sink.calls, (Calls{"ipc 1/2 size=13 own", "socket 101/300 size=9", "ipc 1/2 size=8 own",
                                 "socket 101/300 size=4"}));
}
