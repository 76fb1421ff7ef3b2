/*
 * Runs the lobby's window from login to the end of a game. run() sets up the engine, builds the
 * widgets and hands control to the engine's loop. From there frame_started() polls the client,
 * drives the seat's session and game process, and turns the client's state changes into pages,
 * messages and retries; clicks and keys arrive through on_widget_message() and window_event().
 * Three fields tie this together: page_ picks the widgets and the message line, retry_ tells which
 * kind of retry is on, and a set session_ bars a second seat.
 */
#include "lobby/Lobby_Window.h"

#include "lobby/Lobby_Caption.h"
#include "lobby/Lobby_Replays.h"

#include <KiveLabel.h>
#include <KiveMouseCursor.h>
#include <KiveRenderSystem.h>
#include <KiveRenderWindow.h>
#include <KiveResourceLoad.h>
#include <KiveRoot.h>
#include <KiveScene.h>
#include <KiveSceneManager.h>
#include <KiveUIBuilder.h>
#include <KiveWidgetButton.h>
#include <KiveWidgetCheckbox.h>
#include <KiveWidgetEdit.h>
#include <KiveWidgetManager.h>
#include <KiveSound.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>
#define chdir _chdir
#endif
#ifndef O_BINARY
#define O_BINARY 0 // the token's bytes as they are, never a text file's line ends
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace hall {

namespace {

// The row is a single digit in the widget names that on_widget_message() takes apart, so more than
// ten rows would need other names there.
constexpr int Rows = 6;
constexpr int Board_Lines = 20;
// In the order Tab walks them; next_field() counts on three entries.
const char* const fields[] = {"Start/Addr", "Start/Nick", "Start/Pass"};

// A steady clock, so setting the system's time neither stretches nor cuts a countdown. The values
// are good for differences, not as a time of day.
std::uint64_t clock_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The wait before the next try: 1, 2, 4, 8 ... s, at most 30 s.
std::uint64_t backoff_ms(int attempt) { return std::min<std::uint64_t>(30000, 1000ull << std::min(attempt, 5)); }

// The chair a table's Watch follows: the first player's, or else a bot's;
// -1 when nobody sits there.
int chair_to_watch(const Lobby_Table_View& v)
{
    // The order of the kinds outranks the order of the chairs: kind 1 first, then 3 (shown as
    // away), then 2 (a bot). With kinds 2, 3, 1 in chairs 0 to 2 the result is chair 2.
    for (int kind : {1, 3, 2})
        for (int c = 0; c < TABLE_CHAIRS; ++c)
            if (v.chairs[c].kind == kind)
                return c;
    return -1;
}

// Rounded up, so a countdown says 1 until its last millisecond is over: 2001 ms gives "3", 1 ms
// gives "1".
std::string seconds(std::uint64_t ms) { return std::to_string((ms + 999) / 1000); }

// The callers use the result without a test, so a name passed in has to exist in the loaded UI.
kive::Widget* widget(const std::string& name) { return kive::Widget_Manager::singleton()->get_widget(name); }

// "host:port" with a port of 1..65535.
bool split_address(const std::string& text, std::string& host, std::uint16_t& port)
{
    // The last colon splits, so a host may hold colons itself: "a:b:7000" gives the host "a:b". An
    // empty host or an empty port is refused.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size())
        return false;
    long n = 0;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        // Testing n before it grows bounds it at 655359, so a long row of digits is refused rather
        // than overflowing.
        if (text[i] < '0' || text[i] > '9' || n > 65535)
            return false;
        n = n * 10 + (text[i] - '0');
    }
    if (n < 1 || n > 65535)
        return false;
    // Written on success alone: a refused address leaves the caller's host and port as they were.
    host = text.substr(0, colon);
    port = static_cast<std::uint16_t>(n);
    return true;
}

// A file that can't be opened reads as an empty string, which the callers take as nothing kept.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return s;
}

} // namespace

Lobby_Window::Lobby_Window(const Lobby_Config& config) : config_(config) {}

Lobby_Window::~Lobby_Window()
{
    replays_.reset();
    // The game is stopped before its session goes, as its relay runs through that session. A
    // process that has already ended is left alone.
    if (game_ && game_->started()) {
        int code = 0;
        if (!game_->ended(code))
            game_->stop(true);
    }
    session_.reset();
    client_.close();
    // run() can return before it makes the engine, for a missing stage folder, log or strings
    // file; then there are no listeners or labels to take back.
    if (!root_)
        return;
    kive::Widget_Manager::singleton()->remove_widget_listener(this);
    kive::Window_Event_Utilities::remove_event_listener(this);
    drop_captions(labels_);
    delete root_;
    // The scene manager was given a bare pointer to the scene, so the scene stays alive until the
    // root is gone.
    scene_.reset();
}

int Lobby_Window::run()
{
    std::string error;
    // Comes first because the paths below are relative to the stage folder; a relative log path or
    // data folder is resolved from there too.
    if (::chdir(config_.stage.c_str()) != 0) {
        std::fprintf(stderr, "thumpit-hall: no game data in %s\n", config_.stage.c_str());
        return 1;
    }
    // An empty path means no log and is no error; a path that can't be opened ends the run.
    if (!config_.log_path.empty() && !log_.open(config_.log_path)) {
        std::fprintf(stderr, "thumpit-hall: cannot write the log %s\n", config_.log_path.c_str());
        return 1;
    }
    // The texts must be there before the engine starts, since the window's title is one of them.
    if (!strings_.load("thumpit/Lobby", config_.language, error)) {
        std::fprintf(stderr, "thumpit-hall: %s\n", error.c_str());
        return 1;
    }
    // No settings file: the lobby's window is the same every time.
    root_ = new kive::Root("thumpit/Config/Lobby.cfg");
    kive::Config_Option* options = root_->config_options();
    // window_event() compares the pointer with fixed pixel ranges laid out for this size, so a
    // change here means changing those as well.
    options->width = options->geometry_width = 1000;
    options->height = options->geometry_height = 700;
    // The lobby changes a few times a second at most: 30 frames are plenty
    // and keep an idle lobby cheap.
    options->fps = 30;
    options->sound_enable = true;
    options->music_enable = false;
    options->texture_filter = true;
    kive::Render_Window* window = root_->initialise(t("title"));
    // The lobby is still most of the time: only what changed since the
    // last frame is drawn again.
    root_->render_system()->set_keep_frame(true);
    window->center_window();
    window->set_visible(true);
    // The game's own pointer, drawn by the engine, over the system's.
    window->set_hide_mouse(true);
    root_->add_frame_listener(this);
    kive::Window_Event_Utilities::add_event_listener(this);
    scene_ = std::make_unique<kive::Scene>();
    kive::Scene_Manager::singleton()->push_scene(scene_.get());
    kive::Resource_Load* loader = kive::Resource_Load::singleton();
    for (const char* script : {"thumpit/gfx/UI.sprite", "thumpit/gfx/UIWindows.sprite", "thumpit/gfx/Lobby.sprite",
                               "thumpit/gfx/LobbyBack.sprite", "thumpit/gfx/Cursor.sprite",
                               "thumpit/font/Fonts.font", "thumpit/sound/Sound.sound"})
        loader->load_script(script, nullptr);
    loader->load_all_resource();
    loader->check_all_loaded();
    if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton())
        cursor->set_cursor("Cursor");
    // After the resources, because the captions made in build() name fonts.
    build();
    // Control stays in the engine's loop from here. Both frame callbacks return running_, which
    // turns false on a stop request.
    root_->start_rendering();
    return exit_code_;
}

// The label is handed over together with labels_, the list the destructor gives to drop_captions()
// before it deletes the root.
kive::Label* Lobby_Window::caption(const std::string& name, const std::string& text, const std::string& font)
{
    return add_caption(widget(name), text, font, labels_);
}

void Lobby_Window::build()
{
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    { kive::UI_Builder ui("thumpit/UI/Lobby.ui"); }
    widgets->set_root_widget(widgets->get_widget("Lobby"));
    widgets->add_widget_listener(this);
    // The text's key is what follows the first slash: "Start/Title" looks up "Title" and
    // "Lobby/Board/Title" looks up "Board/Title", so the two don't clash.
    for (const char* name : {"Start/Title", "Start/Online", "Start/AddrText", "Start/NickText", "Start/PassText",
                             "Start/KeepText", "Lobby/Tables", "Lobby/Board/Title"})
        widget(name)->set_text(t(std::string(name).substr(std::string(name).find('/') + 1)));
    caption("Start/Bots", t("bots"));
    caption("Start/Login", t("login"));
    caption("Start/Register", t("register"));
    caption("Start/Cancel", t("cancel"));
    caption("Lobby/Quick", t("quick"));
    caption("Lobby/Logout", t("logout"));
    caption("Lobby/Cancel", t("cancel"));
    // Pushed in row order, as refresh_lobby() finds a row's label by its number. The text stays
    // empty until then.
    for (int r = 0; r < Rows; ++r)
        look_labels_.push_back(caption("Lobby/Row" + std::to_string(r) + "/Look", "", "simsun1"));
    // The order of the pushes is a rule: row by row, chair by chair, the nick before the gold.
    // refresh_lobby() computes its index from it.
    for (int r = 0; r < Rows; ++r)
        for (int c = 0; c < TABLE_CHAIRS; ++c) {
            const std::string name = "Lobby/T" + std::to_string(r) + "C" + std::to_string(c);
            kive::Label* nick = caption(name, "", "simsun2");
            nick->set_position(kive::Point(0.0f, 9.0f));
            kive::Label* gold = caption(name, "", "simsun1");
            gold->set_position(kive::Point(0.0f, -10.0f));
            nick->set_color(kive::Color(0xFF5A3A1A));
            gold->set_color(kive::Color(0xFF8A5A2A));
            chair_labels_.push_back(nick);
            chair_labels_.push_back(gold);
        }
    const std::string last = read_file(config_.data_folder + "/lobby-server");
    // Just the first line counts. Without a line end find() gives npos and the whole text is
    // taken; a missing file leads to the default address below.
    const std::string server = last.substr(0, last.find('\n'));
    widget("Start/Addr")->set_text(server.empty() ? "127.0.0.1:7000" : server);
    replays_ =
        std::make_unique<Lobby_Replays_Page>(client_, strings_, log_, config_.game, config_.stage,
                                             (config_.data_folder.empty() ? "." : config_.data_folder) + "/replays");
    replays_->build();
    log_.note("lobby page start");
    show_page(Page::start);
    widget("Start/Nick")->request_focus();
    // Comes last because it works on the finished widgets: a kept login replaces the address
    // filled in above and ticks the Keep box.
    resume_kept();
}

void Lobby_Window::show_page(Page page)
{
    // Indexed by the value of Page, so the names must stand in that order.
    static const char* const names[] = {"start", "lobby", "game"};
    if (page != page_)
        log_.note("lobby page %s", names[static_cast<int>(page)]);
    page_ = page;
    widget("Start")->set_visible(page == Page::start);
    // The game page has no widgets of its own; it shows the lobby's, and page_ alone tells the two
    // apart.
    widget("LobbyPage")->set_visible(page != Page::start);
    show_cancel();
    // Set to a number the client's change count won't have, so the next frame of a lobby or game
    // page draws the tables and the board anew even if nothing came in.
    shown_changes_ = ~0ull;
}

// Cancel shows while the window waits for a server: on the start page for
// a login, on the lobby for a lost connection.
void Lobby_Window::show_cancel()
{
    // Nothing watches these values, so code that changes page_, retry_ or the client's state has
    // to call this again, directly or through show_page().
    const bool connecting =
        client_.state() == Lobby_Client::State::connecting || client_.state() == Lobby_Client::State::asking;
    widget("Start/Cancel")->set_visible(page_ == Page::start && (retry_ != Retry::none || connecting));
    widget("Lobby/Cancel")->set_visible(page_ != Page::start && retry_ == Retry::lost);
}

// Told once per change: a countdown says each second, not each frame.
void Lobby_Window::say(const std::string& text)
{
    if (!text.empty() && text != said_)
        log_.note("lobby says: %s", text.c_str());
    // An empty text is remembered too, so a message that returns after the line was cleared is
    // logged again.
    said_ = text;
    // page_ picks the line that gets the text, so a caller that changes the page does that first
    // and speaks afterwards.
    widget(page_ == Page::start ? "Start/Msg" : "Lobby/Msg")->set_text(text);
    if (page_ != Page::start)
        widget("Lobby/MsgBk")->set_visible(!text.empty());
}

std::string Lobby_Window::kept_token_path() const
{
    return config_.data_folder + "/lobby-token";
}

// Called once the client is in, so an address that never led to a login isn't offered at the next
// start. build() reads the line back.
void Lobby_Window::remember_server()
{
    std::ofstream out(config_.data_folder + "/lobby-server", std::ios::trunc);
    out << host_ << ":" << port_ << "\n";
}

// Only the resume token is kept, owner-only; never the password.
void Lobby_Window::keep_token(const std::string& token)
{
    const std::string path = kept_token_path();
    // Any other length deletes the file, so keep_token("") is the way to forget a login.
    if (token.size() != 32) {
        std::remove(path.c_str());
        return;
    }
    // Written beside the old file and renamed when complete: a failed write removes the part and
    // leaves the earlier token as it was.
    const std::string part = path + ".new";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
    if (fd < 0)
        return;
    const std::string line = host_ + ":" + std::to_string(port_) + "\n";
    // A short write counts as failed. No line end follows the token, since resume_kept() checks
    // the file's exact length.
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
              ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size());
    // close() stands on the left of && so that the file is closed even after a failed write; its
    // own failure spoils the result as well.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0)
        std::remove(part.c_str());
}

// A kept login for the remembered server goes straight to the lobby.
void Lobby_Window::resume_kept()
{
    const std::string kept = read_file(kept_token_path());
    const auto nl = kept.find('\n');
    if (nl == std::string::npos || kept.size() != nl + 1 + 32)
        return;
    if (!split_address(kept.substr(0, nl), host_, port_))
        return;
    widget("Start/Addr")->set_text(kept.substr(0, nl));
    // Ticked before the login starts: network_round() reads the box when the client gets in, and
    // an empty one would delete the token just used.
    static_cast<kive::Checkbox*>(widget("Start/Keep"))->set_checked(true);
    client_.start(host_, port_, "", "", false, kept.substr(nl + 1));
    show_cancel();
}

void Lobby_Window::log_in(bool register_account, bool by_player)
{
    // Read from the fields at each call, so a retry for a full server uses what stands there at
    // that moment.
    const std::string address = widget("Start/Addr")->get_text();
    const std::string nick = widget("Start/Nick")->get_text();
    const std::string password = widget("Start/Pass")->get_text();
    // retry_round() calls with by_player false, which keeps retry_ and the attempt count, so the
    // waits go on growing. A press by the player starts afresh.
    if (by_player) {
        retry_ = Retry::none;
        retry_attempt_ = 0;
    }
    retry_at_ = 0;
    // Remembered for retry_round(), so that a registration put off by a full server is tried again
    // as a registration and not as a login.
    retry_register_ = register_account;
    show_page(Page::start);
    if (!split_address(address, host_, port_)) {
        say(strings_.format("bad_address", {address}));
        return;
    }
    if (nick.empty() || password.empty()) {
        say(t("need_name"));
        return;
    }
    // The name as typed (never the password).
    log_.note("lobby %s as %s", register_account ? "registers" : "logs in", nick.c_str());
    if (!client_.start(host_, port_, nick, password, register_account, "")) {
        say(strings_.format("unreachable", {address}));
        return;
    }
    show_cancel();
}

void Lobby_Window::next_field(bool back)
{
    int at = -1;
    for (int i = 0; i < 3; ++i)
        if (widget(fields[i])->is_focused())
            at = i;
    // Without a focused field the first one gets it. Going back adds 2 modulo 3, which is one step
    // down without a negative number: from 0 to 2, from 2 to 1.
    at = at < 0 ? 0 : (at + (back ? 2 : 1)) % 3;
    widget(fields[at])->request_focus();
}

void Lobby_Window::window_event(kive::Input_Event event)
{
    // Taken for all events, also those ignored below: frame_started() keeps the full frame rate
    // for two seconds after it.
    last_input_ms_ = clock_ms();
    // The wheel over the ranking's panel (window pixels, y down) scrolls it;
    // over the table list, the tables.
    if (event.type == kive::EVENT_MOUSE_WHEEL && page_ != Page::start && event.x >= 700 && event.x <= 990 &&
        event.y >= 80 && event.y <= 640) {
        // A wheel_delta of 1 moves three lines towards the top, say from index 5 to index 2;
        // scroll_board() stops at the ends.
        scroll_board(-3 * event.wheel_delta);
        return;
    }
    // Unlike the board, the tables scroll on the lobby page alone, not while the game page is up.
    if (event.type == kive::EVENT_MOUSE_WHEEL && page_ == Page::lobby && event.x < 690 && event.y >= 70 &&
        event.y <= 640) {
        scroll_tables(-event.wheel_delta);
        return;
    }
    if (event.type != kive::EVENT_KEY_DOWN)
        return;
    if (page_ == Page::start && event.key == kive::KEY_TAB)
        next_field(kive::Widget_Manager::singleton()->is_key_down(kive::KEY_SHIFT));
    else if (page_ == Page::start && event.key == kive::KEY_RETURN)
        log_in(false);
    else if (event.key == kive::KEY_ESCAPE && page_ == Page::start)
        cancel(); // back: a login under way or waiting for its retry is given up
}

// Unlike Logout this leaves the kept token's file in place. A running seat isn't touched either:
// when its game ends, end_game() finds the start page and stays on it.
void Lobby_Window::cancel()
{
    log_.note("lobby cancelled");
    // Cleared, like the connection below, before show_page(), which decides by both whether Cancel
    // is still visible.
    retry_ = Retry::none;
    retry_at_ = 0;
    client_.close();
    show_page(Page::start);
    say("");
}

void Lobby_Window::on_widget_message(kive::Widget_Massage& message)
{
    if (message.event != "click")
        return;
    const std::string& name = message.widget->get_name();
    if (kive::Sound* sound = kive::Root::singleton()->sound_manager()->sound_instance("ButtonClick"))
        sound->play(false, true);
    // The replays page is asked first; a click it takes goes no further.
    if (replays_ && replays_->on_click(name))
        return;
    if (name == "Start/Bots")
        play_bots();
    else if (name == "Start/Login")
        log_in(false);
    else if (name == "Start/Register")
        log_in(true);
    else if (name == "Start/Cancel" || name == "Lobby/Cancel")
        cancel();
    else if (name == "Lobby/Board/Up")
        scroll_board(-Board_Lines);
    else if (name == "Lobby/Board/Down")
        scroll_board(Board_Lines);
    else if (name == "Lobby/TablesUp")
        scroll_tables(-Rows);
    else if (name == "Lobby/TablesDown")
        scroll_tables(Rows);
    else if (name == "Lobby/Quick")
        sit(-1, -1);
    else if (name == "Lobby/Logout") {
        retry_ = Retry::none;
        // Deletes the kept token, so the next start doesn't log in by itself.
        keep_token("");
        client_.close();
        show_page(Page::start);
        say("");
    } else if (name.compare(0, 9, "Lobby/Row") == 0 && name.size() == 15 && name.compare(10, 5, "/Look") == 0) {
        // In "Lobby/Row3/Look" the digit stands at index 9 and the whole name has 15 characters.
        const int row = name[9] - '0';
        const auto& tables = client_.tables();
        // The row on the screen counts from the first table shown: with tables_first_ at 4, row 2
        // is entry 6 of the list.
        const int at = tables_first_ + row;
        if (row >= 0 && row < Rows && at < static_cast<int>(tables.size())) {
            const Lobby_Table_View& v = tables[static_cast<std::size_t>(at)];
            const int chair = chair_to_watch(v);
            if (chair >= 0 && !v.no_watchers)
                watch(v.table, chair);
        }
    } else if (name.compare(0, 7, "Lobby/T") == 0 && name.size() == 10) {
        // In "Lobby/T1C2" the row stands at index 7 and the chair at 9. The length of 10 keeps out
        // "Lobby/Tables", which begins alike.
        const int row = name[7] - '0', chair = name[9] - '0';
        const auto& tables = client_.tables();
        const int at = tables_first_ + row;
        if (row >= 0 && row < Rows && at < static_cast<int>(tables.size()) && chair >= 0 && chair < TABLE_CHAIRS) {
            const Lobby_Table_View& v = tables[static_cast<std::size_t>(at)];
            const int kind = v.chairs[chair].kind;
            // A free chair (0) or a bot's (2) can be taken; a player's chair can't, even while
            // that player is shown as away (3).
            if (kind == 0 || kind == 2)
                sit(v.table, chair);
        }
    }
}

// On success session_ stays set, which bars play_bots(), sit() and watch() until the seat ends;
// after a failed start it is empty again and the next click may try. The game process comes later,
// in game_round(), once the session is seated.
bool Lobby_Window::open_seat(const Hall_Config& seat, const std::string& saying)
{
    session_ = std::make_unique<Hall_Session>(seat);
    std::string error;
    if (!session_->start(error)) {
        say(error);
        session_.reset();
        return false;
    }
    say(saying);
    return true;
}

void Lobby_Window::play_bots()
{
    if (session_)
        return;
    Hall_Config seat = config_.seat;
    seat.log_path = seat_log();
    seat.server_port = 0;
    seat.login.clear();
    // Tells game_round() and end_game() to leave the page and the kept token alone, so a game
    // against bots returns to the page it was started from.
    game_online_ = false;
    open_seat(seat, t("starting"));
}

// A seat at the lobby's server.
Hall_Config Lobby_Window::online_seat()
{
    // Works on a copy, so what one seat sets doesn't carry over to the next.
    Hall_Config seat = config_.seat;
    seat.log_path = seat_log();
    seat.server_host = host_;
    seat.server_port = port_;
    return seat;
}

void Lobby_Window::sit(int table, int chair)
{
    if (session_ || client_.state() != Lobby_Client::State::in)
        return;
    Hall_Config seat = online_seat();
    seat.login = client_.nick();
    // The seat logs in by the nick and the client's resume token; the password isn't needed a
    // second time.
    seat.password.clear();
    seat.resume_token = client_.token();
    // Quick passes -1 for both the table and the chair, as it names neither.
    seat.sit_table = table;
    seat.sit_chair = chair;
    game_online_ = true;
    open_seat(seat, t("sitting"));
}

// A watcher is nobody at the table: no login, only the chair to follow.
void Lobby_Window::watch(int table, int chair)
{
    if (session_ || client_.state() != Lobby_Client::State::in)
        return;
    Hall_Config seat = online_seat();
    seat.login.clear();
    seat.password.clear();
    seat.resume_token.clear();
    seat.watch = true;
    seat.watch_table = table;
    seat.watch_chair = chair;
    log_.note("lobby watches table %d chair %d", table, chair);
    game_online_ = true;
    open_seat(seat, t("looking"));
}

// The seat's own loop round, and the game it started.
void Lobby_Window::game_round()
{
    if (!session_)
        return;
    // The session moves on only while frames come, which is why frame_started() counts a set
    // session_ as busy and keeps 30 frames a second.
    session_->run_once(0);
    if (session_->failed()) {
        // The text is fetched before the session that holds it is dropped.
        say(session_->failure());
        session_.reset();
        return;
    }
    // game_ is set from here on, so one seat starts one game, in the first round that finds it
    // seated.
    if (!game_ && session_->seated()) {
        game_ = std::make_unique<Game_Process>();
        if (!game_->start(config_.game, config_.stage, session_->token())) {
            say(strings_.format("game_missing", {config_.game}));
            game_.reset();
            // Without a game the chair is of no use: the table is left first, then the session
            // goes, which makes room for another try.
            session_->leave_table();
            session_.reset();
            return;
        }
        log_.note("game started pid=%d", game_->id());
        if (game_online_)
            show_page(Page::game);
        say(t("playing"));
    }
    int code = 0;
    if (game_ && game_->ended(code))
        end_game(code);
}

void Lobby_Window::end_game(int code)
{
    session_->leave_table();
    // Must come before session_ is reset, as the token is the session's. It is stored only for an
    // online game with the Keep box ticked, and a token of another length is passed over rather
    // than deleting the file.
    if (game_online_ && session_->resume_token().size() == 32 &&
        static_cast<kive::Checkbox*>(widget("Start/Keep"))->is_checked())
        keep_token(session_->resume_token());
    session_.reset();
    game_.reset();
    log_.note("game ended with %d", code);
    // If the player went back to the start page during the game, the page stays; otherwise the
    // lobby returns and asks for the ranking at once instead of at the next five-second turn.
    if (game_online_ && page_ != Page::start) {
        show_page(Page::lobby);
        client_.ask_ranking();
    }
    // A code of 0 clears the "playing" line, any other code is named in the message.
    say(code == 0 ? std::string() : strings_.format("game_failed", {std::to_string(code)}));
}

// The engine's loop looks for input every millisecond between frames; an
// idle lobby naps through most of the gap instead (the first input after a
// nap waits for its end, at most a frame, and brings the full pace back).
bool Lobby_Window::frame_ended(float, float)
{
    // At 4 frames a second the nap is 1000 / 4 - 20 = 230 ms of the 250 ms between frames. At 30
    // there is none.
    if (fps_ > 0 && fps_ < 30)
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / fps_ - 20));
    return running_;
}

bool Lobby_Window::frame_started(float, float)
{
    if (stop_requests() > 0)
        running_ = false;
    // Taken before the poll, so network_round() can tell whether the state moved during this frame
    // and acts once on each such change.
    const Lobby_Client::State before = client_.state();
    client_.poll();
    game_round();
    if (replays_)
        replays_->frame(page_ == Page::lobby && client_.state() == Lobby_Client::State::in, clock_ms());
    network_round(before);
    retry_round();
    if (page_ != Page::start && client_.changes() != shown_changes_) {
        shown_changes_ = client_.changes();
        refresh_lobby();
        refresh_board();
    }
    // An idle lobby draws a few frames a second: the network is looked at
    // at the start of each, so a change is on the screen within a quarter
    // of a second. The player's hand (the pointer is drawn by the engine),
    // a countdown or a game's seat (whose relay rides on this loop) get
    // the full pace.
    const bool busy = session_ || retry_ != Retry::none || client_.state() == Lobby_Client::State::connecting ||
                      (replays_ && replays_->busy());
    // clock_ms() is compared with the last input plus 2000 ms, so the slow rate starts two seconds
    // after the hand rests, provided nothing else is busy.
    const int fps = busy || clock_ms() < last_input_ms_ + 2000 ? 30 : 4;
    if (fps != fps_) {
        fps_ = fps;
        root_->set_fps(fps);
    }
    // The ranking moves with everyone's gold: asked again now and then.
    if (page_ != Page::start && clock_ms() >= rank_asked_at_ + 5000) {
        rank_asked_at_ = clock_ms();
        client_.ask_ranking();
    }
    return running_;
}

void Lobby_Window::network_round(Lobby_Client::State before)
{
    using State = Lobby_Client::State;
    const State now = client_.state();
    if (now == before)
        return;
    show_cancel();
    if (now == State::asking) {
        say(t("logging_in"));
    } else if (now == State::in) {
        remember_server();
        // With the box empty this passes "", which also deletes a token kept from an earlier
        // login.
        keep_token(static_cast<kive::Checkbox*>(widget("Start/Keep"))->is_checked() ? client_.token() : "");
        // Emptied now and not sooner, because a retry for a full server reads the password from
        // this field again.
        widget("Start/Pass")->set_text("");
        retry_ = Retry::none;
        retry_attempt_ = 0;
        // Back from a lost connection with a game on: the game stays in front.
        show_page(page_ == Page::game && session_ ? Page::game : Page::lobby);
        say("");
    } else if (now == State::refused) {
        const int reason = client_.refusal();
        // These refusals may pass, so the login is tried again later; the others below end it.
        if (reason == ACC_BUSY || reason == ACC_FULL || reason < 0) {
            // A reconnect under way stays Retry::lost and so keeps its token and its time limit.
            if (retry_ == Retry::none)
                retry_ = Retry::full;
            retry_later();
            return;
        }
        // Reasons without a text of their own leave the key empty, and the client's refusal text
        // is shown instead.
        const std::string key = reason == ACC_WRONG_PASSWORD  ? "wrong_password"
                                : reason == ACC_UNKNOWN_NAME  ? "unknown_name"
                                : reason == ACC_NAME_TAKEN    ? "name_taken"
                                : reason == ACC_TOKEN_UNKNOWN ? "token_expired"
                                                              : "";
        // The server no longer knows the token, so the file goes too; otherwise the next start
        // would try it again.
        if (reason == ACC_TOKEN_UNKNOWN)
            keep_token("");
        give_up(key.empty() ? client_.refusal_text() : t(key));
    } else if (now == State::unreachable) {
        // While reconnecting, an unreachable server is worth another wait; a first login ends with
        // the message.
        if (retry_ == Retry::lost)
            retry_later();
        else
            give_up(strings_.format("unreachable", {address()}));
    } else if (now == State::lost) {
        if (retry_ == Retry::lost) {
            // A reconnect that broke off again waits for its next turn; lost_at_ isn't renewed, so
            // the time limit runs from the first drop.
            retry_later();
        } else if (before == State::in && !client_.guest() && client_.token().size() == 32) {
            // Dropped in the lobby: back with the login's token, without typing.
            retry_ = Retry::lost;
            retry_attempt_ = 0;
            lost_at_ = clock_ms();
            // Copied before the client is closed, since the tries in retry_round() start it anew
            // with this token.
            resume_token_ = client_.token();
            client_.close();
            retry_later();
        } else
            give_up(strings_.format("lost", {address()}));
    }
}

// The next try after the wait its attempt has earned.
void Lobby_Window::retry_later()
{
    client_.close();
    // The count rises after its use, so attempts 0 to 4 wait 1, 2, 4, 8 and 16 s. From attempt 5
    // on the shift gives 32000 ms, cut to 30000.
    retry_at_ = clock_ms() + backoff_ms(retry_attempt_);
    log_.note("lobby retries in %llu ms", static_cast<unsigned long long>(retry_at_ - clock_ms()));
    ++retry_attempt_;
    show_cancel();
}

// Back to the start page with a plain word; nothing tried again.
void Lobby_Window::give_up(const std::string& text)
{
    // Read before retry_ is cleared, because it picks the message: after a lost connection the
    // player is told of that loss and the text passed in is dropped.
    const bool lost = retry_ == Retry::lost;
    retry_ = Retry::none;
    retry_at_ = 0;
    resume_token_.clear();
    client_.close();
    show_page(Page::start);
    say(lost ? strings_.format("lost", {address()}) : text);
}

// The countdowns, and the tries when they run out.
void Lobby_Window::retry_round()
{
    using State = Lobby_Client::State;
    const std::uint64_t at = clock_ms();
    // While a connect is under way its own countdown is shown, and neither the retry time nor the
    // limit on reconnecting is looked at.
    if (client_.state() == State::connecting) {
        say(strings_.format("connecting", {address(), seconds(client_.connect_left_ms())}));
        return;
    }
    // A retry_at_ of 0 means that no wait is running, for example because a try has just been
    // started.
    if (retry_ == Retry::none || retry_at_ == 0)
        return;
    // The server keeps a dropped player's place as long as a seat tries to
    // get back to it: reconnecting is given up after that.
    if (retry_ == Retry::lost && at >= lost_at_ + config_.seat.rejoin_ms) {
        // The empty text isn't shown: retry_ is still Retry::lost here, so give_up() says "lost"
        // with the address.
        give_up("");
        return;
    }
    if (at < retry_at_) {
        say(strings_.format(retry_ == Retry::full ? "full" : "reconnecting", {seconds(retry_at_ - at)}));
        return;
    }
    // Cleared before the try, so the following frames don't start it a second time while the
    // client waits for an answer.
    retry_at_ = 0;
    // A full server gets the whole login again from the fields, with by_player false; a lost
    // connection uses the token alone.
    if (retry_ == Retry::full)
        log_in(retry_register_, false);
    else if (!client_.start(host_, port_, "", "", false, resume_token_))
        give_up("");
}

void Lobby_Window::refresh_lobby()
{
    // This line is built for the log and compared with the last one, so a redraw that shows the
    // same tables writes nothing.
    std::string shown = "gold " + std::to_string(client_.gold());
    for (const Lobby_Table_View& v : client_.tables()) {
        shown += "; table " + std::to_string(v.table + 1) + ":";
        for (const Lobby_Seat_View& s : v.chairs)
            shown += s.kind == 0 ? std::string(" free") : " " + s.nick + (s.kind == 2 ? "(bot)" : "") + "=" + std::to_string(s.gold);
        shown += v.no_watchers ? " [no watchers]" : " [watchers " + std::to_string(v.watchers) + "]";
    }
    if (shown != shown_tables_) {
        shown_tables_ = shown;
        log_.note("lobby shows %s", shown.c_str());
    }
    widget("Lobby/Me")->set_text(strings_.format("me", {client_.nick(), std::to_string(client_.gold())}));
    const auto& tables = client_.tables();
    const int count = static_cast<int>(tables.size());
    // Keeps the last page full when tables have gone: with 8 tables and 6 rows a first of 4
    // becomes 2. With 5 tables the inner result is -1, which the outer max lifts to 0.
    tables_first_ = std::max(0, std::min(tables_first_, count - Rows));
    const bool pages = count > Rows;
    widget("Lobby/TablesUp")->set_visible(pages);
    widget("Lobby/TablesDown")->set_visible(pages);
    widget("Lobby/TablesUp")->set_enabled(tables_first_ > 0);
    widget("Lobby/TablesDown")->set_enabled(tables_first_ + Rows < count);
    for (int r = 0; r < Rows; ++r) {
        const bool shown = tables_first_ + r < count;
        const std::string row = "Lobby/Row" + std::to_string(r);
        widget(row)->set_visible(shown);
        if (!shown)
            continue;
        const Lobby_Table_View& v = tables[static_cast<std::size_t>(tables_first_ + r)];
        widget(row + "/Num")->set_text(strings_.format("table", {std::to_string(v.table + 1)}));
        // Watch shows where someone sits and the table takes watchers; a
        // table that takes none says so in its place.
        const bool lookable = !v.no_watchers && chair_to_watch(v) >= 0;
        widget(row + "/Look")->set_visible(lookable);
        look_labels_[static_cast<std::size_t>(r)]->set_text(strings_.format("look", {std::to_string(v.watchers)}));
        // Empty where the Look button shows, since that carries the count itself. A table that
        // takes watchers but has nobody to follow shows the plain count.
        widget(row + "/Watch")
            ->set_text(lookable        ? std::string()
                       : v.no_watchers ? t("no_watchers")
                                       : strings_.format("watchers", {std::to_string(v.watchers)}));
        for (int c = 0; c < TABLE_CHAIRS; ++c) {
            const Lobby_Seat_View& s = v.chairs[c];
            auto* button = static_cast<kive::Button*>(widget("Lobby/T" + std::to_string(r) + "C" + std::to_string(c)));
            const bool free = s.kind == 0;
            const std::string base = free ? "LobbyChairFree" : "LobbyChairTaken";
            button->set_normal_image(base + "_N");
            button->set_over_image(base + "_O");
            button->set_push_image(base + "_P");
            // Follows the order of the pushes in build(). With 4 chairs a table, row 1, chair 2
            // has its nick at (1 * 4 + 2) * 2 = 12 and its gold at 13.
            kive::Label* nick = chair_labels_[static_cast<std::size_t>((r * TABLE_CHAIRS + c) * 2)];
            kive::Label* gold = chair_labels_[static_cast<std::size_t>((r * TABLE_CHAIRS + c) * 2 + 1)];
            if (free) {
                nick->set_text(t("free"));
                // The labels belong to the place on the screen, not to a table, so the gold of
                // whoever was shown here before must be wiped.
                gold->set_text("");
                continue;
            }
            nick->set_text(s.kind == 2 ? s.nick + " " + t("bot") : s.kind == 3 ? s.nick + " " + t("away") : s.nick);
            gold->set_text(strings_.format("gold", {std::to_string(s.gold)}));
        }
    }
}

// Numbers the seats so that they don't share a log: the second one of a run writes to the lobby's
// path with "-seat2" behind it. The count also rises without a log.
std::string Lobby_Window::seat_log()
{
    ++seats_;
    return config_.log_path.empty() ? std::string() : config_.log_path + "-seat" + std::to_string(seats_);
}

namespace {

// Moves a window of `shown` entries over a list of `size` by `by`, kept
// inside the list; true when it moved.
bool move_window(int& first, int size, int shown, int by)
{
    // The inner max gives the last possible start. With 50 entries, 20 shown, first at 25 and a
    // step of 20, the target 45 is cut to 30; a list shorter than the window stays at 0.
    const int moved = std::max(0, std::min(std::max(0, size - shown), first + by));
    if (moved == first)
        return false;
    first = moved;
    return true;
}

} // namespace

void Lobby_Window::scroll_tables(int rows)
{
    if (!move_window(tables_first_, static_cast<int>(client_.tables().size()), Rows, rows))
        return;
    log_.note("lobby tables from %d", tables_first_ + 1);
    // Scrolling doesn't raise the client's change count, so frame_started() wouldn't draw the new
    // rows.
    refresh_lobby();
}

void Lobby_Window::scroll_board(int lines)
{
    if (!move_window(board_first_, static_cast<int>(client_.top().size()), Board_Lines, lines))
        return;
    log_.note("lobby board from %d", board_first_ + 1);
    refresh_board();
}

void Lobby_Window::refresh_board()
{
    const auto& top = client_.top();
    const int size = static_cast<int>(top.size());
    // Clamped here as well as when scrolling, because a new ranking may be shorter than the one
    // that was scrolled.
    board_first_ = std::max(0, std::min(board_first_, size - Board_Lines));
    std::string list;
    for (int i = board_first_; i < size && i < board_first_ + Board_Lines; ++i) {
        const Lobby_Rank_View& e = top[static_cast<std::size_t>(i)];
        // The player's own line stands out by its marks.
        const bool own = e.user == client_.user();
        // Places count from 1, so index 2 reads "3. nick  120", and the player's own line reads ">
        // 3. nick  120 <".
        list += (own ? "> " : "") + std::to_string(i + 1) + ". " + e.nick + "  " + std::to_string(e.gold) +
                (own ? " <" : "") + "\n";
    }
    kive::Widget* board = widget("Lobby/Board/List");
    // Set before the position, which needs the new height. Half the height is taken off 225 so
    // that the top edge stays put: a height of 100 gives 175, one of 300 gives 75.
    board->set_text(list);
    // The list hangs from the board's title, however long it is.
    board->set_position(kive::Point(0.0f, 225.0f - board->get_size().height / 2.0f));
    const bool pages = size > Board_Lines;
    widget("Lobby/Board/Up")->set_visible(pages);
    widget("Lobby/Board/Down")->set_visible(pages);
    widget("Lobby/Board/Up")->set_enabled(board_first_ > 0);
    widget("Lobby/Board/Down")->set_enabled(board_first_ + Board_Lines < size);
    // With 50 entries and board_first_ at 20 the text gets 21, 40 and 50; min() matters when fewer
    // than 20 entries are left.
    widget("Lobby/Board/Place")
        ->set_text(pages ? strings_.format("board_place", {std::to_string(board_first_ + 1),
                                                           std::to_string(std::min(size, board_first_ + Board_Lines)),
                                                           std::to_string(size)})
                         : std::string());
    // An own_rank() of 0 stands for no place in the ranking, as places begin at 1.
    widget("Lobby/Board/Own")->set_text(client_.own_rank()
                                            ? strings_.format("own_rank", {std::to_string(client_.own_rank()),
                                                                           std::to_string(client_.ranked())})
                                            : t("not_ranked"));
}

} // namespace hall
