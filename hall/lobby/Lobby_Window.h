// Lobby_Window: the hall's window (thumpit-hall --lobby). A start page
// (play with bots, or log in at a shared server), the lobby (tables as the
// server pushes them, quick seat, a free chair to click, the ranking, the
// player's name and gold, log out) and the game started at a table, the
// lobby waiting behind it. It runs on the engine's paced frame loop; the
// network is polled once a frame with no wait (the lobby's own connection,
// and the seat's while a game runs), so nothing a server does can hold a
// frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/Lobby_Client.h"
#include "lobby/Lobby_Strings.h"
#include "seat/Hall_Session.h"
#include "seat/Game_Process.h"
#include "tools/Packet_Log.h"

#include <KiveFrameListener.h>
#include <KiveWidget.h>
#include <KiveWindowEvent.h>

namespace kive {
class Root;
class Label;
class Scene;
class Button;
class Edit;
} // namespace kive

namespace hall {

class Lobby_Replays_Page;

struct Lobby_Config
{
    std::string stage;  // the folder that holds thumpit/
    std::string game;   // the game program
    Hall_Config seat;   // the base of every seat (rules, bots, log)
    std::string data_folder; // the player's own folder (remembered server, kept token)
    std::string language;    // "zh" or "en"
    // What the window shows and does, as note lines (empty: none); each
    // seat's packets go to this path with "-seat<N>" after it.
    std::string log_path;
};

class Lobby_Window : public kive::Frame_Listener, public kive::Window_Event_Listener, public kive::Widget_Listener
{
public:
    explicit Lobby_Window(const Lobby_Config& config);
    ~Lobby_Window();
    // Runs until the window is closed; the exit code.
    int run();

    bool frame_started(float time, float delta) override;
    bool frame_rendering(float, float) override { return running_; }
    bool frame_ended(float, float) override;
    void window_moved(kive::Render_Window*) override {}
    void window_focus_change(kive::Render_Window*) override {}
    void window_resized(kive::Render_Window*) override {}
    void window_closed(kive::Render_Window*) override { running_ = false; }
    void window_event(kive::Input_Event event) override;
    void on_widget_message(kive::Widget_Massage& message) override;

private:
    enum class Page { start, lobby, game };

    void build();
    kive::Label* caption(const std::string& widget, const std::string& text, const std::string& font = "msyhbd1");
    void show_page(Page page);
    void say(const std::string& text);
    // by_player: typed and clicked, not a retry of the window's own.
    void log_in(bool register_account, bool by_player = true);
    // What the connection did this frame, and the waits it is retried after.
    void network_round(Lobby_Client::State before);
    void retry_round();
    void retry_later();
    void give_up(const std::string& text);
    void cancel();
    void show_cancel();
    std::string address() const { return host_ + ":" + std::to_string(port_); }
    void resume_kept();
    void refresh_lobby();
    void refresh_board();
    // Moves the ranking's window over the list by `lines` (down: positive).
    void scroll_board(int lines);
    // Moves the table list's window by `rows` (down: positive).
    void scroll_tables(int rows);
    void sit(int table, int chair);
    // A table's chair followed as a watcher in the game window.
    void watch(int table, int chair);
    // Starts a seat's session (a game at a table, or watching); false,
    // said, when it cannot start.
    bool open_seat(const Hall_Config& seat, const std::string& saying);
    Hall_Config online_seat();
    void play_bots();
    void game_round();
    void end_game(int code);
    void remember_server();
    void keep_token(const std::string& token);
    std::string kept_token_path() const;
    void next_field(bool back);
    std::string seat_log();
    const std::string& t(const std::string& key) const { return strings_.text(key); }

    Lobby_Config config_;
    Packet_Log log_;
    int seats_ = 0;
    std::string shown_tables_;
    Lobby_Strings strings_;
    kive::Root* root_ = nullptr;
    std::unique_ptr<kive::Scene> scene_;
    std::vector<std::unique_ptr<kive::Label>> labels_;
    std::vector<kive::Label*> chair_labels_; // two per chair: name, gold
    std::vector<kive::Label*> look_labels_;  // a table's Watch button
    Lobby_Client client_;
    std::unique_ptr<Hall_Session> session_;
    std::unique_ptr<Game_Process> game_;
    Page page_ = Page::start;
    bool running_ = true;
    bool game_online_ = false;
    std::uint64_t shown_changes_ = ~0ull;
    std::string host_;
    std::uint16_t port_ = 0;
    // A login tried again after a wait that doubles each time: the server
    // was full, or the connection was lost (then resumed with the login's
    // token for as long as the server holds the player's place).
    enum class Retry { none, full, lost };
    Retry retry_ = Retry::none;
    int retry_attempt_ = 0;
    std::uint64_t retry_at_ = 0;
    std::uint64_t lost_at_ = 0;
    std::string resume_token_;
    bool retry_register_ = false;
    std::string said_;
    std::uint64_t rank_asked_at_ = 0;
    int board_first_ = 0;  // the ranking's first line shown (0: the richest)
    int tables_first_ = 0; // the table list's first row shown
    int exit_code_ = 0;
    std::uint64_t last_input_ms_ = 0;
    int fps_ = 0;
    std::unique_ptr<Lobby_Replays_Page> replays_; // the "Watch replay" page
};

} // namespace hall
