/*
 * Runs the viewer and the game process as one loop. start opens the viewer's side before spawning
 * the game on it, then run_once is called until it answers false. The first quit request sets an 8
 * s deadline, and over_ latches the end and closes the viewer.
 */
#include "seat/Replay_Show.h"

namespace hall {

Replay_Show::Replay_Show(Replay replay, int chair)
    : replay_(std::move(replay)), viewer_(std::make_unique<Replay_Viewer>(replay_, chair))
{}

Replay_Show::~Replay_Show()
{
    if (game_.started() && !over_) {
        int code = 0;
        if (!game_.ended(code))
            game_.stop(true);
    }
    viewer_->close();
}

bool Replay_Show::start(const std::string& program, const std::string& stage, const std::string& token, bool spawn,
                        std::string& error)
{
    if (!viewer_->start(token, error))
        return false;
    if (spawn && !game_.start(program, stage, token)) {
        error = "the game program " + program + " cannot be started";
        return false;
    }
    return true;
}

bool Replay_Show::run_once(std::uint64_t now, bool stop)
{
    if (over_)
        return false;
    viewer_->run_once(now);
    if ((viewer_->quit_asked() || stop) && !quit_sent_) {
        quit_sent_ = true;
        viewer_->request_quit();
        kill_at_ = now + 8000;
    }
    if (game_.started()) {
        if (game_.ended(code_))
            over_ = true;
        else if (kill_at_ && now >= kill_at_) {
            // The game did not go when asked: ended, then given 3 s more.
            game_.stop(true);
            // Moving the deadline on keeps stop from being repeated every round: asked at 10000,
            // the game is stopped at 18000 and again at 21000 if it still runs.
            kill_at_ = now + 3000;
        }
    } else if (viewer_->channel_closed() || quit_sent_) {
        over_ = true;
    }
    if (over_)
        viewer_->close();
    return !over_;
}

} // namespace hall
