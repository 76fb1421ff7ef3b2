// Table_Recorder: what a table's rules take in and give out, for whoever
// keeps a record of a game. The rules are deterministic: the same state and
// the same inputs in the same order, each with its time, give the same
// messages, so a seed (or a saved state) plus the inputs is the whole game.
#pragma once

#include <cstdint>
#include <string>

#include "GlobalField.h"

namespace hall {

// One call into a table from outside (the server, a bot, a script).
struct Table_Input
{
    enum Kind : std::uint8_t {
        seat = 1,          // chair, text (GBK nickname), now
        leave,             // chair
        message,           // chair, main, sub, text (the payload), now
        tick,              // now (only ticks that had something due)
        raise_mole,        // chair, a (hole), b (kind), now
        drop_mole,         // chair, a (hole)
        change_act,        // a (act), now
        set_rage,          // chair, a
        set_gold,          // chair, a (as unsigned)
        auto_play,         // chair
        system_text,       // chair (-1: everyone), text (GBK)
        set_moles,         // a (0 or 1)
        set_act_period,    // a (ms, as unsigned)
        set_auto_play_ms,  // a (ms, as unsigned)
        seat_with_gold,    // chair, a (gold, as unsigned), text (GBK nickname), now: a player's own gold
        hold,              // chair: dropped, kept for his return
        resume,            // chair, now: back from a drop
        restore_gold,      // chair, a (as unsigned): a round that could not be kept, undone
        last = restore_gold
    };
    Kind kind = tick;
    std::uint64_t now = 0; // the table's milliseconds, for the kinds that take a time
    int chair = -1;
    std::int32_t a = 0;
    std::int32_t b = 0;
    WORD main = 0;
    WORD sub = 0;
    std::string text;

    // Whether this kind carries a time of its own.
    static bool timed(Kind k)
    {
        return k == seat || k == message || k == tick || k == raise_mole || k == change_act;
    }
};

class Table_Recorder
{
public:
    virtual ~Table_Recorder() = default;
    virtual void table_input(const Table_Input& input) = 0;
    // Every message the table sends, in order.
    virtual void table_output(int chair, WORD main, WORD sub, const void* data, WORD size) = 0;
    // The table's whole state (Game_Table::save_state) after an input that
    // began a new act.
    virtual void table_state(const std::string& /*state*/) {}
    // The game is over (the last person left, or the server ends).
    virtual void finish(std::uint64_t /*now*/) {}
    // The record's file name in the server's replay folder (no path), once
    // finished whole; empty when there is none.
    virtual std::string file_name() const { return std::string(); }
};

// A running digest of a table's messages: FNV-1a over chair, command, size
// and bytes of each, so two runs agree only if they sent the same messages
// in the same order.
class Message_Digest
{
public:
    void add(int chair, WORD main, WORD sub, const void* data, WORD size)
    {
        const std::uint8_t head[7] = {std::uint8_t(chair),     std::uint8_t(main), std::uint8_t(main >> 8),
                                      std::uint8_t(sub),       std::uint8_t(sub >> 8),
                                      std::uint8_t(size),      std::uint8_t(size >> 8)};
        mix(head, sizeof head);
        mix(static_cast<const std::uint8_t*>(data), size);
        ++count_;
    }
    std::uint64_t value() const { return hash_; }
    std::uint64_t count() const { return count_; }

private:
    void mix(const std::uint8_t* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001b3ull;
        }
    }
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    std::uint64_t count_ = 0;
};

} // namespace hall
