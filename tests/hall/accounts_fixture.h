// What the accounts tests share: a scratch folder that goes with the test,
// and a plain-socket player that strikes the moles rising for his chair and
// reads the gold he is told.
#pragma once

#include "server_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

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

} // namespace hall_test
