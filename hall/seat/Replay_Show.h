// Replay_Show: a recorded game on the screen from start to end: the replay
// viewer and the game program it shows the game in, one round at a time,
// so that the plain hall (thumpit-hall --replay) and the lobby's "Watch
// replay" run the same code. Asked to stop, it sends the game its hall
// control to end, and ends it itself if the game does not go in time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "replay/Replay_File.h"
#include "seat/Game_Process.h"
#include "seat/Replay_Viewer.h"

namespace hall {

class Replay_Show {
public:
    // The replay is kept here for as long as the show runs.
    Replay_Show(Replay replay, int chair);
    ~Replay_Show();

    // The viewer's shared block and window under token, and the game
    // (program in stage) started on it; with spawn false nobody starts the
    // game (a test or a person starts it). False with a reason.
    bool start(const std::string& program, const std::string& stage, const std::string& token, bool spawn,
               std::string& error);
    // One round at wall_ms; stop: end the game now. False once it is over.
    bool run_once(std::uint64_t wall_ms, bool stop);
    // The game's exit code once over (0 when no game was started).
    int code() const { return code_; }
    bool spawned() const { return game_.started(); }
    int game_id() const { return game_.id(); }

    Replay_Viewer& viewer() { return *viewer_; }
    const Replay& replay() const { return replay_; }

private:
    Replay replay_;
    std::unique_ptr<Replay_Viewer> viewer_;
    Game_Process game_;
    bool quit_sent_ = false;
    std::uint64_t kill_at_ = 0;
    int code_ = 0;
    bool over_ = false;
};

} // namespace hall
