// Replay_Viewer: a recorded game shown in the real game window. The hall
// re-runs the recorded table here (the table restored from the recording
// and given its inputs at their times) and relays what the table says to
// one chair to the game exactly as a server's messages; the game is told
// its user watches that chair, so it shows that chair's view and sends
// nothing. The viewer can pause, run at 1x, 2x or 4x and jump to the start
// of any act; a system text in the game tells where it is and which keys
// there are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "replay/Replay_Run.h"
#include "seat/Game_Link.h"
#include "server/Game_Table.h"
#include "tools/Packet_Log.h"
#include "wire/Hall_Records.h"

#include "KiveStrings.h"

namespace hall {

class Replay_Viewer : public Game_Link_Handler, public Table_Output {
public:
    // The watcher's user id in the game's user table; the players get their
    // chair + 1.
    static constexpr DWORD Watcher_Id = 1000;

    Replay_Viewer(const Replay& replay, int chair);
    ~Replay_Viewer() override;

    // The table restored, the shared block and window made. False with a
    // reason.
    bool start(const std::string& token, std::string& error);
    // One round: the game's packets, the inputs now due, the link's queue.
    void run_once(std::uint64_t wall_ms);
    void close();

    // The controls. A jump outside the recorded acts is refused (false).
    void set_paused(bool paused, std::uint64_t wall_ms);
    void set_speed(int speed, std::uint64_t wall_ms);
    bool jump_to_act(int act, std::uint64_t wall_ms);
    // One typed command: "p" pause or go on, "1", "2", "4" the speed, "a3"
    // the third act, "q" the end. False for anything else.
    bool command(const std::string& line, std::uint64_t wall_ms);

    bool paused() const { return paused_; }
    int speed() const { return speed_; }
    // The table time shown, and where the recording ends.
    std::uint64_t table_now() const { return now_; }
    std::uint64_t end_now() const { return replay_.end_now; }
    bool finished() const { return next_ >= replay_.events.size(); }
    bool quit_asked() const { return quit_; }
    // Acts with a saved state (the start included).
    int act_count() const { return act_count_; }
    int act_shown() const { return act_shown_; }
    bool game_ready() const { return ready_; }
    bool channel_closed() const { return closed_; }
    std::uint64_t messages_relayed() const { return relayed_; }
    // The game's own messages that reached the hall (a watcher sends none).
    std::uint64_t game_messages() const { return game_messages_; }
    const Game_Table& table() const { return *table_; }
    Window_Handle window() const { return link_.window(); }
    // Asks the game to end (hall control 4/2).
    bool request_quit();
    // The overlay's texts (overlay_key, "replay_playing", "replay_paused"),
    // in the player's language; Chinese without them. Shown without a
    // terminal to type on, the overlay leaves out the keys.
    void set_texts(const kive::Strings* texts, const std::string& overlay_key = "replay_overlay")
    {
        texts_ = texts;
        overlay_key_ = overlay_key;
    }
    // The overlay's line as it stands.
    std::string overlay_text() const;

    // Game_Link_Handler
    void game_hello() override;
    void game_message(WORD main, WORD sub, const void* data, WORD size) override;
    void game_closed() override;
    // Table_Output: the watched chair's messages go to the game.
    void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override;

private:
    const kive::Strings* texts_ = nullptr;
    std::string overlay_key_ = "replay_overlay";
    void greet_game();
    void send_users();
    void send_player(int chair);
    void send_view();
    void show_overlay();
    void move_clock(std::uint64_t wall_ms);
    User_Entry player_entry(int chair) const;

    const Replay& replay_;
    int chair_;
    Packet_Log log_;
    Game_Link link_;
    std::unique_ptr<Game_Table> table_;
    std::vector<std::uint64_t> event_now_; // the table time of each event
    std::size_t next_ = 0;
    std::uint64_t now_ = 0;
    std::uint64_t wall_base_ = 0; // wall time at which now_ was last set
    bool clock_running_ = false;
    bool paused_ = false;
    int speed_ = 1;
    int act_count_ = 1;
    int act_shown_ = 0;
    bool hello_ = false;
    bool ready_ = false;
    bool closed_ = false;
    bool quit_ = false;
    bool occupied_[GAME_PLAYER] = {};     // the game was told of a player there
    std::string shown_nick_[GAME_PLAYER]; // under that name
    std::uint64_t relayed_ = 0;
    std::uint64_t game_messages_ = 0;
};

} // namespace hall
