// A table whose every message is recorded per chair.
#pragma once

#include "CMD_Game_Codec.h"
#include "server/Game_Table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace hall_test {

struct Sent
{
    int chair;
    WORD main;
    WORD sub;
    std::vector<std::uint8_t> bytes;
};

struct Recording_Output : hall::Table_Output
{
    std::vector<Sent> sent;
    void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override
    {
        const auto* b = static_cast<const std::uint8_t*>(data);
        sent.push_back({chair, main, sub, std::vector<std::uint8_t>(b, b + size)});
    }
    std::vector<Sent> to(int chair, WORD sub, WORD main = MDM_GAME) const
    {
        std::vector<Sent> out;
        for (const Sent& s : sent)
            if (s.chair == chair && s.sub == sub && s.main == main)
                out.push_back(s);
        return out;
    }
    template <class T>
    T last(int chair, WORD sub) const
    {
        const auto all = to(chair, sub);
        T rec{};
        EXPECT_FALSE(all.empty()) << "no " << sub << " for chair " << chair;
        if (!all.empty()) {
            EXPECT_EQ(game_codec::decode(all.back().bytes.data(), all.back().bytes.size(), rec),
                      game_codec::Refusal::none);
        }
        return rec;
    }
};

template <class T>
bool play(hall::Game_Table& table, int chair, WORD sub, const T& rec, std::uint64_t now)
{
    const auto bytes = game_codec::encode(rec);
    return table.on_message(chair, MDM_GAME, sub, bytes.data(), static_cast<WORD>(bytes.size()), now);
}

inline CMD_C_Strike strike_at(int hole)
{
    CMD_C_Strike s{};
    s.nKind = STRIKE_KIND_HAMMER;
    s.cbCount = 1;
    s.nHoles[0] = hole;
    return s;
}

inline hall::Table_Rules quiet_rules()
{
    hall::Table_Rules r;
    r.seed = 42;
    r.moles = false;
    r.act_period_ms = 0;
    // Strikes come at whatever time a test says; the reaction checks have
    // tests of their own.
    r.min_reaction_ms = 0;
    r.second_hit_ms = 0;
    r.thunder_charge_ms = 0;
    r.half_rise_ms = 0;
    // Moles show the moment they rise; what the game hides and for how
    // long has tests of its own.
    r.mirror_pause = false;
    return r;
}

} // namespace hall_test
