// Game_Table: the rules of one table of four chairs, without any I/O.
//
// Moles rise per chair at a pace that quickens with every act; each chair's
// game hides a new mole for a pause of its own deterministic generator,
// which the table keeps in step per chair, so a mole stays up a fair time
// after it shows and no strike is paid for a mole its player could not yet
// see; kinds 0..5
// pay more the rarer they are and the dearer the hammer; every finished
// strike costs the hammer's price; strikes fill the rage, and a full rage
// pays one thunder strike on every risen mole. The act changes on a timer.
// Everything the table says goes out through Table_Output, addressed to a
// chair; time comes in through tick() so tests can drive it exactly.
#pragma once

#include <cstdint>
#include <string>

#include "CMD_Game.h"
#include "GlobalField.h"
#include "accounts/Account_Store.h"
#include "Mole_Pause.h"
#include "server/Table_Random.h"
#include "server/Table_Recorder.h"

namespace hall {

// Receives every message the table sends, per chair.
class Table_Output
{
public:
    virtual ~Table_Output() = default;
    virtual void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) = 0;
    // A chair's message that the rules refused (a forged or impossible
    // strike, a malformed record); the text says why.
    virtual void table_refused(int /*chair*/, const char* /*why*/) {}
    // A chair's gold moved (a hammer's cost, a payment, a set from outside),
    // for a ledger that keeps it.
    virtual void table_gold(int /*chair*/, std::int64_t /*delta*/, Gold_Kind /*kind*/) {}
};

struct Table_Rules
{
    std::uint32_t seed = 1;
    std::uint32_t auto_play_ms = 120000;  // granted with 106 and in the scene
    std::uint32_t act_period_ms = 120000; // 0: the act never changes by itself
    bool moles = true;                    // moles rise by themselves
    int act_count = 4;                    // acts the scenery has (0 .. act_count-1)
    std::uint32_t start_gold = 10000;
    std::uint32_t mole_stay_ms = 2800;    // a mole left alone goes down this long after it shows
    std::uint32_t mole_pace_ms = 1300;    // mean time between moles of a chair in act round 0
    std::uint32_t act_end_wait_ms = 15000; // longest wait for a chair's 202
    int hammer_cost[MAX_HAMMER_LEVEL] = {1, 2, 5, 10, 20, 50};
    // A reward of this many times the hammer cost is announced to the table.
    int big_win_factor = 15;
    // No person strikes sooner than this after the rise: a quicker strike
    // record is a forgery (or a bot) and is not paid. A mole of two hits
    // (kinds 3..5) needs one more swing on top.
    std::uint32_t min_reaction_ms = 150;
    std::uint32_t second_hit_ms = 100;
    // A game shows a full rage for this long (the thunder charges) before
    // it lets the player strike with the thunder, and its thunder takes only
    // moles that have risen half-way out of their holes.
    std::uint32_t thunder_charge_ms = 3000;
    std::uint32_t half_rise_ms = 165;
    // Whether the table keeps each chair's pause generator in step with
    // its game (a table whose moles show at once, as rules tests want it,
    // turns it off).
    bool mirror_pause = true;
};

// Error codes the table answers with (message 104).
constexpr int32_t TABLE_ERROR_NO_GOLD = GAME_ERROR_HAMMER; // -5
constexpr int32_t TABLE_ERROR_NO_RAGE = -6;                 // thunder without a full rage
constexpr int32_t TABLE_ERROR_GONE = GAME_ERROR_SILENT;     // the mole was already gone

class Game_Table
{
public:
    struct Hole
    {
        bool up = false;
        bool paid = false;           // thundered: paid for, goes down shortly
        std::uint8_t kind = 0;
        std::uint64_t risen_at = 0;  // when the mole was sent up
        std::uint64_t visible_at = 0; // when its game shows it (after its pause)
        std::uint64_t down_at = 0;   // when a risen mole goes down by itself
        std::uint64_t free_at = 0;   // a struck hole rests until then
    };

    struct Seat
    {
        bool occupied = false;
        std::string nick_gbk;
        std::uint32_t gold = 0;
        std::int32_t rage = 0;
        std::uint8_t level = 0;
        Hole holes[MAX_HOLE];
        std::uint64_t next_mole = 0;
        bool waiting_act_end = false;
        bool held = false; // dropped, waiting for his hall to come back
        std::uint64_t act_end_deadline = 0;
        std::uint64_t strikes = 0;
        std::uint64_t won = 0;
        // The chair's game's pause generator: at 0 when the game starts, one
        // draw per mole sent to this chair.
        Mole_Pause pause;
        std::uint64_t rage_full_at = 0; // when the chair was told its rage is full
    };

    struct Stats
    {
        std::uint64_t moles_up = 0;
        std::uint64_t strikes = 0;
        std::uint64_t thunders = 0;
        std::uint64_t refused = 0;   // malformed or unknown messages
        std::uint64_t malformed = 0; // known records of the wrong shape
        std::uint64_t errors = 0;    // 104 answers
        std::uint64_t unpaid = 0;    // strikes refused by the rules (no mole, too quick, no rage)
    };

    Game_Table(const Table_Rules& rules, Table_Output& output);

    const Table_Rules& rules() const { return rules_; }
    void set_moles(bool on);
    void set_act_period(std::uint32_t ms);
    void set_auto_play_ms(std::uint32_t ms);

    // Who hears every input and message of this table (null: nobody). A
    // recorder set mid-game starts from save_state().
    void set_recorder(Table_Recorder* recorder) { recorder_ = recorder; }
    Table_Recorder* recorder() const { return recorder_; }
    // The whole state of the table, rules and random engine included: a
    // table given it by load_state() goes on exactly as this one would.
    // load_state() is false (and the table unchanged) for bytes that are
    // not such a state.
    std::string save_state() const;
    bool load_state(const std::string& bytes);

    // Seats a player (human or bot): sends that chair the option, the game
    // scene and the auto-play duration, and everyone the newcomer's gold and
    // hammer. False for a bad or taken chair.
    bool seat(int chair, const std::string& nick_gbk, std::uint64_t now);
    // The same for a player who brings his own gold.
    bool seat(int chair, const std::string& nick_gbk, std::uint64_t now, std::uint32_t gold);
    void leave(int chair);
    // What a newcomer at the chair is told of the table as it stands (the
    // option, the scene, every seat's hammer), said to out alone: a
    // watcher's starting picture, which neither the chairs nor the
    // recorder hear.
    void picture(int chair, Table_Output& out) const;
    // A player who dropped keeps his chair, gold, rage and hammer while he
    // is held; no mole rises for him. resume() greets his game again.
    void hold(int chair);
    void resume(int chair, std::uint64_t now);
    bool occupied(int chair) const;
    const Seat& seat_at(int chair) const { return seats_[chair]; }

    // One message from a chair's client (main 100 or 101). False when it was
    // refused as malformed.
    bool on_message(int chair, WORD main, WORD sub, const void* data, WORD size, std::uint64_t now);

    // Advances the clock: moles rise and fall, the act changes. Before the
    // earliest time anything is due it returns at once, so that a server of
    // many tables pays per round only for the tables with something to do.
    void tick(std::uint64_t now);

    // Direct moves for scripted play and tests; each sends what the table
    // would send had it happened by itself.
    bool raise_mole(int chair, int hole, int kind, std::uint64_t now);
    bool drop_mole(int chair, int hole);
    void change_act(int act, std::uint64_t now);
    void set_rage(int chair, std::int32_t rage);
    void set_gold(int chair, std::uint32_t gold);
    // Puts a chair's gold back without a ledger move (a round that could
    // not be kept), telling the table.
    void restore_gold(int chair, std::uint32_t gold);
    void send_auto_play(int chair);
    // A text of the server's own (chair < 0: everyone). It is framed as the
    // server's: no player's name or text can pose as one.
    void send_system_message(int chair, const std::string& text_gbk);

    int act() const { return act_; }
    const Stats& stats() const { return stats_; }

    // The reward of one mole (before the lucky doubling).
    std::int32_t reward(int kind, int level) const;

private:
    void send(int chair, WORD main, WORD sub, const void* data, std::size_t size);
    void broadcast(WORD main, WORD sub, const void* data, std::size_t size);
    template <class T> void send_record(int chair, WORD sub, const T& rec);
    template <class T> void broadcast_record(WORD sub, const T& rec);
    void send_gold_rage(int chair);
    void greet(int chair);
    // The scene record of the table as it stands.
    CMD_S_GameScene scene_now() const;
    void send_error(int chair, std::int32_t code);
    void refuse_strike(int chair, std::int32_t code, const char* why);
    void strike(int chair, const CMD_C_Strike& rec, std::uint64_t now);
    void thunder(int chair, const CMD_C_Strike& rec, std::uint64_t now);
    void announce_big_win(int chair, std::int64_t gold);
    void schedule_next_mole(Seat& seat, std::uint64_t now);
    std::uint32_t pace_ms() const;
    int pick_kind();
    // The earliest time tick() has something to do, as the table stands.
    std::uint64_t next_due() const;

    Table_Rules rules_;
    Table_Output& output_;
    Seat seats_[GAME_PLAYER];
    int act_ = 0;
    int act_round_ = 0; // acts played so far; the pace rises with it
    std::uint64_t next_act_ = 0;
    bool clock_started_ = false;
    // tick() does nothing before this; 0 (ask again) after every change
    // to the seats, the holes or the rules.
    std::uint64_t due_at_ = 0;
    Table_Random rng_;
    Stats stats_;
    std::uint64_t last_now_ = 0; // the latest time the table was given
    Table_Recorder* recorder_ = nullptr;
    // Calls from outside are recorded; the table's calls to itself (a tick
    // raising a mole) are not, since a re-run makes them again.
    int input_depth_ = 0;
    class Input_Scope;
};

} // namespace hall
