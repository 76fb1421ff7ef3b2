// What the accounts tests share: a scratch folder that goes with the test,
// and a plain-socket player that strikes the moles rising for his chair and
// reads the gold he is told.
#pragma once

#include "server_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace hall_test {

struct Scratch_Dir
{
    std::string dir;
    Scratch_Dir()
    {
        char tmpl[] = "/tmp/thumpit-accounts-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Scratch_Dir() { std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string file(const char* name) const { return dir + "/" + name; }
};

// Strikes every mole that rises for chair (twice for the armoured kinds),
// pause_us after it is heard of, until count strikes or the deadline.
inline int strike_rising_moles(Raw_Client& c, int chair, int count, std::chrono::steady_clock::time_point deadline,
                               useconds_t pause_us)
{
    std::size_t seen = 0;
    int strikes = 0;
    while (strikes < count && std::chrono::steady_clock::now() < deadline) {
        c.read();
        for (; seen < c.frames.size() && strikes < count; ++seen) {
            const Sent& s = c.frames[seen];
            if (s.main != MDM_GAME || s.sub != SUB_S_MOLE_UP)
                continue;
            CMD_S_MoleUp up;
            std::memcpy(&up, s.bytes.data(), sizeof up);
            if (up.wChairID != chair)
                continue;
            if (pause_us)
                ::usleep(pause_us);
            const auto bytes = game_codec::encode(strike_at(up.nHole));
            c.send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
            if (up.dwMoleKind >= 3)
                c.send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
            ++strikes;
        }
        ::usleep(500);
    }
    return strikes;
}

// The last gold the client was told for a chair (-1: none).
inline std::int64_t told_gold(const Raw_Client& c, int chair)
{
    std::int64_t gold = -1;
    for (const Sent& s : c.frames)
        if (s.main == MDM_GAME && s.sub == SUB_S_GOLD_RAGE && s.bytes.size() >= sizeof(CMD_S_GoldRage)) {
            CMD_S_GoldRage g;
            std::memcpy(&g, s.bytes.data(), sizeof g);
            if (g.wChairID == chair)
                gold = g.dwGold;
        }
    return gold;
}

inline std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A --serve process of the real program on a free loopback port, with
// these options after --serve; what it says goes to <scratch>/<name>.out.
// Its games are recorded in <scratch>/<name>-replays unless the options
// say where, never in the home folder.
struct Serve_Process {
    pid_t pid = -1;
    WORD port = 0;
    std::string out;
    Serve_Process(std::vector<std::string> options, const std::string& name, const std::string& scratch)
    {
        if (std::find(options.begin(), options.end(), "--replays") == options.end() &&
            std::find(options.begin(), options.end(), "--no-replays") == options.end()) {
            options.push_back("--replays");
            options.push_back(scratch + "/" + name + "-replays");
        }
        std::mt19937 pick(std::random_device{}());
        for (int tries = 0; tries < 5 && port == 0; ++tries) {
            const WORD p = static_cast<WORD>(std::uniform_int_distribution<int>(20000, 60000)(pick));
            out = scratch + "/" + name + ".out";
            pid = ::fork();
            if (pid == 0) {
                std::freopen(out.c_str(), "w", stdout);
                std::freopen(out.c_str(), "a", stderr);
                const std::string program = std::string(STAGE_DIR) + "/bin/thumpit-hall";
                const std::string serve = "127.0.0.1:" + std::to_string(p);
                std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--serve"),
                                           const_cast<char*>(serve.c_str())};
                for (const std::string& o : options)
                    argv.push_back(const_cast<char*>(o.c_str()));
                argv.push_back(nullptr);
                ::execv(program.c_str(), argv.data());
                ::_exit(127);
            }
            for (int i = 0; i < 100 && port == 0; ++i) {
                ::usleep(50000);
                if (file_text(out).find("game server on") != std::string::npos)
                    port = p;
                int status;
                if (::waitpid(pid, &status, WNOHANG) == pid)
                    break;
            }
        }
    }
    ~Serve_Process()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

} // namespace hall_test
