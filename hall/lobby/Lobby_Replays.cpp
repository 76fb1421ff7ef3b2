/*
 * Shows a list of finished games inside the lobby window, fetches the one clicked and plays it.
 * Requests go out through the client, and the answers come back through its replay hook into
 * fetch_. frame() compares fetch_.changes() with shown_changes_ and redraws on a difference; when
 * the fetch is done it hands the file to watch(), which starts a Replay_Show. build() has to
 * succeed before the page does anything, and frame() must keep being called for a running replay
 * to advance.
 */
#include "lobby/Lobby_Replays.h"

#include "lobby/Lobby_Caption.h"

#include <KiveLabel.h>
#include <KiveUIBuilder.h>
#include <KiveResourceLoad.h>
#include <KiveWidget.h>
#include <KiveWidgetManager.h>
#include <KiveWidgetProgress.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <unistd.h>
#endif

#include <ctime>

namespace hall {

namespace {

// Has to stay at 10 or below, as on_click() reads the row from a single digit of the widget's
// name.
constexpr int Rows = 8;

kive::Widget* widget(const std::string& name) { return kive::Widget_Manager::singleton()->get_widget(name); }

int process_id()
{
#ifdef _WIN32
    return ::_getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

} // namespace

// The sender given to fetch_ captures this and uses client_, so the client must outlive the page
// and the page must stay at its address.
Lobby_Replays_Page::Lobby_Replays_Page(Lobby_Client& client, const Lobby_Strings& strings, Packet_Log& log,
                                       const std::string& game, const std::string& stage, const std::string& folder)
    : client_(client), strings_(strings), log_(log), game_(game), stage_(stage), folder_(folder),
      fetch_([this](WORD sub, const void* data, std::size_t size) { client_.send_record(sub, data, size); }, folder)
{
    client_.set_replay_hook(
        [this](WORD sub, const void* data, std::size_t size) { return fetch_.on_record(sub, data, size); });
#ifdef _WIN32
    ::_mkdir(folder_.c_str());
#else
    ::mkdir(folder_.c_str(), 0700);
#endif
}

Lobby_Replays_Page::~Lobby_Replays_Page()
{
    // The hook captures this, so it is taken off the client before anything it reaches is
    // destroyed.
    client_.set_replay_hook(nullptr);
    show_.reset();
    drop_captions(labels_);
}

// labels_ owns the label. The returned pointer, which rows_ keeps, holds until the destructor,
// because growth of the vector moves the owning pointers and not the labels.
kive::Label* Lobby_Replays_Page::caption(const std::string& name, const std::string& text, const std::string& font)
{
    return add_caption(widget(name), text, font, labels_);
}

void Lobby_Replays_Page::build()
{
    kive::Resource_Load* loader = kive::Resource_Load::singleton();
    loader->load_script("thumpit/gfx/LobbyReplays.sprite", nullptr);
    loader->load_all_resource();
    loader->check_all_loaded();
    {
        // The builder is needed only while it is constructed; what it made is looked up by name
        // afterwards.
        kive::UI_Builder ui("thumpit/UI/LobbyReplays.ui");
    }
    kive::Widget* holder = widget("ReplaysUi");
    kive::Widget* button = widget("Lobby/Replays");
    kive::Widget* page = widget("Replays");
    // Leaving here keeps built_ false, and open() and frame() then do nothing, so a missing layout
    // costs only this page.
    if (!holder || !button || !page || !widget("LobbyPage") || !widget("Lobby"))
        return;
    // Into the lobby's own tree: the button on the lobby page, the page
    // above everything (both parents share the window's centre).
    holder->remove_child(button);
    holder->remove_child(page);
    widget("LobbyPage")->insert_child(button, -1);
    widget("Lobby")->insert_child(page, -1);
    caption("Lobby/Replays", t("replays"), "msyhbd1");
    caption("Replays/Back", t("replay_back"), "msyhbd1");
    widget("Replays/Title")->set_text(t("Replays/Title"));
    // Rows are added in order, so rows_[r] is the text on widget "Replays/R" plus r, which
    // refresh() relies on.
    for (int r = 0; r < Rows; ++r) {
        kive::Label* row = caption("Replays/R" + std::to_string(r), "", "simsun2");
        row->set_position(kive::Point(20.0f, 0.0f));
        row->set_color(kive::Color(0xFF5A3A1A));
        rows_.push_back(row);
    }
    page->set_visible(false);
    built_ = true;
}

void Lobby_Replays_Page::say(const std::string& text)
{
    // An empty text clears the line on the page and is not logged.
    if (!text.empty())
        log_.note("lobby replays say: %s", text.c_str());
    widget("Replays/Msg")->set_text(text);
}

void Lobby_Replays_Page::open()
{
    if (!built_ || show_)
        return;
    open_ = true;
    log_.note("lobby page replays");
    widget("Replays")->set_visible(true);
    widget("LobbyPage")->set_visible(false);
    shown_changes_ = ~0ull;
    if (client_.guest()) {
        // refresh() comes first because it may write a message of its own; the words for guests
        // must be the last ones set. No list is asked for.
        refresh();
        say(t("replay_guest"));
        return;
    }
    fetch_.ask_list();
    // Draws at once the state ask_list() left, without waiting for frame() to notice a change.
    refresh();
}

// Does not bring the lobby page back: the Back click does that itself, while frame() calls this
// when the lobby is no longer showing.
void Lobby_Replays_Page::close()
{
    open_ = false;
    if (!built_)
        return;
    widget("Replays")->set_visible(false);
}

bool Lobby_Replays_Page::on_click(const std::string& name)
{
    if (name == "Lobby/Replays") {
        open();
        return true;
    }
    if (name == "Replays/Back") {
        // While a replay runs, Back does nothing, yet the click still counts as handled.
        if (!show_) {
            close();
            widget("LobbyPage")->set_visible(true);
            log_.note("lobby page lobby");
        }
        return true;
    }
    // The prefix has nine characters and one digit follows, so "Replays/R3" passes and gives row
    // 3, while "Replays/R12" is not ours.
    if (name.compare(0, 9, "Replays/R") != 0 || name.size() != 10)
        return false;
    const std::size_t row = static_cast<std::size_t>(name[9] - '0');
    // A row with no game behind it, or a click during a replay, starts nothing. The note is
    // written only when download() accepts the request.
    if (!show_ && row < fetch_.games().size() && fetch_.download(fetch_.games()[row].id))
        log_.note("lobby replay download %u", fetch_.games()[row].id);
    return true;
}

std::string Lobby_Replays_Page::row_text(const Replay_Game_View& g) const
{
    const std::time_t at = static_cast<std::time_t>(g.start);
    std::tm local{};
#ifdef _WIN32
    // The two variants take their arguments in opposite order: the result comes first here, the
    // time first in localtime_r.
    localtime_s(&local, &at);
#else
    localtime_r(&at, &local);
#endif
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
    // Whole seconds, the rest cut off: 125900 ms gives 125 and reads "2:05". Minutes are not
    // turned into hours, so 3725 s reads "62:05".
    const unsigned s = g.length_ms / 1000;
    char length[16];
    std::snprintf(length, sizeof length, "%u:%02u", s / 60, s % 60);
    std::string players;
    for (int c = 0; c < TABLE_CHAIRS; ++c) {
        // Kind 0 is a free chair. The comma depends on names already added, so a free first chair
        // leaves no stray one in front.
        if (g.kinds[c] == 0)
            continue;
        if (!players.empty())
            players += ", ";
        players += g.names[c];
    }
    // Table ids count from 0 and the player sees them from 1.
    return strings_.format("replay_row", {when, std::to_string(g.table + 1), length, players});
}

void Lobby_Replays_Page::refresh()
{
    // Marks this state as drawn, so frame() calls again only after the next change.
    shown_changes_ = fetch_.changes();
    const auto& games = fetch_.games();
    // While a new list is on its way all rows are hidden, so an old row cannot be clicked by
    // mistake.
    const bool listed = !client_.guest() && fetch_.state() != Replay_Fetch::State::listing;
    for (int r = 0; r < Rows; ++r) {
        // Games past the eighth row are not shown, and rows past the last game are hidden.
        const bool shown = listed && r < static_cast<int>(games.size());
        widget("Replays/R" + std::to_string(r))->set_visible(shown);
        if (shown)
            rows_[static_cast<std::size_t>(r)]->set_text(row_text(games[static_cast<std::size_t>(r)]));
    }
    auto* bar = static_cast<kive::Progress*>(widget("Replays/Bar"));
    const bool loading = fetch_.state() == Replay_Fetch::State::downloading;
    bar->set_visible(loading);
    // The total may still be 0, and the test keeps that from being a divisor. With 300 of 1200
    // received the bar stands at 0.25 and the text below says 25.
    if (loading)
        bar->set_value(fetch_.total() ? static_cast<float>(fetch_.received()) / fetch_.total() : 0.0f);
    switch (fetch_.state()) {
    case Replay_Fetch::State::listing: say(t("replay_listing")); break;
    case Replay_Fetch::State::listed:
        log_.note("lobby replays shows %zu games", games.size());
        say(games.empty() ? t("replay_none") : std::string());
        break;
    case Replay_Fetch::State::downloading: {
        const unsigned percent = fetch_.total() ? static_cast<unsigned>(100.0 * fetch_.received() / fetch_.total()) : 0;
        say(strings_.format("replay_loading", {std::to_string(percent)}));
        break;
    }
    case Replay_Fetch::State::failed: say(strings_.format("replay_failed", {fetch_.why()})); break;
    // Other states, such as done, leave the last message standing.
    default: break;
    }
}

void Lobby_Replays_Page::watch(const Replay_Game_View& game, const std::string& file)
{
    Replay replay;
    std::string error;
    if (!read_replay(file, replay, error)) {
        say(strings_.format("replay_failed", {error}));
        return;
    }
    // Held locally until start() succeeds, so a failed start leaves show_ empty and the page
    // usable.
    auto show = std::make_unique<Replay_Show>(std::move(replay), game.chair);
    // No terminal here to type the controls on: the overlay says where the
    // replay is and leaves out the keys.
    show->viewer().set_texts(&strings_, "replay_overlay_lobby");
    // The process id sets two running lobbies apart and the counter sets the replays of one lobby
    // apart: process 4321 names its second "thumpit-replay-4321-2". A failed start uses up its
    // number too.
    const std::string token = "thumpit-replay-" + std::to_string(process_id()) + "-" + std::to_string(++shows_);
    if (!show->start(game_, stage_, token, true, error)) {
        say(strings_.format("replay_failed", {error}));
        return;
    }
    log_.note("lobby replay watching %s chair %d pid=%d", file.c_str(), game.chair, show->game_id());
    show_ = std::move(show);
    say(t("replay_watching"));
}

void Lobby_Replays_Page::frame(bool in_lobby, std::uint64_t now_ms)
{
    if (!built_)
        return;
    // Comes before the tests of in_lobby and open_, so a replay advances whatever page is showing.
    // The code is read for the log before reset() destroys the show.
    if (show_ && !show_->run_once(now_ms, false)) {
        log_.note("lobby replay ended with %d", show_->code());
        show_.reset();
        say("");
    }
    if (!in_lobby) {
        // Back at the start page (logged out, the connection lost): the
        // page goes; a replay on the screen plays on to its end.
        if (open_)
            close();
        widget("Lobby/Replays")->set_visible(false);
        return;
    }
    widget("Lobby/Replays")->set_visible(true);
    if (!open_)
        return;
    // refresh() stores the new count, so a finished download reaches watch() once and not again on
    // each later frame.
    if (fetch_.changes() != shown_changes_) {
        const bool was_done = fetch_.state() == Replay_Fetch::State::done;
        refresh();
        if (was_done && fetch_.game())
            watch(*fetch_.game(), fetch_.file());
    }
}

} // namespace hall
