// Game_Table_State: a table's whole state as bytes and back, so that a
// recorded game can start mid-way (when its first person sat down) and a
// replay can jump. Every field that decides what the table says next is
// here; a field added to the table belongs here too, or replays of it
// drift (the replay tests compare every message and catch that).
#include "server/Game_Table.h"

#include "server/Table_Bytes.h"

namespace hall {

namespace {

// First byte of a saved state. load_state() turns away bytes that start with any other value, so a
// change to the fields or their order needs a new number, or old bytes would be read into the
// wrong fields.
const std::uint8_t state_version = 1;

// No names or tags are written: the order of these calls is the format. read_rules() must take the
// same fields in the same order, each with the matching call (var, svar or u8).
void write_rules(Byte_Writer& w, const Table_Rules& r)
{
    w.var(r.seed);
    w.var(r.auto_play_ms);
    w.var(r.act_period_ms);
    w.u8(r.moles ? 1 : 0);
    w.var(static_cast<std::uint64_t>(r.act_count));
    w.var(r.start_gold);
    w.var(r.mole_stay_ms);
    w.var(r.mole_pace_ms);
    w.var(r.act_end_wait_ms);
    for (int cost : r.hammer_cost)
        w.svar(cost);
    w.svar(r.big_win_factor);
    w.var(r.min_reaction_ms);
    w.var(r.second_hit_ms);
    w.var(r.thunder_charge_ms);
    w.var(r.half_rise_ms);
    w.u8(r.mirror_pause ? 1 : 0);
}

// Fills r even when it ends in false, so the caller hands in a scratch object and drops it on
// failure. The reader is asked once, at the end, whether all the reads went well.
bool read_rules(Byte_Reader& in, Table_Rules& r)
{
    r.seed = static_cast<std::uint32_t>(in.var());
    r.auto_play_ms = static_cast<std::uint32_t>(in.var());
    r.act_period_ms = static_cast<std::uint32_t>(in.var());
    r.moles = in.u8() != 0;
    r.act_count = static_cast<int>(in.var());
    r.start_gold = static_cast<std::uint32_t>(in.var());
    r.mole_stay_ms = static_cast<std::uint32_t>(in.var());
    r.mole_pace_ms = static_cast<std::uint32_t>(in.var());
    r.act_end_wait_ms = static_cast<std::uint32_t>(in.var());
    for (int& cost : r.hammer_cost)
        cost = static_cast<int>(in.svar());
    r.big_win_factor = static_cast<int>(in.svar());
    r.min_reaction_ms = static_cast<std::uint32_t>(in.var());
    r.second_hit_ms = static_cast<std::uint32_t>(in.var());
    r.thunder_charge_ms = static_cast<std::uint32_t>(in.var());
    r.half_rise_ms = static_cast<std::uint32_t>(in.var());
    r.mirror_pause = in.u8() != 0;
    // At least one act is needed because load_state() accepts only an act below act_count: with a
    // count of 4, acts 0 to 3 pass.
    return in.ok() && r.act_count >= 1 && r.act_count <= MAX_ACT;
}

} // namespace

std::string Game_Table::save_state() const
{
    std::string out;
    Byte_Writer w(out);
    w.u8(state_version);
    write_rules(w, rules_);
    for (const Seat& s : seats_) {
        // An empty chair takes this one byte and nothing more; load_state() skips in the same way.
        w.u8(s.occupied ? 1 : 0);
        if (!s.occupied)
            continue;
        w.text(s.nick_gbk);
        w.var(s.gold);
        w.svar(s.rage);
        w.u8(s.level);
        for (const Hole& h : s.holes) {
            // Bit 1 is up and bit 2 is paid, so a thundered mole that has not yet gone down is
            // stored as 3.
            w.u8(static_cast<std::uint8_t>((h.up ? 1 : 0) | (h.paid ? 2 : 0)));
            w.u8(h.kind);
            w.var(h.risen_at);
            w.var(h.visible_at);
            w.var(h.down_at);
            w.var(h.free_at);
        }
        w.var(s.next_mole);
        w.u8(s.waiting_act_end ? 1 : 0);
        w.var(s.act_end_deadline);
        w.var(s.strikes);
        w.var(s.won);
        w.var(s.pause.state);
        w.var(s.rage_full_at);
    }
    w.var(static_cast<std::uint64_t>(act_));
    w.var(static_cast<std::uint64_t>(act_round_));
    w.var(next_act_);
    w.u8(clock_started_ ? 1 : 0);
    w.var(due_at_);
    w.var(last_now_);
    // The generator is kept as its seed and the number of draws made, which is what restore()
    // takes in load_state().
    w.var(rng_.seed());
    w.var(rng_.draws());
    return out;
}

// Everything is read into locals and the members are assigned only after the last check, which is
// how a refusal leaves the table as it was. Nothing is sent, and the output, the recorder and the
// statistics stay those of this table.
bool Game_Table::load_state(const std::string& bytes)
{
    Byte_Reader in(bytes.data(), bytes.size());
    if (in.u8() != state_version)
        return false;
    Table_Rules rules;
    if (!read_rules(in, rules))
        return false;
    // Fresh seats start from their defaults, so a chair stored as empty also clears whatever
    // player this table had there.
    Seat seats[GAME_PLAYER];
    for (Seat& s : seats) {
        s.occupied = in.u8() != 0;
        if (!s.occupied)
            continue;
        s.nick_gbk = in.text(64);
        s.gold = static_cast<std::uint32_t>(in.var());
        s.rage = static_cast<std::int32_t>(in.svar());
        s.level = in.u8();
        for (Hole& h : s.holes) {
            const std::uint8_t flags = in.u8();
            h.up = flags & 1;
            h.paid = flags & 2;
            h.kind = in.u8();
            h.risen_at = in.var();
            h.visible_at = in.var();
            h.down_at = in.var();
            h.free_at = in.var();
            // fail() does not leave the loop; the reads run on and the ok() test further down
            // refuses the state.
            if (h.kind >= MAX_MOLE_KIND)
                in.fail();
        }
        s.next_mole = in.var();
        s.waiting_act_end = in.u8() != 0;
        s.act_end_deadline = in.var();
        s.strikes = in.var();
        s.won = in.var();
        s.pause.state = static_cast<std::uint32_t>(in.var());
        s.rage_full_at = in.var();
        // hammer_cost has MAX_HAMMER_LEVEL entries, so the highest level that can index it is one
        // less.
        if (s.level >= MAX_HAMMER_LEVEL)
            in.fail();
    }
    // These stay 64 bits wide until they are checked: an act of 4294967296 cast to int at once
    // would become 0 and pass. Bytes left over after the last value also refuse the state.
    const std::uint64_t act = in.var();
    const std::uint64_t act_round = in.var();
    const std::uint64_t next_act = in.var();
    const bool clock_started = in.u8() != 0;
    const std::uint64_t due_at = in.var();
    const std::uint64_t last_now = in.var();
    const std::uint64_t seed = in.var();
    const std::uint64_t draws = in.var();
    // More draws than a year of play makes are not a table's.
    if (!in.ok() || !in.at_end() || act >= static_cast<std::uint64_t>(rules.act_count) || act_round > 1u << 30 ||
        seed > 0xFFFFFFFFu || draws > (1ull << 40))
        return false;
    Table_Random rng(0);
    rng.restore(static_cast<std::uint32_t>(seed), draws);
    rules_ = rules;
    for (int c = 0; c < GAME_PLAYER; ++c)
        seats_[c] = seats[c];
    act_ = static_cast<int>(act);
    act_round_ = static_cast<int>(act_round);
    next_act_ = next_act;
    clock_started_ = clock_started;
    due_at_ = due_at;
    last_now_ = last_now;
    rng_ = rng;
    return true;
}

} // namespace hall
