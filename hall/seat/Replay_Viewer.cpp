// Replay_Viewer: the recorded table re-run and shown in the game window.
#include "seat/Replay_Viewer.h"

#include "CMD_Game_Codec.h"
#include "Platform/KiveMessageWindow.h"
#include "wire/Hall_Records.h"
#include "wire/Hall_Text.h"

#include <cstdio>
#include <cstring>

namespace hall {

namespace {

// The game's status while a table plays (the game accepts its scene then).
constexpr BYTE status_playing = 100;
// A user status below sitting: the user left the table.
constexpr BYTE status_left = 0;

} // namespace

// Gives each event a time that never falls, which lets run_once stop at the first event still
// ahead. With a start of 4000, inputs timed 5000, 0 and 5200 get 5000, 5000 and 5200.
Replay_Viewer::Replay_Viewer(const Replay& replay, int chair) : replay_(replay), chair_(chair), link_(*this, log_)
{
    // Inputs without a time of their own (a leave, a dropped mole) happen
    // at the time of the one before.
    std::uint64_t at = replay_.start_now;
    event_now_.reserve(replay_.events.size());
    for (const Replay_Event& e : replay_.events) {
        if (e.kind == Replay_Event::input && e.in.now > at)
            at = e.in.now;
        else if (e.kind == Replay_Event::checkpoint && e.check.now > at)
            at = e.check.now;
        else if (e.kind == Replay_Event::act_state)
            ++act_count_;
        event_now_.push_back(at);
    }
    now_ = replay_.start_now;
}

Replay_Viewer::~Replay_Viewer() { close(); }

// The chair is checked before anything uses it as an index, and the table is loaded before the
// link is opened, so a bad chair or damaged state fails without creating a block or window.
bool Replay_Viewer::start(const std::string& token, std::string& error)
{
    if (chair_ < 0 || chair_ >= GAME_PLAYER) {
        error = "there is no chair " + std::to_string(chair_) + " (0 to " + std::to_string(GAME_PLAYER - 1) + ")";
        return false;
    }
    table_ = std::make_unique<Game_Table>(Table_Rules(), *this);
    if (!table_->load_state(replay_.state)) {
        error = "the recorded table state is damaged";
        return false;
    }
    // Until the game says hello, occupied_ follows the table. From the greeting on it records
    // which players the game has been told of.
    for (int c = 0; c < GAME_PLAYER; ++c)
        occupied_[c] = table_->occupied(c);
    if (!link_.open(token, static_cast<WORD>(0x5250))) {
        error = "cannot create the shared block or the hall window for token " + token;
        return false;
    }
    return true;
}

void Replay_Viewer::close() { link_.close(); }

bool Replay_Viewer::request_quit() { return link_.send_control(IPC_MAIN_HALL_CONTROL, IPC_SUB_KILL_GAME); }

// A player's user id is his chair plus one, so chair 0 is user 1. The leave packets in jump_to_act
// and run_once work the id out the same way and must change along with this.
User_Entry Replay_Viewer::player_entry(int chair) const
{
    User_Entry u;
    u.user_id = static_cast<DWORD>(chair + 1);
    u.table = static_cast<WORD>(replay_.table);
    u.chair = static_cast<WORD>(chair);
    u.status = US_PLAY;
    u.score = table_->seat_at(chair).gold;
    u.nick_gbk = table_->seat_at(chair).nick_gbk;
    return u;
}

// Besides sending the record, this notes the chair and nick the game now knows, which jump_to_act
// compares with the table to find who changed.
void Replay_Viewer::send_player(int chair)
{
    const std::vector<std::uint8_t> packet = build_user_packet(player_entry(chair));
    link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_COME, packet.data(), packet.size());
    occupied_[chair] = true;
    shown_nick_[chair] = table_->seat_at(chair).nick_gbk;
}

// The seated players as the table holds them, then the watcher himself: a
// look-on user of the watched chair.
void Replay_Viewer::send_users()
{
    for (int c = 0; c < GAME_PLAYER; ++c) {
        occupied_[c] = false;
        if (table_->occupied(c))
            send_player(c);
    }
    User_Entry me;
    me.user_id = Watcher_Id;
    me.table = static_cast<WORD>(replay_.table);
    me.chair = static_cast<WORD>(chair_);
    me.status = US_LOOKON;
    me.nick_gbk = utf8_to_gbk("回放");
    const std::vector<std::uint8_t> packet = build_user_packet(me);
    link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_COME, packet.data(), packet.size());
}

// What a game arriving at the table now is told: the option, the scene
// (act, hammers and gold of every seat), the watched chair's gold and rage
// and the moles up in its holes.
void Replay_Viewer::send_view()
{
    // The option goes before the scene because it carries the playing status under which the game
    // accepts a scene.
    CMD_GF_Option option{status_playing, 1};
    link_.send_server_message(MDM_GF_FRAME, SUB_GF_OPTION, &option, sizeof option);
    CMD_S_GameScene scene{};
    scene.cbAct = static_cast<std::uint8_t>(table_->act());
    scene.dwAutoPlayDuration = table_->rules().auto_play_ms;
    for (int c = 0; c < GAME_PLAYER; ++c) {
        const Game_Table::Seat& s = table_->seat_at(c);
        // Empty seats get the explicit "none" values, since a plain zero could be taken for a
        // seated player's level or gold.
        scene.cbHammerLevel[c] = s.occupied ? s.level : HAMMER_LEVEL_NONE;
        scene.lGold[c] = s.occupied ? static_cast<std::int64_t>(s.gold) : SEAT_GOLD_NONE;
    }
    const std::vector<std::uint8_t> bytes = game_codec::encode(scene);
    link_.send_server_message(MDM_GF_FRAME, SUB_GF_SCENE, bytes.data(), bytes.size());
    const Game_Table::Seat& watched = table_->seat_at(chair_);
    // With nobody in the watched chair there is no gold, rage or mole to report, and the scene
    // already shows the seat as empty.
    if (!watched.occupied)
        return;
    CMD_S_GoldRage report{};
    report.wChairID = static_cast<std::uint16_t>(chair_);
    report.dwGold = watched.gold;
    report.nRage = watched.rage;
    const std::vector<std::uint8_t> gold = game_codec::encode(report);
    link_.send_server_message(MDM_GAME, SUB_S_GOLD_RAGE, gold.data(), gold.size());
    for (int h = 0; h < MAX_HOLE; ++h) {
        if (!watched.holes[h].up)
            continue;
        CMD_S_MoleUp up{};
        up.wChairID = static_cast<std::uint16_t>(chair_);
        up.nHole = h;
        up.dwMoleKind = watched.holes[h].kind;
        const std::vector<std::uint8_t> rec = game_codec::encode(up);
        link_.send_server_message(MDM_GAME, SUB_S_MOLE_UP, rec.data(), rec.size());
    }
}

// The server info comes first and names Watcher_Id as the game's own user. send_users then
// supplies the record under that same id, so the two must agree.
void Replay_Viewer::greet_game()
{
    const std::vector<std::uint8_t> info =
        build_server_info(Watcher_Id, static_cast<WORD>(replay_.table), static_cast<WORD>(chair_), GAME_PLAYER, false,
                          utf8_to_gbk("打地鼠"), utf8_to_gbk("回放"));
    link_.send_packet(IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, info.data(), info.size());
    send_users();
    link_.send_control(IPC_MAIN_HALL_CONTROL, IPC_SUB_ALLOW_LOOKON);
    send_view();
    show_overlay();
}

std::string Replay_Viewer::overlay_text() const
{
    // Minutes are not split into hours: 125000 ms reads 02:05 and 3720000 ms reads 62:00.
    const auto clock = [](std::uint64_t ms) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u", static_cast<unsigned>(ms / 60000),
                      static_cast<unsigned>(ms / 1000 % 60));
        return std::string(text);
    };
    const std::string shown = clock(now_ - replay_.start_now);
    const std::string length = clock(replay_.end_now - replay_.start_now);
    const std::string speed = std::to_string(speed_);
    const std::string act = std::to_string(act_shown_);
    // Acts are numbered from 0, so the last one's number is one below their count.
    const std::string acts = std::to_string(act_count_ - 1);
    // A text table that has the key replaces the built-in line. Its format receives state, speed,
    // act, last act, time shown and length in this order.
    if (texts_ && texts_->has(overlay_key_))
        return texts_->format(overlay_key_, {texts_->text(paused_ ? "replay_paused" : "replay_playing"), speed, act,
                                             acts, shown, length});
    return "回放 " + std::string(paused_ ? "暂停" : "播放") + " " + speed + "x  第 " + act + "/" + acts + " 幕  " +
           shown + "/" + length + "  [p 暂停  1 2 4 速度  a数字 跳幕]";
}

// Nothing is sent before the game's hello, and nothing is lost by that, as greet_game shows the
// overlay with the values of that moment.
void Replay_Viewer::show_overlay()
{
    if (!hello_)
        return;
    const std::vector<std::uint8_t> record = build_system_text(utf8_to_gbk(overlay_text()));
    link_.send_server_message(MDM_GF_FRAME, SUB_GF_MESSAGE, record.data(), record.size());
}

void Replay_Viewer::game_hello()
{
    // Set before greeting, because show_overlay, which greet_game calls last, returns at once
    // while hello_ is false.
    hello_ = true;
    greet_game();
}

// Nothing the game sends reaches the table, since the recording alone drives it. The first info
// request marks the game ready, which lets run_once start the clock.
void Replay_Viewer::game_message(WORD main, WORD sub, const void*, WORD)
{
    if (main == MDM_GF_FRAME && sub == SUB_GF_INFO && !ready_) {
        ready_ = true;
        log_.note("game ready");
    }
    if (main == MDM_GAME)
        ++game_messages_;
}

void Replay_Viewer::game_closed() { closed_ = true; }

// Only messages for the watched chair pass. Those sent before the hello are dropped, not queued,
// because send_view later describes the table as it then stands. relayed_ counts just what the
// link took.
void Replay_Viewer::table_send(int chair, WORD main, WORD sub, const void* data, WORD size)
{
    if (chair != chair_ || !hello_)
        return;
    if (link_.send_server_message(main, sub, data, size))
        ++relayed_;
}

// Adds the wall time since the last call, times the speed: 50 ms at speed 4 moves the replay 200
// ms. The base moves on even while paused, so a pause is not added on resuming, and a wall clock
// that steps back adds nothing.
void Replay_Viewer::move_clock(std::uint64_t wall_ms)
{
    if (clock_running_ && !paused_ && wall_ms > wall_base_)
        now_ += (wall_ms - wall_base_) * static_cast<std::uint64_t>(speed_);
    wall_base_ = wall_ms;
}

void Replay_Viewer::set_paused(bool paused, std::uint64_t wall_ms)
{
    // The time up to this moment is counted under the old state first. Otherwise the stretch since
    // the last round would be lost on pausing, or added on resuming.
    move_clock(wall_ms);
    paused_ = paused;
    show_overlay();
}

void Replay_Viewer::set_speed(int speed, std::uint64_t wall_ms)
{
    // Counted at the old speed before the change, so the new one applies only from here. A speed
    // other than 2 or 4 becomes 1.
    move_clock(wall_ms);
    speed_ = speed == 2 || speed == 4 ? speed : 1;
    show_overlay();
}

// Loads the state recorded for the act and continues from the event index that replay_act returns,
// so a jump works backwards as well as forwards. False when the act is not found or its state does
// not load.
bool Replay_Viewer::jump_to_act(int act, std::uint64_t wall_ms)
{
    std::string state;
    std::size_t next = 0;
    if (act < 0 || !replay_act(replay_, act, state, next))
        return false;
    if (!table_->load_state(state))
        return false;
    // Called for its effect on wall_base_: the wall time before the jump must not be added to the
    // new position. The now_ it works out is replaced below.
    move_clock(wall_ms);
    next_ = next;
    // The clock takes the time of the last event skipped, so the events that follow keep their
    // recorded spacing.
    now_ = next > 0 ? event_now_[next - 1] : replay_.start_now;
    act_shown_ = act;
    if (hello_) {
        // Players who came or went between here and there; then the
        // view as the table stands, the old act's moles gone. Those who
        // stayed are not told again, nor is the watcher: a second record of
        // a user replaces the first, and the game takes its own user's
        // leaving as the end of the table.
        for (int c = 0; c < GAME_PLAYER; ++c) {
            const bool there = table_->occupied(c);
            // A different nick in the same chair means another player, who is shown as the old one
            // leaving and the new one coming.
            if (occupied_[c] && (!there || shown_nick_[c] != table_->seat_at(c).nick_gbk)) {
                const std::vector<std::uint8_t> left = build_user_status(static_cast<DWORD>(c + 1), status_left);
                link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_STATUS, left.data(), left.size());
                occupied_[c] = false;
            }
            if (there && !occupied_[c])
                send_player(c);
        }
        CMD_S_ActChange change{};
        change.cbAct = static_cast<std::uint8_t>(table_->act());
        const std::vector<std::uint8_t> rec = game_codec::encode(change);
        link_.send_server_message(MDM_GAME, SUB_S_ACT_CHANGE, rec.data(), rec.size());
        send_view();
        show_overlay();
    }
    return true;
}

// Blanks are dropped wherever they stand, so "a 1 2" asks for act 12. False means the line was not
// understood or the jump failed.
bool Replay_Viewer::command(const std::string& line, std::uint64_t wall_ms)
{
    std::string c;
    for (char ch : line)
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n')
            c += ch;
    if (c == "p") {
        set_paused(!paused_, wall_ms);
        return true;
    }
    if (c == "1" || c == "2" || c == "4") {
        set_speed(c[0] - '0', wall_ms);
        return true;
    }
    if (c == "q") {
        quit_ = true;
        return true;
    }
    // At most five digits are accepted, so the number stays at or below 99999 and cannot overflow
    // an int.
    if (c.size() >= 2 && c.size() <= 6 && c[0] == 'a') {
        int act = 0;
        for (std::size_t i = 1; i < c.size(); ++i) {
            if (c[i] < '0' || c[i] > '9')
                return false;
            act = act * 10 + (c[i] - '0');
        }
        return jump_to_act(act, wall_ms);
    }
    return false;
}

void Replay_Viewer::run_once(std::uint64_t wall_ms)
{
    kive::platform::pump_message_windows();
    // The recording runs once the game shows the table: what it says before
    // would only wait in the link's queue.
    if (ready_ && !clock_running_) {
        clock_running_ = true;
        // The base starts at this round, so the time spent waiting for the game is not played.
        wall_base_ = wall_ms;
    }
    move_clock(wall_ms);
    const int act_before = table_->act();
    // Every event that is due runs in this round. With now_ at 5100, events at 5000, 5000 and 5200
    // run twice and stop, and a slow round at speed 4 catches up the same way.
    while (next_ < replay_.events.size() && event_now_[next_] <= now_) {
        const Replay_Event& e = replay_.events[next_++];
        if (e.kind == Replay_Event::act_state)
            ++act_shown_;
        // Checkpoints and act states change nothing in the table here. Checkpoints have already
        // served as times in event_now_.
        if (e.kind != Replay_Event::input)
            continue;
        apply_input(*table_, e.in);
        // The table is asked after the input was applied, so a seating it did not accept is not
        // announced as a player.
        if (e.in.kind == Table_Input::seat || e.in.kind == Table_Input::seat_with_gold) {
            if (hello_ && table_->occupied(e.in.chair))
                send_player(e.in.chair);
            else
                occupied_[e.in.chair] = table_->occupied(e.in.chair);
        } else if (e.in.kind == Table_Input::leave && e.in.chair >= 0 && e.in.chair < GAME_PLAYER) {
            // The table has already let the player go, so occupied_ is what still tells whether
            // the game knows him. A leave for a chair it holds as empty sends nothing.
            if (hello_ && occupied_[e.in.chair]) {
                const std::vector<std::uint8_t> left =
                    build_user_status(static_cast<DWORD>(e.in.chair + 1), status_left);
                link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_STATUS, left.data(), left.size());
            }
            occupied_[e.in.chair] = false;
        }
    }
    // Compared once after the loop, so several act changes in one round give a single overlay
    // message.
    if (table_->act() != act_before)
        show_overlay();
    link_.flush();
}

} // namespace hall
