// The channel against a hall in another process: the whole session over the
// real block and sockets.
#include "channel_fixture.h"

#include <chrono>
#include <thread>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawn so the peer
// starts with this process's environment.
extern char** environ;

using namespace hall_test;

namespace {

// Answers the server's "ping" the way the game answers its messages.
struct Answering_Sink : Recording_Sink
{
    // Records the call first, so the expected list holds it like any other, then answers 100/7
    // with 100/8 from inside the callback.
    bool on_socket_message(const CMD_Command* command, const void* data, WORD size) override
    {
        Recording_Sink::on_socket_message(command, data, size);
        if (command->wMainCmdID == 100 && command->wSubCmdID == 7)
            kernel->send_socket_data(100, 8, "pong", 4);
        return true;
    }
};

// Reads what the peer printed, waiting at most `ms` for each piece.
std::string read_from(int fd, int ms, bool until_eof)
{
    // Collects text until the first line end, or until end of file when until_eof is set. A
    // timeout or a read error ends the loop too and returns what has arrived, so the caller's
    // comparison fails instead of hanging.
    std::string text;
    char buffer[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            break;
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (!until_eof && text.find('\n') != std::string::npos)
            break;
    }
    return text;
}

} // namespace

TEST_F(Channel_Test, ASessionWithAHallInAnotherProcess)
{
    std::string token = unique_token() + "-peer";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the read end is closed in the
    // child.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = HALL_LINK_PEER;
    char* argv[] = {program, const_cast<char*>(token.c_str()), nullptr};
    pid_t peer = 0;
    ASSERT_EQ(::posix_spawn(&peer, program, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // The parent has just closed its own write end; left open, it would keep the later read from
    // seeing end of file. Waiting for "ready" makes sure the peer's block exists before init looks
    // for it.
    ASSERT_EQ(read_from(out[0], 10000, false), "ready\n");

    Answering_Sink answering;
    answering.kernel = &kernel;
    ASSERT_TRUE(kernel.init(("thumpit /RoomToken:" + token).c_str()));
    kernel.set_sink(&answering);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool closed = false;
    // Pumps window messages and drains packets until the close request arrives. The deadline
    // equals the peer's own.
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        if (!kp::pump_message_windows())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kernel.drain_packets();
        closed = !answering.calls.empty() && answering.calls.back() == "close 1";
    }
    // Reads until the peer exits and its end of the pipe closes, so waitpid below has little to
    // wait for.
    std::string printed = read_from(out[0], 10000, true);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(peer, &status, 0), peer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
    // These are the packets the peer received, in order: two of the handshake, then the answer to
    // its ping.
    EXPECT_EQ(printed, "0/1 0/2 1/1 \n");

    ASSERT_TRUE(closed);
    // A user record is a 224-byte head, a 4-byte describe and the nickname with its NUL: "me"
    // gives 231, "bob" 232.
    const std::vector<std::string> expected = {
        "ipc 2/1 size=92 own",  "ipc 3/1 size=231 own",          "enter 1 me chair=0 lookon=0",
        "ipc 3/1 size=232 own", "enter 2 bob chair=1 lookon=0",  "ipc 1/2 size=8 own",
        "socket 100/7 size=4",  "ipc 3/2 size=8 own",            "leave 2 bob chair=1 lookon=0",
        "ipc 4/2 size=0 own",   "close 1"};
    EXPECT_EQ(answering.calls, expected);
    EXPECT_EQ(kernel.own_chair(), 0);
    EXPECT_EQ(kernel.own_window(), 0u);
    EXPECT_EQ(captions.back(), "Bonkaroo \xEF\xBC\xBB Room - \xE7\xAC\xAC 1 \xE6\xA1\x8C \xEF\xBC\xBD");
}
