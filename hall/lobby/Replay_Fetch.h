// Replay_Fetch: the lobby's side of a player's recorded games, without a
// window: it asks the server for the list, downloads one game's file in
// the pieces the server sends (checked to run on from one to the next and
// to stay within the size cap), writes it into the player's own folder
// under a name of its own making, and reads it back as a replay, so a
// damaged file is refused with its offset before any game is started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wire/Hall_Wire.h"

namespace hall {

struct Replay_Game_View {
    std::uint32_t id = 0;
    int table = 0;
    std::int64_t start = 0; // Unix seconds
    std::uint32_t length_ms = 0;
    int kinds[TABLE_CHAIRS] = {};    // 0 nobody, 1 player, 2 bot, 3 guest
    std::string names[TABLE_CHAIRS]; // UTF-8
    int chair = 0;                   // the player's own
};

class Replay_Fetch {
public:
    enum class State { idle, listing, listed, downloading, done, failed };
    // Sends one main-id-2 record to the server.
    using Send = std::function<void(WORD sub, const void* data, std::size_t size)>;

    // folder: where downloaded files go (the player's own folder).
    Replay_Fetch(Send send, std::string folder);

    void ask_list(int count = static_cast<int>(Lobby_Replays_Max));
    // False when the game is not in the list or a download is under way.
    bool download(std::uint32_t id);
    // A record from the server: 2/18, 2/20 and the refusals (2/6) that
    // answer a list or a download. False for a malformed one.
    bool on_record(WORD sub, const void* data, std::size_t size);

    State state() const { return state_; }
    const std::vector<Replay_Game_View>& games() const { return games_; }
    // The game downloading or done.
    const Replay_Game_View* game() const;
    std::uint32_t received() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint32_t total() const { return total_; }
    // Done: the file written and read back whole.
    const std::string& file() const { return file_; }
    // Failed: what to show the player, plain words.
    const std::string& why() const { return why_; }
    // A count that grows with every change.
    std::uint64_t changes() const { return changes_; }

private:
    void fail(const std::string& why);
    void finish();

    Send send_;
    std::string folder_;
    State state_ = State::idle;
    std::vector<Replay_Game_View> games_;
    std::uint32_t id_ = 0;
    std::uint32_t total_ = 0;
    std::string bytes_;
    std::string file_;
    std::string why_;
    std::uint64_t changes_ = 0;
};

} // namespace hall
