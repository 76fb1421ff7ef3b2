// Lobby_Replays_Page: the lobby's "Watch replay" page. The lobby page's button
// opens it; it lists the player's recent finished games (when, which
// table, how long, who sat), and a click downloads that game's file into
// the player's own folder with its progress on a bar, checks it, and shows
// it in the game window as a watcher of the player's own chair, as
// thumpit-hall --replay FILE --chair N does (the same Replay_Show). The
// lobby stays behind and the page comes back when the game window closes.
// A damaged file or a refusal is said in plain words on the page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lobby/Lobby_Client.h"
#include "lobby/Lobby_Strings.h"
#include "lobby/Replay_Fetch.h"
#include "seat/Replay_Show.h"
#include "tools/Packet_Log.h"

namespace kive {
class Label;
class Widget;
} // namespace kive

namespace hall {

class Lobby_Replays_Page {
public:
    // game and stage start the game program; folder keeps the downloads.
    Lobby_Replays_Page(Lobby_Client& client, const Lobby_Strings& strings, Packet_Log& log, const std::string& game,
                       const std::string& stage, const std::string& folder);
    ~Lobby_Replays_Page();

    // Its widgets into the lobby's tree (after the lobby built its own).
    void build();
    // A click on one of its widgets (true: it was one of them).
    bool on_click(const std::string& name);
    // Once a frame; in_lobby: the lobby page is the one showing (else the
    // page goes, and its button with the lobby page).
    void frame(bool in_lobby, std::uint64_t now_ms);
    // The page is open or a replay runs: the lobby keeps its full pace.
    bool busy() const { return open_ || show_ != nullptr; }
    bool watching() const { return show_ != nullptr; }

private:
    void open();
    void close();
    void refresh();
    void say(const std::string& text);
    void watch(const Replay_Game_View& game, const std::string& file);
    std::string row_text(const Replay_Game_View& game) const;
    const std::string& t(const std::string& key) const { return strings_.text(key); }
    kive::Label* caption(const std::string& widget, const std::string& text, const std::string& font);

    Lobby_Client& client_;
    const Lobby_Strings& strings_;
    Packet_Log& log_;
    std::string game_;
    std::string stage_;
    std::string folder_;
    Replay_Fetch fetch_;
    std::unique_ptr<Replay_Show> show_;
    std::vector<std::unique_ptr<kive::Label>> labels_;
    std::vector<kive::Label*> rows_;
    bool open_ = false;
    bool built_ = false;
    std::uint64_t shown_changes_ = ~0ull;
    unsigned shows_ = 0;
};

} // namespace hall
