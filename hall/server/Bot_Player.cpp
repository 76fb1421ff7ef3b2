// Bot_Player: a computer player on one chair.
#include "server/Bot_Player.h"

#include "CMD_Game_Codec.h"
#include "server/Game_Table.h"

namespace hall {

namespace {

const std::uint32_t reaction_min_ms = 450;
const std::uint32_t reaction_max_ms = 1700;
// A draw of 0 to 24 out of 100 leaves the mole alone, 25 to 99 plans a strike.
const int miss_percent = 25;
const std::uint32_t thunder_wait_ms = 3400; // the client's charge time and a little
const std::uint32_t half_rise_ms = 200;      // a thunder takes moles half-way out
const std::uint32_t transition_ms = 2500;

} // namespace

Bot_Player::Bot_Player(int chair, std::uint32_t seed) : chair_(chair), rng_(seed) {}

void Bot_Player::receive(WORD main, WORD sub, const void* data, WORD size, std::uint64_t now)
{
    if (main != MDM_GAME)
        return;
    switch (sub) {
    case SUB_S_MOLE_UP: {
        CMD_S_MoleUp rec;
        if (game_codec::decode(data, size, rec) != game_codec::Refusal::none || rec.wChairID != chair_)
            return;
        Hole& h = holes_[rec.nHole];
        h.up = true;
        // One pause is drawn for each mole, a missed one too, because the table draws one in
        // raise_mole for each mole of this chair. Skipping a draw would put all later pauses out
        // of step.
        h.shows_at = now + pause_.next_ms();
        h.strike_at = 0;
        if (rng_.below(100) >= miss_percent)
            h.strike_at = h.shows_at + rng_.between(reaction_min_ms, reaction_max_ms);
        break;
    }
    case SUB_S_MOLE_GONE: {
        CMD_S_MoleGone rec;
        if (game_codec::decode(data, size, rec) == game_codec::Refusal::none && rec.wChairID == chair_)
            holes_[rec.nHole] = Hole();
        break;
    }
    case SUB_S_ACT_CHANGE:
        for (Hole& h : holes_)
            h = Hole();
        act_end_at_ = now + transition_ms;
        break;
    case SUB_S_GOLD_RAGE: {
        CMD_S_GoldRage rec;
        if (game_codec::decode(data, size, rec) != game_codec::Refusal::none || rec.wChairID != chair_)
            return;
        gold_ = rec.dwGold;
        // Only the step from below full to full sets the time, so further full reports do not push
        // it back: full at 10000 means thunder from 13400.
        if (rec.nRage >= RAGE_FULL && rage_ < RAGE_FULL)
            thunder_at_ = now + thunder_wait_ms;
        rage_ = rec.nRage;
        break;
    }
    case SUB_S_HAMMER_LEVEL: {
        CMD_S_HammerLevel rec;
        if (game_codec::decode(data, size, rec) == game_codec::Refusal::none && rec.wChairID == chair_)
            level_ = rec.cbLevel;
        break;
    }
    default:
        break;
    }
}

void Bot_Player::tick(Game_Table& table, std::uint64_t now)
{
    if (!active_ || !table.occupied(chair_))
        return;
    // Ends the wait that the table's change_act began for this chair; the table raises no mole
    // here until then or until its own deadline.
    if (act_end_at_ && now >= act_end_at_) {
        act_end_at_ = 0;
        CMD_C_ActEnd rec{};
        const auto bytes = game_codec::encode(rec);
        table.on_message(chair_, MDM_GAME, SUB_C_ACT_END, bytes.data(), static_cast<WORD>(bytes.size()), now);
    }
    if (thunder_at_ && now >= thunder_at_) {
        thunder_at_ = 0;
        CMD_C_Strike rec{};
        rec.nKind = STRIKE_KIND_THUNDER;
        // Takes moles that have been showing for at least 200 ms, planned misses among them;
        // younger ones would go unpaid.
        for (int i = 0; i < MAX_HOLE; ++i)
            if (holes_[i].up && now >= holes_[i].shows_at + half_rise_ms)
                rec.nHoles[rec.cbCount++] = i;
        for (Hole& h : holes_)
            h = Hole();
        const auto bytes = game_codec::encode(rec);
        table.on_message(chair_, MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size()), now);
        // The thunder cleared all holes, so no hammer strike is left for this tick.
        return;
    }
    for (int i = 0; i < MAX_HOLE; ++i) {
        Hole& h = holes_[i];
        if (!h.up || !h.strike_at || now < h.strike_at)
            continue;
        // Forgotten before the strike goes out, so one mole is struck once.
        h = Hole();
        CMD_C_Strike rec{};
        rec.nKind = STRIKE_KIND_HAMMER;
        rec.cbCount = 1;
        rec.nHoles[0] = i;
        const auto bytes = game_codec::encode(rec);
        table.on_message(chair_, MDM_GAME, SUB_C_STRIKE, bytes.data(), static_cast<WORD>(bytes.size()), now);
    }
    // The time starts at 0, so the first active tick already draws a level. Below 2000 gold the
    // draw still happens but level 0 is asked for.
    if (now >= next_level_change_) {
        // A richer bot swings a dearer hammer.
        next_level_change_ = now + rng_.between(20000, 45000);
        int level = rng_.below(4);
        if (gold_ < 2000)
            level = 0;
        // level_ follows the table's answer in receive, not the request, so a request without an
        // answer is not taken as done.
        if (level != level_) {
            CMD_C_HammerLevel rec{level};
            const auto bytes = game_codec::encode(rec);
            table.on_message(chair_, MDM_GAME, SUB_C_HAMMER_LEVEL, bytes.data(), static_cast<WORD>(bytes.size()), now);
        }
    }
}

} // namespace hall
