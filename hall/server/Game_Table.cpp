// Game_Table: the rules of one table of four chairs, without any I/O.
#include "server/Game_Table.h"

#include "wire/Hall_Records.h"

#include "CMD_Game_Codec.h"
#include "wire/Hall_Text.h"
#include "wire/Text_Clean.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hall {

namespace {

// Rarer kinds pay more: weights of kinds 0..5 and their reward factors.
const int kind_weight[MAX_MOLE_KIND] = {30, 25, 18, 12, 9, 6};
// A kind pays its factor times the price of the hammer. The weights add up to 100, so a mole is
// worth on average 4.44 times the hammer's cost (30*2 + 25*3 + 18*4 + 12*6 + 9*9 + 6*14 = 444)
// before lucky strikes.
const int kind_factor[MAX_MOLE_KIND] = {2, 3, 4, 6, 9, 14};

// A finished mole adds this much rage, more for the stronger kinds.
int rage_gain(int kind) { return 4 + 2 * kind; }

// A struck hole stays empty a little, so its knock-out can finish on screen.
const std::uint32_t struck_rest_ms = 900;

// Thundered moles keep moving on the client until the server takes them
// down; this leaves the thunder effect time to play over them.
const std::uint32_t thunder_drop_ms = 700;

// Game status in the option record: a round is running.
const BYTE status_playing = 100;

// Gold never passes what its 32-bit field holds, nor goes below 0.
std::uint32_t add_gold(std::uint32_t gold, std::int64_t change)
{
    // Added in 64 bits, so neither end can wrap before the clamp: 5 gold with a change of -10
    // gives 0.
    const std::int64_t sum = static_cast<std::int64_t>(gold) + change;
    return sum < 0 ? 0u : sum > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

} // namespace

// Marks one call from outside: only the outermost is handed to the
// recorder.
class Game_Table::Input_Scope
{
public:
    // The depth before this call tells whether it came from outside. Calls the table makes to
    // itself, such as tick to raise_mole, are not recorded: a re-run of the outer input makes them
    // again, and recording both would play them twice.
    explicit Input_Scope(Game_Table& table)
        : table_(table), outer_(table.input_depth_++ == 0), act_round_(table.act_round_)
    {
    }
    // A new act is where a replay may be jumped to: the table's state goes
    // to the recorder once the input that began it is through.
    ~Input_Scope()
    {
        --table_.input_depth_;
        // A changed act_round_ means change_act ran somewhere within this call. The scope is the
        // first local of its method and so is destroyed last, after the method has finished its
        // changes.
        if (outer_ && table_.recorder_ && table_.act_round_ != act_round_)
            table_.recorder_->table_state(table_.save_state());
    }
    // A copy would lower input_depth_ a second time.
    Input_Scope(const Input_Scope&) = delete;
    Input_Scope& operator=(const Input_Scope&) = delete;

    // Called ahead of a method's checks and changes, so that a refused input is recorded as well
    // and each input stands before the outputs it causes.
    void record(Table_Input::Kind kind, std::uint64_t now, int chair, std::int32_t a = 0, std::int32_t b = 0,
                std::string text = std::string(), WORD main = 0, WORD sub = 0)
    {
        if (!outer_ || !table_.recorder_)
            return;
        Table_Input in;
        in.kind = kind;
        in.now = now;
        in.chair = chair;
        in.a = a;
        in.b = b;
        in.main = main;
        in.sub = sub;
        in.text = std::move(text);
        table_.recorder_->table_input(in);
    }

private:
    Game_Table& table_;
    bool outer_;
    int act_round_;
};

Game_Table::Game_Table(const Table_Rules& rules, Table_Output& output)
    : rules_(rules), output_(output), rng_(rules.seed)
{
    // Keeps act_count at 1 or more, which the modulo in tick needs. Only the table's own rules are
    // changed, as they are by the later set_ calls.
    if (rules_.act_count < 1 || rules_.act_count > MAX_ACT)
        rules_.act_count = 4;
}

// The gross payment: kind 3 with a hammer costing 10 gives 60, and strike takes the 10 off
// separately. A kind or level out of range pays 0.
std::int32_t Game_Table::reward(int kind, int level) const
{
    if (kind < 0 || kind >= MAX_MOLE_KIND || level < 0 || level >= MAX_HAMMER_LEVEL)
        return 0;
    return kind_factor[kind] * rules_.hammer_cost[level];
}

// Messages to an empty or impossible chair are dropped here, which lets broadcast run over all
// chairs. The recorder gets the same bytes as the output, ahead of it. Only picture goes round
// this method.
void Game_Table::send(int chair, WORD main, WORD sub, const void* data, std::size_t size)
{
    if (chair < 0 || chair >= GAME_PLAYER || !seats_[chair].occupied)
        return;
    if (recorder_)
        recorder_->table_output(chair, main, sub, data, static_cast<WORD>(size));
    output_.table_send(chair, main, sub, data, static_cast<WORD>(size));
}

void Game_Table::broadcast(WORD main, WORD sub, const void* data, std::size_t size)
{
    for (int chair = 0; chair < GAME_PLAYER; ++chair)
        send(chair, main, sub, data, size);
}

template <class T>
void Game_Table::send_record(int chair, WORD sub, const T& rec)
{
    const std::vector<std::uint8_t> bytes = game_codec::encode(rec);
    send(chair, MDM_GAME, sub, bytes.data(), bytes.size());
}

// Encodes once and gives every occupied chair the same bytes.
template <class T>
void Game_Table::broadcast_record(WORD sub, const T& rec)
{
    const std::vector<std::uint8_t> bytes = game_codec::encode(rec);
    broadcast(MDM_GAME, sub, bytes.data(), bytes.size());
}

// The range is tested first, so callers may pass any chair number, -1 included.
bool Game_Table::occupied(int chair) const
{
    return chair >= 0 && chair < GAME_PLAYER && seats_[chair].occupied;
}

// Opens no scope of its own; the call below records the seat once.
bool Game_Table::seat(int chair, const std::string& nick_gbk, std::uint64_t now)
{
    return seat(chair, nick_gbk, now, rules_.start_gold);
}

bool Game_Table::seat(int chair, const std::string& nick_gbk, std::uint64_t now, std::uint32_t gold)
{
    Input_Scope scope(*this);
    // The plain kind of record stands for the starting gold of the rules; other amounts are
    // written out. They pass through a signed field, so 3000000000 is kept as -1294967296 and
    // comes back whole when cast to unsigned.
    if (gold == rules_.start_gold)
        scope.record(Table_Input::seat, now, chair, 0, 0, nick_gbk);
    else
        scope.record(Table_Input::seat_with_gold, now, chair, static_cast<std::int32_t>(gold), 0, nick_gbk);
    // 0 means that the next due time is not known, so the following tick works it out afresh. Each
    // method that changes what next_due looks at must do this, or tick would go on waiting for the
    // old time.
    due_at_ = 0;
    if (chair < 0 || chair >= GAME_PLAYER || seats_[chair].occupied)
        return false;
    // The act clock starts with the first player seated, not with the table, and leave does not
    // stop it.
    if (!clock_started_) {
        clock_started_ = true;
        next_act_ = now + rules_.act_period_ms;
    }
    Seat& s = seats_[chair];
    s = Seat();
    s.occupied = true;
    s.nick_gbk = nick_gbk;
    s.gold = gold;
    // The first mole comes after 1500 ms plus a drawn pace: at a pace of 1000 that is 2000 to 3000
    // ms from now.
    schedule_next_mole(s, now + 1500);
    // Must follow the seat's setup: send drops messages to a chair not marked occupied, and the
    // scene reads the new seat's gold and level.
    greet(chair);
    return true;
}

// What a chair's game needs to play: its option, the scene, the auto-play
// time, and everyone its hammer and gold.
CMD_S_GameScene Game_Table::scene_now() const
{
    CMD_S_GameScene scene{};
    scene.cbAct = static_cast<std::uint8_t>(act_);
    scene.dwAutoPlayDuration = rules_.auto_play_ms;
    for (int c = 0; c < GAME_PLAYER; ++c) {
        // Empty chairs carry marks of their own, so that a player with 0 gold or hammer level 0 is
        // not taken for an empty chair.
        scene.cbHammerLevel[c] = seats_[c].occupied ? seats_[c].level : HAMMER_LEVEL_NONE;
        scene.lGold[c] = seats_[c].occupied ? static_cast<std::int64_t>(seats_[c].gold) : SEAT_GOLD_NONE;
    }
    return scene;
}

// Option, scene and auto-play time go to this chair alone; hammer, gold and rage go to all, since
// the others must learn of the player too. The chair must be occupied.
void Game_Table::greet(int chair)
{
    const Seat& s = seats_[chair];
    CMD_GF_Option option{status_playing, 1};
    send(chair, MDM_GF_FRAME, SUB_GF_OPTION, &option, sizeof option);

    const std::vector<std::uint8_t> bytes = game_codec::encode(scene_now());
    send(chair, MDM_GF_FRAME, SUB_GF_SCENE, bytes.data(), bytes.size());
    send_auto_play(chair);

    CMD_S_HammerLevel level{};
    level.wChairID = static_cast<std::uint16_t>(chair);
    level.cbLevel = s.level;
    broadcast_record(SUB_S_HAMMER_LEVEL, level);
    send_gold_rage(chair);
}

// Shows the present state through a given output without touching the table: being const and
// bypassing send, it leaves no trace in the recording and reaches no other player. Gold travels in
// the scene; rage and moles already up are not included.
void Game_Table::picture(int chair, Table_Output& out) const
{
    if (chair < 0 || chair >= GAME_PLAYER || !seats_[chair].occupied)
        return;
    CMD_GF_Option option{status_playing, 1};
    out.table_send(chair, MDM_GF_FRAME, SUB_GF_OPTION, &option, sizeof option);
    const std::vector<std::uint8_t> bytes = game_codec::encode(scene_now());
    out.table_send(chair, MDM_GF_FRAME, SUB_GF_SCENE, bytes.data(), static_cast<WORD>(bytes.size()));
    for (int c = 0; c < GAME_PLAYER; ++c) {
        if (!seats_[c].occupied)
            continue;
        CMD_S_HammerLevel level{};
        level.wChairID = static_cast<std::uint16_t>(c);
        level.cbLevel = seats_[c].level;
        const std::vector<std::uint8_t> lb = game_codec::encode(level);
        out.table_send(chair, MDM_GAME, SUB_S_HAMMER_LEVEL, lb.data(), static_cast<WORD>(lb.size()));
    }
}

// The seat stays occupied and keeps its gold, level and rage, but tick raises no mole for it until
// resume. The call has no time of its own and is recorded with 0.
void Game_Table::hold(int chair)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::hold, 0, chair);
    if (!occupied(chair))
        return;
    Seat& s = seats_[chair];
    s.held = true;
    // Nothing rises or is paid for a player who is not there.
    for (int i = 0; i < MAX_HOLE; ++i)
        if (s.holes[i].up)
            drop_mole(chair, i);
    due_at_ = 0;
}

void Game_Table::resume(int chair, std::uint64_t now)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::resume, now, chair);
    // A chair that is not held is left alone, so a second resume neither delays its next mole nor
    // greets it again.
    if (!occupied(chair) || !seats_[chair].held)
        return;
    Seat& s = seats_[chair];
    s.held = false;
    // The greeting below gives the present act in its scene, so no act end is awaited any more;
    // otherwise the chair would stay without moles until the deadline.
    s.waiting_act_end = false;
    schedule_next_mole(s, now + 1500);
    due_at_ = 0;
    greet(chair);
}

void Game_Table::leave(int chair)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::leave, 0, chair);
    due_at_ = 0;
    if (!occupied(chair))
        return;
    // Wipes gold, moles and the hold at once. No message goes out from here, and the balance is
    // not reported, so an owner who needs it must read it before.
    seats_[chair] = Seat();
}

// Has a scope because it can also be called from outside; within greet it is nested and leaves no
// record.
void Game_Table::send_auto_play(int chair)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::auto_play, 0, chair);
    CMD_S_AutoPlay rec{rules_.auto_play_ms};
    send_record(chair, SUB_S_AUTO_PLAY, rec);
}

// Reads the seat unchecked: callers make sure that the chair is occupied. Everyone at the table is
// told.
void Game_Table::send_gold_rage(int chair)
{
    CMD_S_GoldRage rec{};
    rec.wChairID = static_cast<std::uint16_t>(chair);
    rec.dwGold = seats_[chair].gold;
    rec.nRage = seats_[chair].rage;
    broadcast_record(SUB_S_GOLD_RAGE, rec);
}

void Game_Table::send_error(int chair, std::int32_t code)
{
    ++stats_.errors;
    CMD_S_Error rec{code};
    send_record(chair, SUB_S_ERROR, rec);
}

// True means that the record was understood, not that it was paid: a refused strike also returns
// true. Malformed records leave the switch by break and so count under both malformed and refused.
bool Game_Table::on_message(int chair, WORD main, WORD sub, const void* data, WORD size, std::uint64_t now)
{
    Input_Scope scope(*this);
    // The bytes are kept as they came, before any decoding, so a re-run meets the same refusals.
    // Null data is recorded as an empty text.
    scope.record(Table_Input::message, now, chair, 0, 0,
                 std::string(static_cast<const char*>(data), data ? size : 0), main, sub);
    due_at_ = 0;
    // The latest time seen, which never runs back; set_rage, having no time argument, relies on
    // it.
    last_now_ = std::max(last_now_, now);
    if (!occupied(chair)) {
        ++stats_.refused;
        return false;
    }
    if (main == MDM_GF_FRAME && sub == SUB_GF_INFO)
        return true; // the player allows watchers; there are none here
    if (main != MDM_GAME) {
        ++stats_.refused;
        return false;
    }
    switch (sub) {
    case SUB_C_STRIKE: {
        CMD_C_Strike rec;
        if (game_codec::decode(data, size, rec) != game_codec::Refusal::none) {
            ++stats_.malformed;
            output_.table_refused(chair, "malformed strike record");
            break;
        }
        if (rec.nKind == STRIKE_KIND_THUNDER)
            thunder(chair, rec, now);
        else
            strike(chair, rec, now);
        return true;
    }
    case SUB_C_HAMMER_LEVEL: {
        CMD_C_HammerLevel rec;
        if (game_codec::decode(data, size, rec) != game_codec::Refusal::none) {
            ++stats_.malformed;
            output_.table_refused(chair, "malformed hammer request");
            break;
        }
        // The price is not checked here; strike does that for each blow. The answer goes to all
        // chairs, and the bot on this chair takes its level from it.
        seats_[chair].level = static_cast<std::uint8_t>(rec.nLevel);
        CMD_S_HammerLevel answer{};
        answer.wChairID = static_cast<std::uint16_t>(chair);
        answer.cbLevel = seats_[chair].level;
        broadcast_record(SUB_S_HAMMER_LEVEL, answer);
        return true;
    }
    case SUB_C_ACT_END: {
        CMD_C_ActEnd rec;
        if (game_codec::decode(data, size, rec) != game_codec::Refusal::none) {
            ++stats_.malformed;
            output_.table_refused(chair, "malformed act end");
            break;
        }
        Seat& s = seats_[chair];
        // An act end that nobody awaits is accepted without effect, so repeating it cannot draw a
        // new time for the next mole.
        if (s.waiting_act_end) {
            s.waiting_act_end = false;
            schedule_next_mole(s, now);
        }
        return true;
    }
    default:
        break;
    }
    ++stats_.refused;
    return false;
}

// The client is told quietly (it has knocked the mole out on its own
// screen already); the table counts it and its owner logs it.
void Game_Table::refuse_strike(int chair, std::int32_t code, const char* why)
{
    // send_error counts as well, so one refused strike appears under both unpaid and errors.
    ++stats_.unpaid;
    output_.table_refused(chair, why);
    send_error(chair, code);
}

// Each check that fails returns before gold, rage or the hole is touched, and before a random
// number is drawn.
void Game_Table::strike(int chair, const CMD_C_Strike& rec, std::uint64_t now)
{
    Seat& s = seats_[chair];
    Hole& hole = s.holes[rec.nHoles[0]];
    if (!hole.up || hole.paid) {
        // The mole went down while the strike was on its way, was paid
        // already, or never rose: nothing to pay.
        refuse_strike(chair, TABLE_ERROR_GONE, hole.paid ? "strike on a paid mole" : "strike on an empty hole");
        return;
    }
    // The player's game hides the mole until its pause is over; then kinds
    // 0..2 take one hit, 3..5 two: the finishing strike cannot come sooner
    // than a person sees the mole, reacts and swings that often.
    if (now < hole.visible_at) {
        refuse_strike(chair, TABLE_ERROR_GONE, "strike on a mole its player's game has not shown yet");
        return;
    }
    // For a mole visible at 10000, with min_reaction_ms 150 and second_hit_ms 120, kinds 0 to 2
    // can be paid from 10150 and kinds 3 to 5 from 10270.
    const std::uint64_t earliest =
        hole.visible_at + rules_.min_reaction_ms + (hole.kind >= 3 ? rules_.second_hit_ms : 0);
    if (now < earliest) {
        refuse_strike(chair, TABLE_ERROR_GONE, "strike sooner than a person can react");
        return;
    }
    // The cost must be covered before the win is counted: 50 gold cannot swing a hammer costing
    // 100, whatever the mole would pay.
    const std::uint32_t cost = static_cast<std::uint32_t>(rules_.hammer_cost[s.level]);
    if (s.gold < cost) {
        refuse_strike(chair, TABLE_ERROR_NO_GOLD, "strike with a hammer the player cannot pay");
        return;
    }
    std::int32_t gold = reward(hole.kind, s.level);
    // One strike in 20 on average pays double. The draw comes from the same generator as the
    // moles, so adding, dropping or moving a draw changes everything a recording's re-run does
    // after it.
    if (rng_.below(20) == 0)
        gold *= 2; // a lucky strike now and then
    const std::uint32_t before = s.gold;
    s.gold = add_gold(s.gold, static_cast<std::int64_t>(gold) - static_cast<std::int64_t>(cost));
    output_.table_gold(chair, -static_cast<std::int64_t>(cost), Gold_Kind::hammer_cost);
    // The payment is worked out from the clamped balance, so that both bookings add up to the real
    // change. From 4294967200 gold with cost 10 and win 200, the balance stops at 4294967295; -10
    // and 105 are booked, together the 95 gained.
    output_.table_gold(chair, static_cast<std::int64_t>(s.gold) - before + cost, Gold_Kind::payment);
    const bool was_full = s.rage >= RAGE_FULL;
    s.rage = std::min<std::int32_t>(s.rage + rage_gain(hole.kind), RAGE_FULL);
    // Noted only when the rage becomes full, so later strikes do not start the thunder's charge
    // time again.
    if (s.rage >= RAGE_FULL && !was_full)
        s.rage_full_at = now;
    ++s.strikes;
    ++stats_.strikes;
    // Counts the whole win without taking off the hammer's cost.
    s.won += static_cast<std::uint64_t>(gold);

    CMD_S_StrikeResult result{};
    result.wChairID = static_cast<std::uint16_t>(chair);
    result.nKind = STRIKE_KIND_HAMMER;
    result.cbCount = 1;
    result.Entries[0].nHole = rec.nHoles[0];
    result.Entries[0].nMoleKind = hole.kind;
    result.Entries[0].nGold = gold;
    result.Entries[0].cbHammerLevel = s.level;
    // The hole is empty at once but may not be chosen again until free_at. No mole-gone message
    // follows, since drop_mole is not called for a hole that is already down; the strike result
    // tells the players.
    hole.up = false;
    hole.free_at = now + struck_rest_ms;
    broadcast_record(SUB_S_STRIKE_RESULT, result);
    send_gold_rage(chair);
    // Measured against the cost, so a dear hammer does not announce more easily. With a factor of
    // 20, kind 5 gets there only when doubled, at 28 times the cost.
    if (gold >= rules_.big_win_factor * static_cast<std::int32_t>(cost))
        announce_big_win(chair, gold);
}

// Pays all eligible moles listed in one go. It costs rage instead of gold, and no lucky doubling
// applies.
void Game_Table::thunder(int chair, const CMD_C_Strike& rec, std::uint64_t now)
{
    Seat& s = seats_[chair];
    CMD_S_StrikeResult result{};
    result.wChairID = static_cast<std::uint16_t>(chair);
    result.nKind = STRIKE_KIND_THUNDER;
    // The game charges a full rage before it lets the thunder go; the
    // client waits for a thunder result whatever happens: release it with
    // an empty one, sent to that client alone.
    const char* refused = s.rage < RAGE_FULL                                    ? "thunder without a full rage"
                          : now < s.rage_full_at + rules_.thunder_charge_ms ? "thunder before its charge"
                                                                                : nullptr;
    if (refused) {
        // The rage is kept, so the thunder can be tried again. The result sent after this still
        // has no entries.
        refuse_strike(chair, TABLE_ERROR_NO_RAGE, refused);
        send_record(chair, SUB_S_STRIKE_RESULT, result);
        return;
    }
    std::int64_t sum = 0;
    bool seen[MAX_HOLE] = {};
    int unseen = 0;
    for (int i = 0; i < rec.cbCount; ++i) {
        const int index = rec.nHoles[i];
        Hole& hole = s.holes[index];
        // A hole listed twice is paid once, which also keeps the entries within MAX_HOLE. Unfit
        // holes are passed over without spoiling the rest.
        if (seen[index] || !hole.up || hole.paid)
            continue;
        // The thunder takes only moles that are half-way out on the
        // player's screen.
        if (now < hole.visible_at + rules_.half_rise_ms) {
            ++unseen;
            continue;
        }
        seen[index] = true;
        tagStrikeEntry& e = result.Entries[result.cbCount++];
        e.nHole = index;
        e.nMoleKind = hole.kind;
        e.nGold = reward(hole.kind, s.level);
        e.cbHammerLevel = s.level;
        sum += e.nGold;
        // The mole stays up until tick drops it, so paid is what stops a hammer or a second
        // thunder from being paid for it meanwhile. At now 50000 it goes down from 50700 and its
        // hole is free from 51600.
        hole.paid = true;
        hole.down_at = now + thunder_drop_ms;
        hole.free_at = now + thunder_drop_ms + struck_rest_ms;
    }
    // Counted and reported once for the whole thunder, however many moles were too early.
    if (unseen > 0) {
        ++stats_.unpaid;
        output_.table_refused(chair, "thunder on moles its player's game has not shown yet");
    }
    const std::uint32_t before = s.gold;
    s.gold = add_gold(s.gold, sum);
    // Books what the balance really rose by, which is less than sum when the gold reaches its
    // limit.
    output_.table_gold(chair, static_cast<std::int64_t>(s.gold) - before, Gold_Kind::payment);
    // Spent even when no mole was paid.
    s.rage = 0;
    s.won += static_cast<std::uint64_t>(sum);
    ++stats_.thunders;
    broadcast_record(SUB_S_STRIKE_RESULT, result);
    send_gold_rage(chair);
    // The sum of all moles counts: kinds 5, 4 and 3 together make 14 + 9 + 6 = 29 times the cost.
    if (sum >= rules_.big_win_factor * rules_.hammer_cost[s.level])
        announce_big_win(chair, sum);
}

// The name is quoted in corner brackets, which no name can hold (the
// server cleans names as they come), so a name cannot end the quote early.
void Game_Table::announce_big_win(int chair, std::int64_t gold)
{
    char text[200];
    // The seat keeps its name in GBK while this text is UTF-8, so the name is converted before it
    // is put in and the whole line converted back for sending.
    std::snprintf(text, sizeof text, "恭喜「%s」一锤赢得 %lld 金币！",
                  clean_text_utf8(gbk_to_utf8(seats_[chair].nick_gbk)).c_str(), static_cast<long long>(gold));
    send_system_message(-1, utf8_to_gbk(text));
}

// A negative chair means everyone. The text is recorded before the mark is added, so a re-run adds
// it once; a big win's text is nested in its strike and not recorded at all.
void Game_Table::send_system_message(int chair, const std::string& text_gbk)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::system_text, 0, chair, 0, 0, text_gbk);
    // Every text of the server opens with its mark, on one line.
    const std::string framed =
        utf8_to_gbk(std::string(server_text_mark) + clean_text_utf8(gbk_to_utf8(text_gbk)));
    const std::vector<std::uint8_t> bytes = build_system_text(framed);
    if (chair < 0)
        broadcast(MDM_GF_FRAME, SUB_GF_MESSAGE, bytes.data(), bytes.size());
    else
        send(chair, MDM_GF_FRAME, SUB_GF_MESSAGE, bytes.data(), bytes.size());
}

// With mole_pace_ms 2000 the pace is 2000 in round 0, 1000 in round 4 and 330 from round 21 on. It
// follows act_round_, which keeps growing when the acts start over.
std::uint32_t Game_Table::pace_ms() const
{
    // A quarter faster with every act played, never below a third of a second.
    const double pace = rules_.mole_pace_ms / (1.0 + 0.25 * act_round_);
    return std::max<std::uint32_t>(330, static_cast<std::uint32_t>(pace));
}

// Draws between half and one and a half times the pace, so a pace of 1000 gives 500 to 1500 ms and
// moles do not come in a steady beat.
void Game_Table::schedule_next_mole(Seat& seat, std::uint64_t now)
{
    const std::uint32_t pace = pace_ms();
    seat.next_mole = now + rng_.between(pace / 2, pace + pace / 2);
}

// Walks through the weights, taking off each one passed: a draw of 60 becomes 30 after kind 0 and
// 5 after kind 1, which is below 18, so kind 2 is picked.
int Game_Table::pick_kind()
{
    int total = 0;
    for (int w : kind_weight)
        total += w;
    int r = rng_.below(total);
    for (int kind = 0; kind < MAX_MOLE_KIND; ++kind) {
        if (r < kind_weight[kind])
            return kind;
        r -= kind_weight[kind];
    }
    return 0;
}

bool Game_Table::raise_mole(int chair, int hole, int kind, std::uint64_t now)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::raise_mole, now, chair, hole, kind);
    due_at_ = 0;
    // Tested before the pause is drawn: a refused call sends no mole, and drawing for it would put
    // the table's pauses out of step with the player's game.
    if (!occupied(chair) || hole < 0 || hole >= MAX_HOLE || kind < 0 || kind >= MAX_MOLE_KIND)
        return false;
    last_now_ = std::max(last_now_, now);
    Seat& s = seats_[chair];
    Hole& h = s.holes[hole];
    h.up = true;
    h.paid = false;
    h.kind = static_cast<std::uint8_t>(kind);
    h.risen_at = now;
    // The game draws this mole's pause now, as it raises it.
    h.visible_at = now + (rules_.mirror_pause ? s.pause.next_ms() : 0);
    // The stay counts from when the mole shows, so a long pause does not shorten it: raised at
    // 10000 with a pause of 700 and a stay of 2000, it goes down at 12700.
    h.down_at = h.visible_at + rules_.mole_stay_ms;
    ++stats_.moles_up;
    CMD_S_MoleUp rec{};
    rec.wChairID = static_cast<std::uint16_t>(chair);
    rec.nHole = hole;
    rec.dwMoleKind = static_cast<std::uint32_t>(kind);
    // Only the chair's own player hears of its moles; hammer, gold and strike results go to all.
    send_record(chair, SUB_S_MOLE_UP, rec);
    return true;
}

bool Game_Table::drop_mole(int chair, int hole)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::drop_mole, 0, chair, hole);
    due_at_ = 0;
    if (!occupied(chair) || hole < 0 || hole >= MAX_HOLE)
        return false;
    // free_at is left as it is: after a thunder it still holds the hole back, while a mole that
    // simply ran out frees its hole at once.
    seats_[chair].holes[hole].up = false;
    seats_[chair].holes[hole].paid = false;
    CMD_S_MoleGone rec{};
    rec.wChairID = static_cast<std::uint16_t>(chair);
    rec.nHole = hole;
    send_record(chair, SUB_S_MOLE_GONE, rec);
    return true;
}

void Game_Table::change_act(int act, std::uint64_t now)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::change_act, now, -1, act);
    due_at_ = 0;
    // An act out of range becomes act 0. The recording keeps the number as asked, and a re-run
    // comes to the same act.
    if (act < 0 || act >= rules_.act_count)
        act = 0;
    act_ = act;
    // Counts changes and never wraps with the act number: it sets the pace and tells Input_Scope
    // that a state is to be saved, even when the same act starts again.
    ++act_round_;
    // Counted from now, so an act begun by hand also gets its full period.
    next_act_ = now + rules_.act_period_ms;
    for (Seat& s : seats_) {
        if (!s.occupied)
            continue;
        // No mole-gone messages are sent for these; the act change itself tells the player's side
        // to clear its holes, as the bot does. Gold, rage and hammer carry over.
        for (Hole& h : s.holes)
            h = Hole();
        // No moles until the chair's transition has played.
        s.waiting_act_end = true;
        // Lets tick go on without the player's act end, so a game that never answers does not stay
        // without moles for the whole act.
        s.act_end_deadline = now + rules_.act_end_wait_ms;
    }
    CMD_S_ActChange rec{};
    rec.cbAct = static_cast<std::uint8_t>(act_);
    broadcast_record(SUB_S_ACT_CHANGE, rec);
}

void Game_Table::set_rage(int chair, std::int32_t rage)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::set_rage, 0, chair, rage);
    if (!occupied(chair))
        return;
    Seat& s = seats_[chair];
    // Without a time argument, the charge counts from the last time the table saw. A seat that was
    // already full keeps its earlier moment.
    if (rage >= RAGE_FULL && s.rage < RAGE_FULL)
        s.rage_full_at = last_now_;
    s.rage = rage;
    send_gold_rage(chair);
}

void Game_Table::set_gold(int chair, std::uint32_t gold)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::set_gold, 0, chair, static_cast<std::int32_t>(gold));
    if (!occupied(chair))
        return;
    // Booked before the balance is replaced, since the difference needs the old one: going from
    // 500 to 200 books -300.
    output_.table_gold(chair, static_cast<std::int64_t>(gold) - seats_[chair].gold, Gold_Kind::correction);
    seats_[chair].gold = gold;
    send_gold_rage(chair);
}

// Unlike set_gold it books nothing through table_gold, so the owner's accounts do not see a
// change; the players are told the balance all the same.
void Game_Table::restore_gold(int chair, std::uint32_t gold)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::restore_gold, 0, chair, static_cast<std::int32_t>(gold));
    if (!occupied(chair))
        return;
    seats_[chair].gold = gold;
    send_gold_rage(chair);
}

void Game_Table::set_moles(bool on)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::set_moles, 0, -1, on ? 1 : 0);
    // Moles already up still run out or can be struck. next_mole is kept, so once switched on
    // again a time that has passed raises a mole at the next tick.
    rules_.moles = on;
    due_at_ = 0;
}

void Game_Table::set_act_period(std::uint32_t ms)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::set_act_period, 0, -1, static_cast<std::int32_t>(ms));
    // The running act keeps the end it was given; the new period counts from the next change. 0
    // stops the changes by time.
    rules_.act_period_ms = ms;
    due_at_ = 0;
}

void Game_Table::set_auto_play_ms(std::uint32_t ms)
{
    Input_Scope scope(*this);
    scope.record(Table_Input::set_auto_play_ms, 0, -1, static_cast<std::int32_t>(ms));
    // Sends nothing itself: the value goes out with the next scene or send_auto_play. No due time
    // depends on it, so due_at_ can stay.
    rules_.auto_play_ms = ms;
}

// Must name a time for everything tick acts on, under the same conditions; an event left out here
// would wait until something else falls due. With nothing to wait for, the result is the largest
// value and tick stays idle.
std::uint64_t Game_Table::next_due() const
{
    std::uint64_t due = UINT64_MAX;
    if (rules_.act_period_ms > 0 && clock_started_)
        due = std::min(due, next_act_);
    for (const Seat& s : seats_) {
        if (!s.occupied)
            continue;
        for (const Hole& h : s.holes)
            if (h.up)
                due = std::min(due, h.down_at);
        // A chair in its transition waits only for the deadline, as tick passes over its next_mole
        // until then.
        if (s.waiting_act_end)
            due = std::min(due, s.act_end_deadline);
        else if (rules_.moles && !s.held)
            due = std::min(due, s.next_mole);
    }
    return due;
}

void Game_Table::tick(std::uint64_t now)
{
    // A tick before anything is due changes nothing: it is neither worked
    // through nor recorded (nor does it move the table's time, so that a
    // re-run, which sees only the recorded ticks, keeps the same time).
    if (due_at_ == 0)
        due_at_ = next_due();
    if (now < due_at_)
        return;
    Input_Scope scope(*this);
    scope.record(Table_Input::tick, now, -1);
    last_now_ = std::max(last_now_, now);
    // Done before the chairs, so their holes are cleared and no mole rises in the tick that
    // changes the act. After a long gap only one change is made, since the next is counted from
    // now. With four acts, act 3 is followed by act 0.
    if (rules_.act_period_ms > 0 && clock_started_ && now >= next_act_)
        change_act((act_ + 1) % rules_.act_count, now);
    for (int chair = 0; chair < GAME_PLAYER; ++chair) {
        Seat& s = seats_[chair];
        if (!s.occupied)
            continue;
        for (int i = 0; i < MAX_HOLE; ++i)
            if (s.holes[i].up && now >= s.holes[i].down_at)
                drop_mole(chair, i);
        if (s.waiting_act_end) {
            if (now < s.act_end_deadline)
                continue;
            // The deadline has passed without an act end. The new time lies at least half a pace
            // ahead, so no mole rises for this chair in the same tick.
            s.waiting_act_end = false;
            schedule_next_mole(s, now);
        }
        if (!rules_.moles || s.held || now < s.next_mole)
            continue;
        // Set before looking for a free hole: with all holes taken, a next_mole left in the past
        // would make every following tick due.
        schedule_next_mole(s, now);
        int free_holes[MAX_HOLE];
        int count = 0;
        for (int i = 0; i < MAX_HOLE; ++i)
            if (!s.holes[i].up && now >= s.holes[i].free_at)
                free_holes[count++] = i;
        if (count == 0)
            continue;
        // Drawn in a statement of its own before pick_kind, which fixes the order of the draws for
        // a re-run.
        const int hole = free_holes[rng_.below(count)];
        raise_mole(chair, hole, pick_kind(), now);
    }
    // The calls above may have set due_at_ back to 0; worked out here once all chairs are done, it
    // also stands in a state saved when the scope ends.
    due_at_ = next_due();
}

} // namespace hall
