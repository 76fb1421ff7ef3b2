// The whole system on an X display: hall, game server, bots and the real
// game. A scripted table raises a mole to strike with a real click, fills
// the rage for a thunder strike and changes the act; the game is ended by
// Ctrl-C at the hall, by --exit-after, and by its own close button. Every
// ending must leave Kive.cfg written, a log without error records, and no
// shared block or window socket behind. Screenshots go to the artefacts.
#include "e2e_harness.h"
#ifdef E2E_ACCOUNT_STORE
#include "accounts/Account_Store.h"
#include "lobby/Lobby_Client.h"
#endif

#include <iterator>
#include <memory>
#include <chrono>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

using e2e::Hall_Run;

namespace {

const char* Caption = "Bonkaroo ［ 欢乐草原 - 第 1 桌 ］";
const std::string Config = std::string(STAGE_DIR) + "/thumpit/Config/Kive.cfg";
const std::string Client_Log = std::string(STAGE_DIR) + "/thumpit/client.log";

// Where a pointer strikes the mole of a hole: the hammer's hit area lies to
// the lower left of the pointer and the lowest 30 units of a mole do not
// count, so aim a little right of and well above the mole's foot.
struct Point
{
    int x, y;
};

// The mole foot of a hole in act 0, from the scene map the game reads.
Point mole_foot(int hole)
{
    std::ifstream in(std::string(STAGE_DIR) + "/thumpit/Scene/scenemap0.ini");
    std::string line;
    bool act0 = false;
    Point p{-1, -1};
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[')
            act0 = line.rfind("[act0]", 0) == 0;
        if (!act0)
            continue;
        const std::string x = "MolePosX" + std::to_string(hole) + "=";
        const std::string y = "MolePosY" + std::to_string(hole) + "=";
        if (line.rfind(x, 0) == 0)
            p.x = std::atoi(line.c_str() + x.size());
        if (line.rfind(y, 0) == 0)
            p.y = std::atoi(line.c_str() + y.size());
    }
    return p;
}

Point strike_point(int hole)
{
    const Point foot = mole_foot(hole);
    return {foot.x + 25, foot.y + 75};
}

void age_config()
{
    // Far in the past, so a rewrite by the game shows in the time stamp.
    struct timeval times[2] = {{946684800, 0}, {946684800, 0}};
    ASSERT_EQ(::utimes(Config.c_str(), times), 0) << Config;
}

bool config_written()
{
    struct stat info;
    return ::stat(Config.c_str(), &info) == 0 && info.st_mtime > 946684800 + 60;
}

// The configuration as a test found it; put back afterwards, so a setting
// a test changes does not reach the next one.
std::string Original_Config;

std::string hall_window_of(Hall_Run& run)
{
    for (const std::string& line : run.lines()) {
        const std::size_t at = line.find("note hall window ");
        if (at != std::string::npos)
            return line.substr(at + 17, 8);
    }
    return "";
}

std::string socket_dir()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime)
        return std::string(runtime) + "/kive";
    return "/tmp/kive-" + std::to_string(::getuid());
}

// What every ending must leave behind. A game whose player changed no
// setting leaves the configuration alone (another game may share it).
void expect_clean_end(Hall_Run& run, int code, bool settings_changed = false)
{
    EXPECT_EQ(code, 0);
    EXPECT_GE(run.wait_line("note game ended with 0", 0, 1), 0) << "the game did not end by itself";
    if (settings_changed)
        EXPECT_TRUE(config_written()) << "Kive.cfg was not written back";
    else
        EXPECT_EQ(e2e::read_file(Config), Original_Config) << "Kive.cfg was rewritten though nothing changed";
    const std::string log = e2e::read_file(Client_Log);
    EXPECT_EQ(log.find(" Error: "), std::string::npos) << log;
    EXPECT_NE(::access(("/dev/shm/" + run.token()).c_str(), F_OK), 0) << "the shared block is left behind";
    const std::string window = hall_window_of(run);
    ASSERT_EQ(window.size(), 8u);
    EXPECT_NE(::access((socket_dir() + "/wnd-" + window).c_str(), F_OK), 0) << "the window socket is left behind";
}

// A loopback port nobody listens on (the machine is shared: a guessed one
// may be another test's server).
using e2e::free_port;

// A listener that never accepts, its queue full: a connect to it hangs (the
// handshake is dropped) as one to a host that does not answer. The
// descriptors stay open with the object.
class Hanging_Listener {
public:
    Hanging_Listener()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        fds_.push_back(fd);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 0) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        // Fill the queue until a connect is left hanging.
        for (int i = 0; i < 8; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            fds_.push_back(c);
            if (::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                continue;
            pollfd one{c, POLLOUT, 0};
            if (::poll(&one, 1, 300) == 0) {
                port_ = ntohs(a.sin_port);
                return;
            }
        }
    }
    ~Hanging_Listener()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    int port() const { return port_; }

private:
    std::vector<int> fds_;
    int port_ = 0;
};

// A shared server with three bots a table and its accounts in `db`; its
// pid once it listens, or -1.
pid_t start_server(const std::string& address, const std::string& db, const std::string& name,
                   const std::vector<std::string>& more = {})
{
    const std::string program = std::string(STAGE_DIR) + "/bin/thumpit-hall";
    const std::string out = e2e::artifacts_dir() + "/" + name + ".out";
    // The last run's words are not this server's.
    std::remove(out.c_str());
    const pid_t server = ::fork();
    if (server < 0)
        return -1;
    if (server == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(out.c_str(), "a", stderr);
        // Its games are recorded beside its accounts, not in the home folder.
        std::vector<std::string> args = {program, "--serve", address,     "--bots",       "3", "--act-seconds", "0",
                                         "--db",  db,        "--replays", db + ".replays"};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    for (int i = 0; i < 100 && e2e::read_file(out).find("game server on") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (e2e::read_file(out).find("game server on ") == std::string::npos) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        return -1;
    }
    return server;
}

// The last value after "key=" in a log line.
long field_of(const std::string& line, const std::string& key)
{
    const std::size_t at = line.rfind(key + "=");
    return at == std::string::npos ? -1 : std::strtol(line.c_str() + at + key.size() + 1, nullptr, 10);
}

// Strikes the moles that rise for the player's chair with real clicks in
// the game (found by `run`) until one is paid; the gold the game was told
// then, or -1.
long strike_until_paid(Hall_Run& run, const std::string& log)
{
    const int seated = e2e::wait_log_line(log, "note seated at chair ", 0, 10);
    if (seated < 0)
        return -1;
    const std::string line = e2e::log_lines(log)[seated];
    const std::string chair = "chair=" + std::to_string(std::atoi(line.c_str() + line.find("at chair ") + 9));
    int from = 0;
    for (int tries = 0; tries < 8; ++tries) {
        const int up = e2e::wait_log_line(log, "hall>game ipc 1/2 100/100 size=12 " + chair + " hole=", from, 20);
        if (up < 0)
            return -1;
        from = up + 1;
        const int hole = static_cast<int>(field_of(e2e::log_lines(log)[up], "hole"));
        // The game shows the mole only after its own pause (up to 3 s):
        // a person keeps swinging at the hole until it is out.
        const Point aim = strike_point(hole);
        int paid = -1;
        for (int swing = 0; swing < 9 && paid < 0; ++swing) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            run.click_scene(aim.x, aim.y);
            paid = e2e::wait_log_line(log, "hall>game ipc 1/2 100/103 size=28 " + chair + " kind=0 count=1", up, 0.3);
        }
        if (paid < 0)
            paid = e2e::wait_log_line(log, "hall>game ipc 1/2 100/103 size=28 " + chair + " kind=0 count=1", up, 3);
        if (paid < 0)
            continue;
        const int told = e2e::wait_log_line(log, "hall>game ipc 1/2 100/105 size=12 " + chair + " gold=", paid, 3);
        if (told < 0)
            return -1;
        const std::string line = e2e::log_lines(log)[told];
        return field_of(line.substr(0, line.find(" rage=")), "gold");
    }
    return -1;
}

class Whole_Game : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        Original_Config = e2e::read_file(Config);
        age_config();
    }

    void TearDown() override
    {
        if (Original_Config.empty())
            return;
        std::ofstream out(Config, std::ios::binary | std::ios::trunc);
        out << Original_Config;
    }
};

} // namespace

TEST_F(Whole_Game, AStrikeAThunderAndAnActChangeThenCtrlCEndsIt)
{
    Hall_Run run("play");
    ASSERT_TRUE(run.start({"--script", std::string(TEST_FIXTURES_DIR) + "/e2e/fixtures/play.script"}));
    ASSERT_GE(run.wait_line("note game ready", 0, 90), 0) << "the main scene never came up";
    ASSERT_TRUE(run.find_window());
    EXPECT_EQ(run.window_title(), Caption);

    // A real click on a risen mole: the strike reaches the server and the
    // new gold comes back.
    const int up = run.wait_line("hall>game ipc 1/2 100/100 size=12 chair=0 hole=4 kind=0", 0, 20);
    ASSERT_GE(up, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(900)); // it rises
    run.screenshot("mole-up");
    const Point aim = strike_point(4);
    int strike = -1;
    for (int tries = 0; tries < 3 && strike < 0; ++tries) {
        ASSERT_TRUE(run.click_scene(aim.x, aim.y));
        strike = run.wait_line("game>hall ipc 1/1 100/200 size=44 kind=0 count=1 holes=4", up, 3);
    }
    ASSERT_GE(strike, 0) << "the click on the mole sent no strike";
    EXPECT_GE(run.wait_line("hall>server frame 100/200 size=44 kind=0 count=1 holes=4", strike, 5), 0);
    const int result = run.wait_line("hall>game ipc 1/2 100/103 size=28 chair=0 kind=0 count=1 [hole=4 kind=0", strike, 5);
    EXPECT_GE(result, 0);
    const int gold = run.wait_line("hall>game ipc 1/2 100/105 size=12 chair=0 gold=", strike, 5);
    ASSERT_GE(gold, 0);
    EXPECT_EQ(run.lines()[gold].find("gold=10000 "), std::string::npos) << "the gold did not change";
    run.screenshot("struck");

    // A full rage: after the charge, the next press is a thunder strike on
    // both risen moles.
    const int full = run.wait_line("100/105 size=12 chair=0 gold=", gold + 1, 20);
    ASSERT_GE(run.wait_line("rage=100", full, 1), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(3800));
    run.screenshot("thunder-ready");
    int thunder = -1;
    for (int tries = 0; tries < 3 && thunder < 0; ++tries) {
        ASSERT_TRUE(run.click_scene(512, 384));
        thunder = run.wait_line("game>hall ipc 1/1 100/200 size=44 kind=1", full, 3);
    }
    ASSERT_GE(thunder, 0) << "no thunder strike";
    EXPECT_GE(run.wait_line("game>hall ipc 1/1 100/200 size=44 kind=1 count=2 holes=1,7", full, 1), 0);
    EXPECT_GE(run.wait_line("hall>game ipc 1/2 100/103 size=44 chair=0 kind=1 count=2", thunder, 5), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.screenshot("thunder");
    // The server takes the thundered moles down.
    EXPECT_GE(run.wait_line("hall>game ipc 1/2 100/101 size=8 chair=0 hole=7", thunder, 5), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.screenshot("thundered");

    // The act changes; the game plays the transition and answers 202.
    const int act = run.wait_line("hall>game ipc 1/2 100/102 size=4 act=2", thunder, 20);
    ASSERT_GE(act, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    run.screenshot("act-change");
    EXPECT_GE(run.wait_line("game>hall ipc 1/1 100/202 size=4", act, 20), 0) << "no 202 after the act change";
    EXPECT_GE(run.wait_line("note script: script done", act, 5), 0);
    run.screenshot("act-2");

    // Ctrl-C at the hall: hall control 4/2, and everything ends.
    run.interrupt();
    const int code = run.wait_exit(30);
    EXPECT_GE(run.wait_line("hall>game ipc 4/2", 0, 1), 0);
    expect_clean_end(run, code);
}

namespace {

// How many pixels differ between the same window area of two screenshots
// (ImageMagick's absolute-error count); -1 when they cannot be compared.
long differing_pixels(const std::string& a, const std::string& b, const std::string& area)
{
    int code = 0;
    const std::string out = e2e::run_command(
        {"sh", "-c", "compare -metric AE -fuzz 8% \"" + a + "\"[" + area + "] \"" + b + "\"[" + area +
                         "] null: 2>&1"},
        &code);
    return (code == 0 || code == 1) ? std::atol(out.c_str()) : -1;
}

// Real clicks at a point until the game's strike on hole 4 shows in the log
// after line `from` (a click may land before the mole has risen enough).
int strike_hole_4(Hall_Run& run, const Point& aim, int from, int tries)
{
    int strike = -1;
    for (int i = 0; i < tries && strike < 0; ++i) {
        if (!run.click_scene(aim.x, aim.y))
            return -1;
        strike = run.wait_line("game>hall ipc 1/1 100/200 size=44 kind=0 count=1 holes=4", from, 3);
    }
    return strike;
}

int count_lines(Hall_Run& run, const std::string& text, int from, int to)
{
    const std::vector<std::string> lines = run.lines();
    int n = 0;
    for (int i = std::max(from, 0); i < to && i < static_cast<int>(lines.size()); ++i)
        n += lines[i].find(text) != std::string::npos;
    return n;
}

} // namespace

TEST_F(Whole_Game, WidgetsTakeTheirPressesNamesStayReadableAndNoHammerStrikesNothing)
{
    Hall_Run run("table");
    ASSERT_TRUE(run.start({"--script", std::string(TEST_FIXTURES_DIR) + "/e2e/fixtures/table.script", "--name",
                           "Maximilian_Winterbottom"}));
    ASSERT_GE(run.wait_line("note game ready", 0, 90), 0) << "the main scene never came up";
    ASSERT_TRUE(run.find_window());
    const std::string shots = e2e::artifacts_dir() + "/table-";

    // The settings window (centred, 420 x 300) lies over hole 4's mole: a
    // press there is the window's and strikes nothing.
    const int up = run.wait_line("note script: mole up under the window", 0, 20);
    ASSERT_GE(up, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    run.screenshot("before-reward");
    const Point aim = strike_point(4);
    ASSERT_TRUE(run.click_scene(940, 42)); // the cog: the settings window opens
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(run.click_scene(aim.x, aim.y));
    ASSERT_TRUE(run.click_scene(512 - 42, 400 + 50)); // the music a step softer
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    run.screenshot("press-on-window");
    EXPECT_LT(run.wait_line("game>hall ipc 1/1 100/200", up, 1), 0) << "a press on the window struck the mole";
    ASSERT_TRUE(run.click_scene(512 + 182, 400 + 120)); // its close button
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int strike = strike_hole_4(run, aim, up, 3);
    ASSERT_GE(strike, 0) << "with the window closed the click did not strike";

    // The reward changes the panel's mole icon: the name under it stays
    // exactly as it was (window pixels of the name label's box, chair 0).
    ASSERT_GE(run.wait_line("hall>game ipc 1/2 100/103 size=28 chair=0", strike, 5), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    run.screenshot("after-reward");
    EXPECT_EQ(differing_pixels(shots + "before-reward.png", shots + "after-reward.png", "112x16+25+136"), 0)
        << "the new mole icon covers the name";

    // Level 255 from the server: no hammer, no strike, however often the
    // player clicks the risen mole.
    const int none = run.wait_line("note script: no hammer", strike, 20);
    ASSERT_GE(none, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(run.click_scene(aim.x, aim.y));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    const int back = run.wait_line("note script: hammer back", none, 20);
    ASSERT_GE(back, 0);
    EXPECT_EQ(count_lines(run, "game>hall ipc 1/1 100/200", none, back), 0) << "a strike without a hammer";
    strike = strike_hole_4(run, aim, back, 3);
    EXPECT_GE(strike, 0) << "the hammer is back but the click did not strike";
    run.screenshot("hammer-back");

    // An unknown main command: the system-info box, and the game plays on
    // (the next mole is struck by a real click).
    const int again = run.wait_line("note script: mole up again", back, 30);
    ASSERT_GE(again, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    run.screenshot("unknown-command");
    ASSERT_TRUE(run.click_scene(512, 400 - 55)); // the info box's OK button
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    strike = strike_hole_4(run, aim, again, 4);
    EXPECT_GE(strike, 0) << "the game froze after the unknown command";
    EXPECT_GE(run.wait_line("note script: script done", again, 10), 0);

    run.interrupt();
    const int code = run.wait_exit(30);
    expect_clean_end(run, code, true);
    // Only the setting the player changed is written; the rest is the file's.
    std::string expected = Original_Config;
    const std::size_t music = expected.find("[Music]");
    ASSERT_NE(music, std::string::npos);
    const std::size_t value = expected.find("Value=", music);
    ASSERT_NE(value, std::string::npos);
    expected.replace(value, expected.find('\n', value) - value, "Value=0.5");
    EXPECT_EQ(e2e::read_file(Config), expected);
}

// Started from a folder without the game's data: a clear word on standard
// error and a non-zero status, never a blank window.
TEST(Game_Start, AWrongFolderIsToldAndEndsWithAnError)
{
    char dir[] = "/tmp/thumpit-no-data-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    int code = 0;
    const std::string out = e2e::run_command(
        {"sh", "-c", std::string("cd ") + dir + " && env -u DISPLAY SDL_VIDEODRIVER=offscreen " + STAGE_DIR +
                         "/bin/thumpit 2>&1"},
        &code);
    ::rmdir(dir);
    EXPECT_EQ(code, 2) << out;
    EXPECT_NE(out.find("The game's data was not found in"), std::string::npos) << out;
    EXPECT_NE(out.find("./thumpit/resload/Common.res"), std::string::npos) << out;
}

// A table without what it needs is no game: started on a copy of the data
// with one file broken, the game names the file on standard error and in
// its log and ends with status 2 instead of opening a table without moles.
// A pipe in place of the settings file holds nothing up on the way.
TEST(Game_Start, ABrokenFileTheTableNeedsIsNamedAndEndsWithStatusTwo)
{
    const struct {
        const char* name;
        const char* damage;  // shell commands run in the copy's thumpit/ folder
        const char* named;
    } cases[] = {
        {"missing picture", "rm gfx/Moles.png", "gfx/Moles.png does not exist"},
        {"a link to /dev/zero for a picture", "ln -sf /dev/zero gfx/Moles.png", "gfx/Moles.png is not a regular file"},
        {"a pipe for the settings and a folder for a picture",
         "rm Config/ConfigInfo.ini && mkfifo Config/ConfigInfo.ini && rm gfx/Moles.png && mkdir gfx/Moles.png",
         "gfx/Moles.png is not a regular file"},
        {"empty scene map", ": > Scene/scenemap0.ini.new && mv Scene/scenemap0.ini.new Scene/scenemap0.ini",
         "scenemap0.ini names no scenery act"},
        {"cut scene map", "head -c 600 Scene/scenemap0.ini > s && mv s Scene/scenemap0.ini",
         "the act cannot place its nine holes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char dir[] = "/tmp/thumpit-broken-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        const std::string d = dir;
        int code = 0;
        // Links to the staged files, real folders: each case breaks its own copy.
        const std::string out = e2e::run_command(
            {"sh", "-c", "cp -rs " + std::string(STAGE_DIR) + "/thumpit " + d + "/thumpit && cd " + d +
                             "/thumpit && rm -f client.log Config/Kive.cfg && cp " + STAGE_DIR +
                             "/thumpit/Config/Kive.cfg Config/ && " + c.damage + " && cd " + d +
                             " && env -u DISPLAY SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy timeout 60 " +
                             STAGE_DIR + "/bin/thumpit 2>&1 >/dev/null"},
            &code);
        std::string log;
        {
            std::ifstream in(d + "/thumpit/client.log");
            log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        e2e::run_command({"rm", "-rf", d}, nullptr);
        EXPECT_EQ(code, 2) << out;
        EXPECT_NE(out.find(std::string("thumpit: ")), std::string::npos) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        EXPECT_NE(log.find(c.named), std::string::npos) << log;
    }
}

// --exit-after counts from the game's start: a game that never gets as far
// as its window is ended too, and the hall with it.
TEST(Game_Start, ExitAfterEndsAGameThatHangsBeforeItsWindow)
{
    char dir[] = "/tmp/thumpit-hang-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string hang = std::string(dir) + "/hang";
    {
        std::ofstream out(hang);
        out << "#!/bin/sh\nexec sleep 120\n";
    }
    ::chmod(hang.c_str(), 0700);
    int code = 0;
    const auto started = std::chrono::steady_clock::now();
    const std::string out = e2e::run_command(
        {"sh", "-c", std::string("cd ") + STAGE_DIR + " && timeout 60 bin/thumpit-hall --game " + hang +
                         " --exit-after 1 --act-seconds 0 2>&1"},
        &code);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    e2e::run_command({"rm", "-rf", dir}, nullptr);
    EXPECT_NE(code, 124) << "the hall waited for the hung game: " << out;
    EXPECT_LT(seconds, 30.0) << out;
}

TEST_F(Whole_Game, ExitAfterSendsHallControlFourTwo)
{
    Hall_Run run("exit-after");
    ASSERT_TRUE(run.start({"--exit-after", "15", "--autoplay-ms", "5000", "--seed", "7"}));
    ASSERT_GE(run.wait_line("note game ready", 0, 90), 0);
    ASSERT_TRUE(run.find_window());
    EXPECT_EQ(run.window_title(), Caption);
    // The bots play: their results reach this game too.
    EXPECT_GE(run.wait_line("hall>game ipc 1/2 100/103", 0, 20), 0);
    EXPECT_GE(run.wait_line("hall>game ipc 1/2 100/106 size=4 ms=5000", 0, 1), 0);
    run.screenshot("bots");
    const int code = run.wait_exit(40);
    EXPECT_GE(run.wait_line("note exit time reached", 0, 1), 0);
    EXPECT_GE(run.wait_line("hall>game ipc 4/2", 0, 1), 0);
    expect_clean_end(run, code);
}

// The game's own auto play at a real table (moles on their own, three
// bots): the server judges strikes from what the game shows, and every
// strike auto play sends is one the game could see, so every one is paid.
TEST_F(Whole_Game, TheGamesOwnAutoPlayIsPaidForEveryStrike)
{
    Hall_Run run("autoplay");
    ASSERT_TRUE(run.start({"--autoplay-ms", "60000", "--seed", "11", "--act-seconds", "0"}));
    ASSERT_GE(run.wait_line("note game ready", 0, 90), 0);
    ASSERT_TRUE(run.find_window());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(run.click_scene(820, 42)); // the auto-play button
    const int from = static_cast<int>(run.lines().size());
    std::this_thread::sleep_for(std::chrono::milliseconds(16000));
    run.screenshot("playing");
    const int to = static_cast<int>(run.lines().size());
    const int strikes = count_lines(run, "hall>server frame 100/200 size=44 kind=0", from, to);
    const int paid = count_lines(run, "server>hall frame 100/103 size=28 chair=0 kind=0", from, to);
    const int refused = count_lines(run, "server>hall frame 100/104", from, to);
    std::printf("[ NOTE     ] auto play: %d strikes, %d paid, %d refused\n", strikes, paid, refused);
    EXPECT_GE(strikes, 5) << "auto play did not play";
    // A strike still on its way when the last lines were read may lack
    // its answer yet.
    EXPECT_GE(paid, strikes - 1);
    EXPECT_EQ(refused, 0) << "the server refused a strike of the game's own auto play";
    run.interrupt();
    const int code = run.wait_exit(30);
    expect_clean_end(run, code);
}

TEST_F(Whole_Game, TheCloseButtonEndsTheGameAndTheHall)
{
    Hall_Run run("close-button");
    ASSERT_TRUE(run.start({}));
    ASSERT_GE(run.wait_line("note game ready", 0, 90), 0);
    ASSERT_TRUE(run.find_window());
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    run.screenshot("before-close");
    // "CloseBtn" of the main window file, centred at (1006, 753).
    ASSERT_TRUE(run.click_scene(1006, 753));
    const int code = run.wait_exit(30);
    ASSERT_GE(code, 0) << "the close button did not end the game";
    EXPECT_GE(run.wait_line("game>hall ipc 0/3", 0, 1), 0) << "the game did not say goodbye to the hall";
    EXPECT_LT(run.wait_line("hall>game ipc 4/2", 0, 0), 0);
    expect_clean_end(run, code);
}

namespace {

// The game's pid, from the hall's log.
pid_t game_pid(Hall_Run& run)
{
    const int at = run.wait_line("note game started pid=", 0, 10);
    return at < 0 ? -1 : static_cast<pid_t>(field_of(run.lines()[at], "pid"));
}

} // namespace

// A player with an account at a shared server: logs in (the password from
// the environment), strikes a mole, is killed with his game, and a new hall
// started within the minute takes his chair again with his gold.
TEST_F(Whole_Game, AKilledPlayerComesBackToHisChairWithHisGold)
{
    char tmpl[] = "/tmp/thumpit-e2e-account-XXXXXX";
    const std::string scratch = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    ::setenv("THUMPIT_PASSWORD", "correct horse", 1);
    std::string address = "127.0.0.1:" + std::to_string(free_port());
    const pid_t server = start_server(address, scratch + "/server.db", "account-server");
    ASSERT_GT(server, 0);

    long gold = -1;
    {
        Hall_Run first("account-first");
        ASSERT_TRUE(first.start({"--server", address, "--login", "Eve", "--register"}));
        ASSERT_GE(first.wait_line("note logged in as Eve (gold 10000)", 0, 30), 0);
        ASSERT_GE(first.wait_line("note game ready", 0, 90), 0);
        ASSERT_TRUE(first.find_window());
        EXPECT_EQ(first.lines().size() > 0, true);
        for (const std::string& line : first.lines())
            EXPECT_EQ(line.find("correct horse"), std::string::npos) << "the password is in the log: " << line;
        gold = strike_until_paid(first, first.log_path());
        ASSERT_GT(gold, 0) << "no strike was paid";
        ASSERT_NE(gold, 10000);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        first.screenshot("account-before-kill");
        // Hall and game are killed at once: nobody says goodbye.
        const pid_t game = game_pid(first);
        ASSERT_GT(game, 0);
        ::kill(first.pid(), SIGKILL);
        ::kill(game, SIGKILL);
        first.wait_exit(5);
        ::waitpid(game, nullptr, WNOHANG);
    }
    // Within the minute, a new hall with the kept token.
    Hall_Run second("account-second");
    ASSERT_TRUE(second.start({"--server", address, "--login", "Eve", "--exit-after", "6"}));
    const int welcome = second.wait_line("server>hall frame 2/5 size=82 welcome", 0, 30);
    ASSERT_GE(welcome, 0);
    EXPECT_NE(second.lines()[welcome].find("held=1 table=0 chair=0"), std::string::npos) << second.lines()[welcome];
    EXPECT_GE(second.wait_line("hall>server frame 2/4 size=36 resume (token not logged)", 0, 1), 0);
    ASSERT_GE(second.wait_line("note seated at chair 0", 0, 10), 0);
    ASSERT_GE(second.wait_line("note game ready", 0, 90), 0);
    ASSERT_TRUE(second.find_window());
    EXPECT_GE(second.wait_line("hall>game ipc 1/2 100/105 size=12 chair=0 gold=" + std::to_string(gold) + " ", 0, 10), 0)
        << "not the gold he left with";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    second.screenshot("account-rejoined");
    const int code = second.wait_exit(40);
    EXPECT_EQ(code, 0);
    EXPECT_GE(second.wait_line("hall>server frame 2/8 size=0", 0, 1), 0) << "the chair was not given up at the end";
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::unsetenv("THUMPIT_PASSWORD");
    ::unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + scratch + "'").c_str());
}

namespace {

// The lobby window of a hall, driven in window pixels (y down).
class Lobby_Driver
{
public:
    explicit Lobby_Driver(Hall_Run& run) : run_(run) {}
    Hall_Run& run() { return run_; }

    bool find(double seconds = 20)
    {
        for (int i = 0; i < seconds * 5 && window_.empty(); ++i) {
            std::istringstream in(e2e::run_command({"xdotool", "search", "--pid", std::to_string(run_.pid())}));
            in >> window_;
            if (window_.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // its first frames
        return !window_.empty();
    }
    void click(int x, int y)
    {
        // Without a window manager the keyboard stays where the game's
        // window left it, and two lobbies overlap: the clicked one comes
        // up and takes the keyboard, as a window manager would do.
        e2e::run_command({"xdotool", "windowraise", window_});
        e2e::run_command({"xdotool", "windowfocus", "--sync", window_});
        e2e::run_command({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        e2e::run_command({"xdotool", "click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    // One notch of the wheel down over (x, y), nothing clicked.
    void wheel_down(int x, int y)
    {
        e2e::run_command({"xdotool", "windowraise", window_});
        e2e::run_command({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        e2e::run_command({"xdotool", "click", "5"});
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
    }
    void key(const std::string& name) { e2e::run_command({"xdotool", "key", "--delay", "30", name}); }
    void type(const std::string& text) { e2e::run_command({"xdotool", "type", "--delay", "30", text}); }
    // Clicks into a field of the start page, empties it and types.
    void fill(int field, const std::string& text)
    {
        click(560, 310 + 40 * field);
        key("End");
        for (int i = 0; i < 24; ++i)
            key("BackSpace");
        type(text);
    }
    void log_in(const std::string& address, const std::string& nick, const std::string& password)
    {
        fill(0, address);
        fill(1, nick);
        // The password by Tab from the nickname, as a player moves.
        key("Tab");
        key("End");
        for (int i = 0; i < 24; ++i)
            key("BackSpace");
        type(password);
    }
    void shot(const std::string& label)
    {
        e2e::run_command({"import", "-window", window_, e2e::artifacts_dir() + "/lobby-" + label + ".png"});
    }

private:
    Hall_Run& run_;
    std::string window_;
};

// Waits for the game a seat started (its log says ready), takes a
// screenshot of it when asked (after a moment to draw), and closes it by its
// own button; false when any step failed.
bool close_game(const std::string& seat_log, const std::string& name, bool shot = false)
{
    if (e2e::wait_log_line(seat_log, "note game ready", 0, 90) < 0)
        return false;
    Hall_Run game(name);
    if (!game.find_window())
        return false;
    game.focus_window();
    std::this_thread::sleep_for(std::chrono::milliseconds(shot ? 1500 : 500));
    if (shot)
        game.screenshot("banner");
    return game.click_scene(1006, 753); // the game's close button
}

// A lobby test's own player folder (XDG_DATA_HOME) and Chinese texts, gone
// with it.
struct Lobby_Scratch {
    std::string dir;
    Lobby_Scratch()
    {
        char tmpl[] = "/tmp/thumpit-e2e-lobby-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        ::setenv("LANGUAGE", "zh_CN", 1);
    }
    ~Lobby_Scratch()
    {
        ::unsetenv("LANGUAGE");
        ::unsetenv("XDG_DATA_HOME");
        std::system(("rm -rf '" + dir + "'").c_str());
    }
};

// The start page's and the lobby's buttons, in window pixels.
const Point Login_Button{405, 490}, Register_Button{595, 490}, Quick_Seat{320, 32}, Log_Out{910, 32},
    Start_Cancel{500, 568}, Lobby_Cancel{760, 668}, Board_Up{745, 572}, Board_Down{945, 572}, Tables_Up{165, 32},
    Tables_Down{205, 32};

// The chair of table `table` (from 1) whose entry in the lobby's note of
// the list begins with `entry` ("free", "Tester="), or -1.
int chair_in(const std::string& shown, int table, const std::string& entry)
{
    const std::string head = "; table " + std::to_string(table) + ":";
    const std::size_t at = shown.find(head);
    if (at == std::string::npos)
        return -1;
    std::istringstream chairs(shown.substr(at + head.size(), shown.find(';', at + 1) - at - head.size()));
    std::string word;
    for (int c = 0; c < 4 && chairs >> word; ++c)
        if (word.compare(0, entry.size(), entry) == 0)
            return c;
    return -1;
}

// Starts the driver's lobby window, finds it and registers a new player.
bool register_in_new_lobby(Lobby_Driver& lobby, const std::string& address, const std::string& nick,
                           const std::string& password)
{
    if (!lobby.run().start({"--lobby"}) || !lobby.find())
        return false;
    lobby.log_in(address, nick, password);
    lobby.click(Register_Button.x, Register_Button.y);
    return true;
}

// A lobby row's chair and Watch button, in window pixels.
Point chair_button(int row, int chair) { return {200 + 135 * chair, 115 + 78 * row}; }
Point watch_button(int row) { return {65, 131 + 78 * row}; }

// The lobby's note of the table list, after `from`, containing `text`.
int wait_shown(Hall_Run& run, const std::string& text, int from, double seconds)
{
    return run.wait_line("note lobby shows " + text, from, seconds);
}

} // namespace

// The lobby window against a real server with an SQLite file: an
// unreachable server and a wrong password are told in words, a new player
// registers, sees a table with three bots, sits by quick seat, plays in the
// real game (his name on his panel), and comes back to the lobby with the
// gold he won; after a server restart he logs in to the same gold, and a
// second lobby sees him sit down within a second.
TEST_F(Whole_Game, TheLobbyLogsInSeatsPlaysAndComesBackWithTheNewGold)
{
    const Lobby_Scratch scratch_dir;
    const std::string& scratch = scratch_dir.dir;
    std::string address = "127.0.0.1:" + std::to_string(free_port());
    std::string closed = "127.0.0.1:" + std::to_string(free_port());
    while (closed == address)
        closed = "127.0.0.1:" + std::to_string(free_port());
    const std::string db = scratch + "/server.db";
    pid_t server = start_server(address, db, "lobby-server");
    ASSERT_GT(server, 0);

    Hall_Run run("lobby");
    ASSERT_TRUE(run.start({"--lobby"}));
    Lobby_Driver lobby(run);
    ASSERT_TRUE(lobby.find());
    ASSERT_GE(run.wait_line("note lobby page start", 0, 5), 0);
    lobby.shot("start");

    // Nobody listens there: said with the address, Enter submitting.
    lobby.log_in(closed, "Tester", "secret-123");
    lobby.key("Return");
    EXPECT_GE(run.wait_line("note lobby says: 无法连接服务器 " + closed, 0, 5), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.shot("unreachable");

    // A host that never answers: the window goes on drawing (its countdown
    // moves a second at a time), Cancel gives up, and left alone the wait
    // ends with the unreachable message.
    {
        Hanging_Listener hanging;
        ASSERT_NE(hanging.port(), 0) << "no hanging connect on loopback";
        const std::string silent = "127.0.0.1:" + std::to_string(hanging.port());
        lobby.log_in(silent, "Tester", "secret-123");
        lobby.key("Return");
        const int ten = run.wait_line("note lobby says: 正在连接 " + silent + "… 10 秒", 0, 5);
        ASSERT_GE(ten, 0);
        EXPECT_GE(run.wait_line("note lobby says: 正在连接 " + silent + "… 8 秒", ten, 4), 0);
        lobby.shot("connecting");
        lobby.click(Start_Cancel.x, Start_Cancel.y);
        const int cancelled = run.wait_line("note lobby cancelled", ten, 3);
        EXPECT_GE(cancelled, 0);
        lobby.key("Return");
        const int again = run.wait_line("note lobby says: 正在连接 " + silent + "… 10 秒", cancelled, 5);
        ASSERT_GE(again, 0);
        EXPECT_GE(run.wait_line("note lobby says: 无法连接服务器 " + silent, again, 13), 0);
    }

    lobby.log_in(address, "Tester", "secret-123");
    lobby.click(Register_Button.x, Register_Button.y);
    int at = run.wait_line("note lobby page lobby", 0, 15);
    ASSERT_GE(at, 0);
    // One table: a free chair and three bots.
    at = wait_shown(run, "gold 10000; table 1: free ", at, 5);
    ASSERT_GE(at, 0);
    const std::string shown = run.lines()[at];
    std::size_t bots = 0;
    for (std::size_t p = shown.find("(bot)"); p != std::string::npos; p = shown.find("(bot)", p + 1))
        ++bots;
    EXPECT_EQ(bots, 3u) << shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    lobby.shot("tables");

    lobby.click(Log_Out.x, Log_Out.y);
    at = run.wait_line("note lobby page start", at, 5);
    ASSERT_GE(at, 0);
    lobby.log_in(address, "Tester", "wrong-password");
    lobby.click(Login_Button.x, Login_Button.y);
    EXPECT_GE(run.wait_line("note lobby says: 密码错误", at, 10), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.shot("wrong-password");

    lobby.log_in(address, "Tester", "secret-123");
    lobby.key("Return");
    at = run.wait_line("note lobby page lobby", at, 15);
    ASSERT_GE(at, 0);
    lobby.click(Quick_Seat.x, Quick_Seat.y);
    ASSERT_GE(run.wait_line("note game started pid=", at, 20), 0);
    const std::string seat_log = run.log_path() + "-seat1";
    ASSERT_GE(e2e::wait_log_line(seat_log, "note game ready", 0, 90), 0);
    // His own chair's user record carries his name (GBK "Tester").
    EXPECT_GE(e2e::wait_log_line(seat_log, "server>hall frame 1/3 size=52", 0, 1), 0);
    bool named = false;
    for (const std::string& line : e2e::log_lines(seat_log))
        named = named || (line.find("frame 1/3") != std::string::npos && line.find("546573746572") != std::string::npos);
    EXPECT_TRUE(named) << "the game was not told the player's name";
    Hall_Run game_finder("lobby-game");
    ASSERT_TRUE(game_finder.find_window());
    game_finder.focus_window();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    game_finder.screenshot("in-game");
    const long gold = strike_until_paid(game_finder, seat_log);
    ASSERT_GT(gold, 0) << "no strike was paid";
    // The player closes the game; the lobby shows what he has now.
    ASSERT_TRUE(game_finder.click_scene(1006, 753)); // the game's close button
    at = run.wait_line("note game ended with 0", at, 30);
    ASSERT_GE(at, 0);
    at = wait_shown(run, "gold " + std::to_string(gold) + ";", at, 10);
    EXPECT_GE(at, 0) << "the lobby does not show the new gold " << gold;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    lobby.shot("after-game");

    // A restarted server: the lobby says the connection is lost, tries
    // again after a wait, and is back logged in with the same gold without
    // a key pressed.
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    at = run.wait_line("note lobby says: 连接已断开，", at, 10);
    ASSERT_GE(at, 0);
    const int lost = at;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.shot("reconnecting");
    server = start_server(address, db, "lobby-server-again");
    ASSERT_GT(server, 0);
    at = wait_shown(run, "gold " + std::to_string(gold) + "; table 1:", at, 15);
    EXPECT_GE(at, 0) << "the lobby did not come back with the same gold";
    EXPECT_LT(run.wait_line("note lobby page start", lost, 0), 0) << "the lobby went back to the start page";

    // A second lobby sees the first sit down within a second.
    Hall_Run other("lobby-other");
    Lobby_Driver second(other);
    ASSERT_TRUE(register_in_new_lobby(second, address, "Watcher", "secret-456"));
    ASSERT_GE(wait_shown(other, "gold 10000; table 1: free ", 0, 15), 0);
    lobby.click(Quick_Seat.x, Quick_Seat.y);
    const std::string seat2 = run.log_path() + "-seat2";
    ASSERT_GE(e2e::wait_log_line(seat2, "note seated at chair ", 0, 15), 0);
    EXPECT_GE(other.wait_line("; table 1: Tester=", 0, 1.0), 0) << "the other lobby did not see him sit down";
    second.shot("other-sees-him");
    ASSERT_TRUE(close_game(seat2, "lobby-game-again"));
    EXPECT_GE(run.wait_line("note game ended with 0", at, 30), 0);

    run.interrupt();
    other.interrupt();
    EXPECT_EQ(run.wait_exit(15), 0);
    EXPECT_EQ(other.wait_exit(15), 0);
    for (const std::string& line : run.lines())
        EXPECT_EQ(line.find("secret-123"), std::string::npos) << "the password is in the log: " << line;
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

// The lobby's "Watch replay": a player plays a game at a real server and
// closes it; his lobby lists that finished game, a click on it downloads
// the file and shows it in the real game window as a watcher of his own
// chair (the banner, that chair's moles), and once that window closes the
// lobby is back on its replay page.
TEST_F(Whole_Game, TheLobbyListsAFinishedGameAndWatchReplayShowsItInTheGame)
{
    char tmpl[] = "/tmp/thumpit-e2e-replays-XXXXXX";
    const std::string scratch = ::mkdtemp(tmpl);
    ::setenv("XDG_DATA_HOME", scratch.c_str(), 1);
    ::setenv("LANGUAGE", "en_US", 1);
    const std::string address = "127.0.0.1:" + std::to_string(free_port());
    const pid_t server = start_server(address, scratch + "/server.db", "replays-server");
    ASSERT_GT(server, 0);

    Hall_Run run("lobby-replays");
    ASSERT_TRUE(run.start({"--lobby"}));
    Lobby_Driver lobby(run);
    ASSERT_TRUE(lobby.find());
    lobby.log_in(address, "Rita", "secret-789");
    lobby.click(Register_Button.x, Register_Button.y);
    int at = run.wait_line("note lobby page lobby", 0, 15);
    ASSERT_GE(at, 0);
    // A game of hers, played a few seconds and closed.
    lobby.click(Quick_Seat.x, Quick_Seat.y);
    ASSERT_GE(run.wait_line("note game started pid=", at, 20), 0);
    ASSERT_GE(e2e::wait_log_line(run.log_path() + "-seat1", "note game ready", 0, 90), 0);
    {
        Hall_Run game("lobby-replays-game");
        ASSERT_TRUE(game.find_window());
        game.focus_window();
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
        ASSERT_TRUE(game.click_scene(1006, 753));
    }
    at = run.wait_line("note game ended with 0", at, 30);
    ASSERT_GE(at, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(800)); // the server's index row

    const Point Watch_Replay{845, 668}, First_Game{500, 135};
    lobby.shot("replays-button");
    lobby.click(Watch_Replay.x, Watch_Replay.y);
    ASSERT_GE(run.wait_line("note lobby page replays", at, 5), 0);
    at = run.wait_line("note lobby replays shows 1 games", at, 10);
    ASSERT_GE(at, 0) << "her finished game is not listed";
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    lobby.shot("replays-list");

    lobby.click(First_Game.x, First_Game.y);
    ASSERT_GE(run.wait_line("note lobby replay download ", at, 5), 0);
    at = run.wait_line("note lobby replay watching ", at, 15);
    ASSERT_GE(at, 0);
    EXPECT_NE(run.lines()[at].find(scratch + "/thumpit-hall/replays/replay-"), std::string::npos) << run.lines()[at];
    {
        Hall_Run game("lobby-replays-watch");
        ASSERT_TRUE(game.find_window());
        game.focus_window();
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        game.screenshot("replay-watching");
        ASSERT_TRUE(game.click_scene(1006, 753));
    }
    at = run.wait_line("note lobby replay ended with 0", at, 30);
    ASSERT_GE(at, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    lobby.shot("replays-after");

    run.interrupt();
    EXPECT_EQ(run.wait_exit(15), 0);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    ::unsetenv("LANGUAGE");
    ::unsetenv("XDG_DATA_HOME");
    std::system(("rm -rf '" + scratch + "'").c_str());
}

// A click on a free chair seats the player at that table and chair; Watch
// on a table opens the game as a watcher of a seated chair, and a table
// that takes no watchers offers none.
TEST_F(Whole_Game, TheLobbySeatsAtTheClickedChairAndWatchesATable)
{
    const char* const Nick = "选手小明";
    const Lobby_Scratch scratch_dir;
    const std::string& scratch = scratch_dir.dir;
    const std::string address = "127.0.0.1:" + std::to_string(free_port());
#ifdef E2E_ACCOUNT_STORE
    // Richer players than the newcomer, more than the ranking shows at once.
    {
        std::string error;
        auto store = hall::open_account_store(scratch + "/server.db", error);
        ASSERT_TRUE(store) << error;
        for (int i = 0; i < 60; ++i) {
            hall::Account a;
            ASSERT_EQ(store->create("rich" + std::to_string(i), "Rich" + std::to_string(i), "not a hash", 20000 + i, a),
                      hall::Store_Result::ok);
        }
    }
#endif
    const pid_t server = start_server(address, scratch + "/server.db", "lobby-watch-server",
                                      {"--tables", "8", "--no-watchers", "1", "--watch-delay", "0"});
    ASSERT_GT(server, 0);

    Hall_Run run("lobby-watch");
    Lobby_Driver lobby(run);
    ASSERT_TRUE(run.start({"--lobby"}));
    ASSERT_TRUE(lobby.find());
    // A Chinese nickname, typed: the committed text reaches the entry as an
    // input method's does (SDL's text input, one byte at a time). xdotool
    // binds each such character to a spare key just before pressing it, and
    // a window may read the first press before it has heard of the binding:
    // a login (no such account yet) shows what arrived, and the name is
    // typed again until all of it did.
    lobby.log_in(address, Nick, "secret-789");
    int typed = -1;
    for (int tries = 0; tries < 4; ++tries) {
        lobby.click(Login_Button.x, Login_Button.y);
        typed = run.wait_line("note lobby logs in as ", typed + 1, 5);
        ASSERT_GE(typed, 0);
        const std::string line = run.lines()[typed], whole = std::string(" as ") + Nick;
        if (line.size() >= whole.size() && line.compare(line.size() - whole.size(), whole.size(), whole) == 0)
            break;
        lobby.fill(1, Nick);
    }
    EXPECT_NE(run.lines()[typed].find(std::string(" as ") + Nick), std::string::npos) << run.lines()[typed];
    ASSERT_GE(run.wait_line("note lobby says: 没有这个昵称的账号", typed, 5), 0);
    lobby.click(Register_Button.x, Register_Button.y);
    int at = run.wait_line("[watchers 0]; table 2: ", 0, 15);
    ASSERT_GE(at, 0);
    const std::string shown = run.lines()[at];
    EXPECT_NE(shown.find("[no watchers]"), std::string::npos) << shown;
    const int free_chair = chair_in(shown, 2, "free");
    ASSERT_GE(free_chair, 0) << shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    lobby.shot("watch-tables");
#ifdef E2E_ACCOUNT_STORE
    // The ranking scrolls by the wheel over it and by its page buttons; the
    // own rank stays in sight.
    lobby.click(845, 360);
    e2e::run_command({"xdotool", "click", "5"});
    EXPECT_GE(run.wait_line("note lobby board from 4", at, 3), 0);
    lobby.click(Board_Down.x, Board_Down.y);
    EXPECT_GE(run.wait_line("note lobby board from 24", at, 3), 0);
    lobby.click(Board_Down.x, Board_Down.y);
    EXPECT_GE(run.wait_line("note lobby board from 42", at, 3), 0) << "the last page ends with the last player";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.shot("board-scrolled");
    lobby.click(Board_Up.x, Board_Up.y);
    EXPECT_GE(run.wait_line("note lobby board from 22", at, 3), 0);
#endif

    // The free chair of the second table, not the quick seat's first.
    const Point chair = chair_button(1, free_chair);
    lobby.click(chair.x, chair.y);
    const std::string seat_log = run.log_path() + "-seat1";
    EXPECT_GE(e2e::wait_log_line(seat_log, "note seated at chair " + std::to_string(free_chair) + " ", 0, 15), 0);
    at = run.wait_line("; table 2: ", at + 1, 10);
    ASSERT_GE(at, 0);
    for (int tries = 0; tries < 20 && chair_in(run.lines()[at], 2, std::string(Nick) + "=") < 0; ++tries) {
        const int next = run.wait_line("; table 2: ", at + 1, 1);
        at = next < 0 ? at : next;
    }
    EXPECT_EQ(chair_in(run.lines()[at], 2, std::string(Nick) + "="), free_chair) << run.lines()[at];
    ASSERT_TRUE(close_game(seat_log, "lobby-watch-game"));
    at = run.wait_line("note game ended with 0", at, 30);
    ASSERT_GE(at, 0);

    // Watch on the first table: the game comes up following a bot's chair.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Point look = watch_button(0);
    lobby.click(look.x, look.y);
    const int watches = run.wait_line("note lobby watches table 0 chair ", at, 5);
    ASSERT_GE(watches, 0);
    const std::string watch_log = run.log_path() + "-seat2";
    EXPECT_GE(e2e::wait_log_line(watch_log, "note watching table 0 chair ", 0, 15), 0);
    ASSERT_TRUE(close_game(watch_log, "lobby-watching", true));
    EXPECT_GE(run.wait_line("note game ended with 0", watches, 30), 0);
    EXPECT_GE(run.wait_line("note lobby page lobby", watches, 5), 0);

    // Eight tables, six rows: the wheel over the list and its arrows move
    // it, and a chair clicked there is that table's.
    lobby.wheel_down(350, 400);
    EXPECT_GE(run.wait_line("note lobby tables from 2", watches, 3), 0);
    lobby.click(Tables_Down.x, Tables_Down.y);
    EXPECT_GE(run.wait_line("note lobby tables from 3", watches, 3), 0) << "the last row is the last table";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.shot("tables-scrolled");
    lobby.click(Tables_Up.x, Tables_Up.y);
    EXPECT_GE(run.wait_line("note lobby tables from 1", watches, 3), 0);

    run.interrupt();
    EXPECT_EQ(run.wait_exit(15), 0);
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
}

#ifdef E2E_ACCOUNT_STORE
// A server that takes no more halls from this address refuses the lobby:
// it tries again after 1, 2, 4 s, saying how long it waits, and Cancel gives
// up; once there is room the same click gets in. When that server goes,
// Cancel gives the reconnecting up as well.
TEST_F(Whole_Game, TheLobbyTriesAFullServerAgainAfterLongerWaits)
{
    const Lobby_Scratch scratch_dir;
    const std::string& scratch = scratch_dir.dir;
    const int port = free_port();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const pid_t server = start_server(address, scratch + "/server.db", "lobby-full-server", {"--address-waiting", "1"});
    ASSERT_GT(server, 0);
    // Another hall of this address holds the only place.
    auto holder = std::make_unique<hall::Lobby_Client>();
    ASSERT_TRUE(holder->start("127.0.0.1", static_cast<std::uint16_t>(port), "Holder", "secret-000", true, ""));
    for (int i = 0; i < 500 && holder->state() != hall::Lobby_Client::State::in; ++i) {
        holder->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(holder->state(), hall::Lobby_Client::State::in);

    Hall_Run run("lobby-full");
    Lobby_Driver lobby(run);
    ASSERT_TRUE(register_in_new_lobby(lobby, address, "Later", "secret-000"));
    int at = 0;
    for (const char* wait : {"1000", "2000", "4000"}) {
        at = run.wait_line(std::string("note lobby retries in ") + wait + " ms", at, 10);
        ASSERT_GE(at, 0) << "no retry after " << wait << " ms";
        holder->poll();
    }
    EXPECT_GE(run.wait_line("note lobby says: 服务器已满，4 秒后重试", at, 2), 0);
    lobby.shot("full");
    lobby.click(Start_Cancel.x, Start_Cancel.y);
    at = run.wait_line("note lobby cancelled", at, 3);
    ASSERT_GE(at, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));
    EXPECT_LT(run.wait_line("note lobby retries in", at, 0), 0) << "Cancel did not stop the retries";

    holder.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    lobby.click(Register_Button.x, Register_Button.y);
    at = run.wait_line("note lobby page lobby", at, 10);
    ASSERT_GE(at, 0);

    // The server gone: Cancel on the lobby page gives the reconnecting up.
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    at = run.wait_line("note lobby says: 连接已断开，", at, 10);
    ASSERT_GE(at, 0);
    lobby.click(Lobby_Cancel.x, Lobby_Cancel.y);
    EXPECT_GE(run.wait_line("note lobby cancelled", at, 3), 0);
    EXPECT_GE(run.wait_line("note lobby page start", at, 3), 0);

    run.interrupt();
    EXPECT_EQ(run.wait_exit(15), 0);
}
#endif
