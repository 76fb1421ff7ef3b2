// The hall's link against the game's own channel, both in this process:
// the handshake, room data and users, relaying both ways, hall control,
// refusal of bad packets, and a clean exit.
#include "channel/ClientKernel.h"
#include "game_sink.h"
#include "seat/Hall_Session.h"
#include "wire/Hall_Text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using hall_test::Sink;

void capture(const char* caption, void* context) { static_cast<std::vector<std::string>*>(context)->push_back(caption); }

struct Link_Test : ::testing::Test
{
    std::unique_ptr<hall::Hall_Session> session;
    CClientKernel kernel;
    Sink sink;
    std::vector<std::string> captions;

    void start(hall::Hall_Config config)
    {
        static int count = 0;
        config.token = "hall-test-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        config.rules.seed = 5;
        session = std::make_unique<hall::Hall_Session>(config);
        std::string error;
        ASSERT_TRUE(session->start(error)) << error;
        kernel.set_caption_writer(&capture, &captions);
        kernel.set_sink(&sink);
        ASSERT_TRUE(kernel.init(("/RoomToken:" + session->token()).c_str()));
    }
    // The hall's loop and the game's frames, side by side.
    template <class Done>
    bool run_until(Done done, int ms = 3000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            session->run_once(1000);
            kernel.drain_packets();
            if (done())
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(Link_Test, TheGameIsSeatedWithRoomUsersSceneAndTheCaption)
{
    hall::Hall_Config config;
    config.room = "欢乐草原";
    config.nick = "锤子手";
    start(config);
    ASSERT_TRUE(run_until([&] { return session->game_ready() && !sink.scene.empty(); }));

    EXPECT_EQ(kernel.own_chair(), 0);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), "Bonkaroo ［ 欢乐草原 - 第 1 桌 ］");
    for (WORD chair = 0; chair < 4; ++chair)
        ASSERT_NE(kernel.user_by_chair(chair), nullptr) << chair;
    EXPECT_EQ(hall::gbk_to_utf8(kernel.user_by_chair(0)->szNickName), "锤子手");
    EXPECT_EQ(kernel.user_by_chair(0)->lScore, 10000);
    EXPECT_EQ(hall::gbk_to_utf8(kernel.user_by_chair(3)->szNickName), "金锄头");
    EXPECT_EQ(sink.scene.size(), sizeof(CMD_S_GameScene));
    EXPECT_EQ(sink.scene_status, 100);
    EXPECT_EQ(sink.closes, 0);
}

TEST_F(Link_Test, AStrikeReachesTheServerAndTheGoldComesBack)
{
    hall::Hall_Config config;
    config.bots = 0;
    config.rules.moles = false;
    config.rules.act_period_ms = 0;
    start(config);
    ASSERT_TRUE(run_until([&] { return session->game_ready(); }));
    ASSERT_TRUE(session->server()->table().raise_mole(0, 4, 0, session->now()));
    ASSERT_TRUE(run_until([&] {
        for (auto& m : sink.messages)
            if (m == std::make_pair(MDM_GAME, SUB_S_MOLE_UP))
                return true;
        return false;
    }));
    sink.messages.clear();
    // No person strikes the instant a mole shows; the server pays nobody who does.
    std::this_thread::sleep_for(std::chrono::milliseconds(hall::Table_Rules().min_reaction_ms + 50));
    CMD_C_Strike strike{};
    strike.cbCount = 1;
    strike.nHoles[0] = 4;
    ASSERT_TRUE(kernel.send_socket_data(MDM_GAME, SUB_C_STRIKE, &strike, sizeof strike));
    ASSERT_TRUE(run_until([&] { return sink.messages.size() >= 2; }));
    EXPECT_EQ(sink.messages[0], std::make_pair(MDM_GAME, SUB_S_STRIKE_RESULT));
    EXPECT_EQ(sink.messages[1], std::make_pair(MDM_GAME, SUB_S_GOLD_RAGE));
    EXPECT_EQ(session->server()->table().stats().strikes, 1u);
    EXPECT_EQ(session->script_sent(SUB_C_STRIKE), 1u);
}

TEST_F(Link_Test, HallControlFourTwoEndsTheGameAndTheBlockGoesWithTheHall)
{
    start(hall::Hall_Config());
    ASSERT_TRUE(run_until([&] { return session->game_ready(); }));
    ASSERT_TRUE(session->request_quit());
    ASSERT_TRUE(run_until([&] { return sink.closes > 0; }));
    EXPECT_EQ(sink.closes, 1);
    // The game let its window go without a word, as hall control 4/2 asks.
    EXPECT_EQ(kernel.own_window(), 0u);
    kernel.close();

    const std::string name = "/" + session->token();
    const std::string socket_path = kive::platform::message_window_path(session->window());
    EXPECT_EQ(::access(socket_path.c_str(), F_OK), 0);
    session->close();
    EXPECT_LT(::shm_open(name.c_str(), O_RDONLY, 0), 0);
    EXPECT_NE(::access(socket_path.c_str(), F_OK), 0);
}

TEST_F(Link_Test, BadPacketsFromTheGameSideAreRefusedAndTheLinkGoesOn)
{
    start(hall::Hall_Config());
    ASSERT_TRUE(run_until([&] { return session->game_ready(); }));
    const Window_Handle hall = session->window();
    const Window_Handle game = kernel.own_window();
    std::uint8_t packet[32] = {5, 0, 0, 0, 10, 0, 1, 0, 1, 0};
    struct Case
    {
        std::uint32_t kind;
        std::uint32_t size;
        WORD version;
        WORD declared;
    };
    const Case cases[] = {{2, 10, 5, 10}, {1, 9, 5, 9}, {1, 10, 4, 10}, {1, 12, 5, 10}, {1, 12, 5, 12}};
    for (const Case& c : cases) {
        std::memcpy(packet, &c.version, 2);
        std::memcpy(packet + 4, &c.declared, 2);
        ASSERT_TRUE(kive::platform::send_copy_data(hall, game, c.kind, packet, c.size));
    }
    // And one from a stranger's window.
    std::uint8_t good[10] = {5, 0, 0, 0, 10, 0, 0, 0, 2, 0};
    ASSERT_TRUE(kive::platform::send_copy_data(hall, 0x12345601, 1, good, sizeof good));
    // The last case is a relay (1/1) too short to hold a command.
    ASSERT_TRUE(run_until([&] { return session->refused_packets() >= 6; }, 1000));
    EXPECT_EQ(session->refused_packets(), 6u);
    CMD_C_HammerLevel ask{3};
    ASSERT_TRUE(kernel.send_socket_data(MDM_GAME, SUB_C_HAMMER_LEVEL, &ask, sizeof ask));
    ASSERT_TRUE(run_until([&] { return session->server()->table().seat_at(0).level == 3; }));
}

TEST_F(Link_Test, AGameThatNeverComesDoesNotMakeTheHallHoard)
{
    hall::Hall_Config config;
    config.rules.seed = 9;
    config.token = "hall-test-" + std::to_string(::getpid()) + "-late";
    session = std::make_unique<hall::Hall_Session>(config);
    std::string error;
    ASSERT_TRUE(session->start(error)) << error;
    for (int i = 0; i < 50; ++i)
        session->run_once(1000);
    ASSERT_GE(session->own_chair(), 0);
    for (int i = 0; i < 400; ++i) {
        session->server()->table().raise_mole(session->own_chair(), i % 9, 0, session->now());
        session->run_once(100);
    }
    for (int i = 0; i < 20; ++i)
        session->run_once(1000);
    EXPECT_EQ(session->pending_messages(), hall::Hall_Session::Max_Pending);

    // When the game does come, it still gets the option and the scene.
    kernel.set_caption_writer(&capture, &captions);
    kernel.set_sink(&sink);
    ASSERT_TRUE(kernel.init(("/RoomToken:" + session->token()).c_str()));
    ASSERT_TRUE(run_until([&] { return !sink.scene.empty(); }));
    EXPECT_EQ(sink.scene_status, 100);
}

TEST_F(Link_Test, ALostServerIsToldToThePlayerAsASystemText)
{
    hall::Table_Rules rules;
    rules.seed = 5;
    // A short silence takes a chair here: the hall's answers to the
    // heartbeats keep it while the game says nothing.
    hall::Server_Limits limits;
    limits.heartbeat_ms = 100;
    limits.idle_ms = 400;
    auto shared = std::make_unique<hall::Table_Server>(rules, 3, 1, limits);
    shared->set_log(nullptr);
    ASSERT_TRUE(shared->listen("127.0.0.1", 0));
    hall::Hall_Config config;
    config.server_port = shared->port();
    static int count = 0;
    config.token = "hall-lost-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    session = std::make_unique<hall::Hall_Session>(config);
    std::string error;
    ASSERT_TRUE(session->start(error)) << error;
    kernel.set_caption_writer(&capture, &captions);
    kernel.set_sink(&sink);
    ASSERT_TRUE(kernel.init(("/RoomToken:" + session->token()).c_str()));
    const auto serve = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            shared->run_once(1000, session->now());
            session->run_once(1000);
            kernel.drain_packets();
        }
    };
    serve(300);
    ASSERT_TRUE(run_until([&] { serve(20); return session->game_ready(); }));
    serve(1000);
    EXPECT_FALSE(session->server_lost()) << "the hall lost its chair to silence while answering heartbeats";
    EXPECT_EQ(shared->humans(), 1);

    shared.reset(); // the server goes away
    ASSERT_TRUE(run_until([&] { return session->server_lost(); }));
    ASSERT_TRUE(run_until([&] {
        for (const std::string& e : sink.events)
            if (e.find("system 与游戏服务器的连接已断开") == 0)
                return true;
        return false;
    }));
}

// A game that stops reading: its window's socket exists but nobody reads
// it. The hall must go on without waiting on it, keep what it can, drop
// (and say it dropped) the rest, and tell the game once it has caught up.
TEST(Stalled_Game, TheHallQueuesDropsHonestlyAndTellsTheGameWhenItCatchesUp)
{
    hall::Hall_Config config;
    config.bots = 0;
    config.rules.moles = false;
    config.rules.act_period_ms = 0;
    config.token = "hall-stall-" + std::to_string(::getpid());
    hall::Hall_Session session(config);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;

    // The stalled game's window: a handle of this process no registry uses.
    const Window_Handle game = ((static_cast<Window_Handle>(::getpid()) & 0xFFFFFF) << 8) | 0xFE;
    const std::string path = kive::platform::message_window_path(game);
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));

    IPC_Header hello{IPC_VERSION, 0, static_cast<WORD>(IPC_HEADER_SIZE), IPC_MAIN_CONTROL, IPC_SUB_START};
    ASSERT_TRUE(kive::platform::send_copy_data(session.window(), game, IPC_COPY_DATA_KIND, &hello, sizeof hello));
    for (int i = 0; i < 200 && !(session.game_known() && session.own_chair() >= 0); ++i)
        session.run_once(10000);
    ASSERT_TRUE(session.game_known());
    ASSERT_GE(session.own_chair(), 0);

    // Far more than the game's queue and the hall's bound hold.
    const int moles = static_cast<int>(hall::Game_Link::Max_Queued) + 600;
    for (int i = 0; i < moles; ++i) {
        session.server()->table().raise_mole(session.own_chair(), i % 9, 0, session.now());
        if (i % 50 == 49)
            session.run_once(0);
    }
    for (int i = 0; i < 50; ++i)
        session.run_once(1000);
    EXPECT_EQ(session.link().queued(), hall::Game_Link::Max_Queued);
    EXPECT_GT(session.link().dropped(), 0u);

    // The game wakes up and reads everything the hall still has for it.
    int mole_ups = 0;
    bool told = false;
    std::vector<std::uint8_t> datagram(8192);
    for (int round = 0; round < 5000 && !(told && session.link().queued() == 0); ++round) {
        for (;;) {
            const ssize_t n = ::recv(fd, datagram.data(), datagram.size(), 0);
            if (n <= 0)
                break;
            const std::size_t at = 16 + IPC_HEADER_SIZE; // copy-data head, then the packet head
            if (static_cast<std::size_t>(n) < at + 4)
                continue;
            CMD_Command cmd;
            std::memcpy(&cmd, datagram.data() + at, sizeof cmd);
            mole_ups += cmd.wMainCmdID == MDM_GAME && cmd.wSubCmdID == SUB_S_MOLE_UP;
            told = told || (cmd.wMainCmdID == MDM_GF_FRAME && cmd.wSubCmdID == SUB_GF_MESSAGE);
        }
        session.run_once(1000);
    }
    EXPECT_TRUE(told);
    EXPECT_EQ(session.link().queued(), 0u);
    // Every mole either reached the game or was counted as dropped.
    EXPECT_EQ(static_cast<std::uint64_t>(mole_ups) + session.link().dropped(), static_cast<std::uint64_t>(moles));
    ::close(fd);
    ::unlink(path.c_str());
}

TEST(Stale_Files, AKilledHallsBlockAndWindowSocketGoAtTheNextStart)
{
    // A process that is gone for sure: a child that has ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string block = "/thumpit-" + std::to_string(child) + "-1";
    const int shm = ::shm_open(block.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(shm, 0);
    ::close(shm);
    ASSERT_TRUE(kive::platform::message_window_directory_ok(true));
    const Window_Handle dead = ((static_cast<Window_Handle>(child) & 0xFFFFFF) << 8) | 0x01;
    const std::string path = kive::platform::message_window_path(dead);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ::close(fd); // killed: the file stays

    hall::Hall_Config config;
    config.bots = 0;
    config.token = "hall-stale-" + std::to_string(::getpid());
    hall::Hall_Session session(config);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "the stale window socket is still there";
    const int again = ::shm_open(block.c_str(), O_RDWR, 0);
    EXPECT_LT(again, 0) << "the stale block is still there";
    if (again >= 0) {
        ::close(again);
        ::shm_unlink(block.c_str());
    }
    // The live hall's own files are kept.
    EXPECT_TRUE(kive::platform::is_window(session.window()));
}

// A hall that watches a shared server's chair hands its game a look-on
// user of that chair beside the chair's players, the chair's scene and
// traffic; what the game sends never reaches the server.
TEST_F(Link_Test, AWatchingHallGivesTheGameALookOnUserOfTheWatchedChair)
{
    hall::Table_Rules rules;
    rules.seed = 9;
    hall::Server_Limits limits;
    limits.watch_delay_ms = 1200;
    limits.watch_picture_ms = 100;
    hall::Table_Server server(rules, 3, 1, limits);
    server.set_log(nullptr);
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    hall::Hall_Config config;
    config.server_port = server.port();
    config.watch = true;
    config.watch_chair = 2;
    config.nick = "看客";
    static int count = 0;
    config.token = "hall-watch-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    session = std::make_unique<hall::Hall_Session>(config);
    std::string error;
    ASSERT_TRUE(session->start(error)) << error;
    kernel.set_sink(&sink);
    ASSERT_TRUE(kernel.init(("/RoomToken:" + session->token()).c_str()));
    const auto start = std::chrono::steady_clock::now();
    const auto clock = [&] {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    const auto run = [&](auto done) {
        const std::uint64_t until = clock() + 4000;
        while (clock() < until) {
            server.run_once(1000, clock());
            session->run_once(1000);
            kernel.drain_packets();
            if (done())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(run([&] { return session->game_ready() && !sink.scene.empty(); }));
    EXPECT_TRUE(session->watching());
    EXPECT_EQ(session->watch_delay_ms(), 1200u);
    // The watcher is told how far behind the table he sees it.
    bool told = false;
    for (const std::string& e : sink.events)
        told |= e == "system 旁观的画面比牌桌晚 1 秒";
    EXPECT_TRUE(told);
    EXPECT_EQ(server.watchers(), 1u);
    EXPECT_TRUE(kernel.is_lookon());
    EXPECT_EQ(kernel.own_chair(), 2);
    EXPECT_EQ(sink.scene_lookon, 1);
    ASSERT_NE(kernel.user_by_chair(2), nullptr);
    EXPECT_EQ(kernel.user_by_chair(2)->cbUserStatus, US_PLAY);
    EXPECT_EQ(hall::gbk_to_utf8(kernel.user_by_chair(2)->szNickName), "雷神老李");
    // The watched chair's game goes on in the watcher's game.
    sink.messages.clear();
    ASSERT_TRUE(run([&] {
        for (auto& m : sink.messages)
            if (m.first == MDM_GAME)
                return true;
        return false;
    }));
    const std::uint64_t heard = server.counters().frames_in;
    CMD_C_Strike strike{};
    strike.cbCount = 1;
    // A look-on game refuses the send itself; should one get through, the
    // hall drops it: either way nothing reaches the server.
    (void)kernel.send_socket_data(MDM_GAME, SUB_C_STRIKE, &strike, sizeof strike);
    const std::uint64_t until = clock() + 300;
    run([&] { return clock() >= until; });
    EXPECT_EQ(session->script_sent(SUB_C_STRIKE), 0u);
    EXPECT_EQ(server.counters().frames_in, heard); // not a frame came from the watcher
}
