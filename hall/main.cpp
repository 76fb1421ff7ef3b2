// thumpit-hall: the reference game hall. It seats the player at a table of
// the game server (its own, with three bots, unless told to join a shared
// one), starts the game with the room token, relays between the two, and
// ends with the game. Ctrl-C asks the game to end through hall control 4/2.
#include "Game_Process.h"
#include "Hall_Options.h"
#include "Hall_Session.h"
#include "Table_Server.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t wall_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int serve(const hall::Hall_Options& o)
{
    hall::Table_Server server(o.config.rules, o.config.bots);
    if (!server.listen(o.serve_host, o.serve_port)) {
        std::fprintf(stderr, "thumpit-hall: cannot listen on %s:%u\n", o.serve_host.c_str(), o.serve_port);
        return 1;
    }
    std::printf("thumpit-hall: game server on %s:%u with %d bot(s); Ctrl-C ends it\n", o.serve_host.c_str(),
                server.port(), o.config.bots);
    std::fflush(stdout);
    const std::uint64_t start = wall_ms();
    while (!hall::stop_requests())
        server.run_once(5000, wall_ms() - start);
    return 0;
}

} // namespace

namespace {

int run_hall(int argc, char** argv);

} // namespace

// An escaping exception would end the program without unwinding, leaving
// the shared block and the window socket behind: catch it here.
int main(int argc, char** argv)
{
    try {
        return run_hall(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thumpit-hall: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "thumpit-hall: unexpected failure\n");
    }
    return 1;
}

namespace {

int run_hall(int argc, char** argv)
{
    hall::Hall_Options options;
    options.config.rules.seed = std::random_device{}();
    std::string error;
    if (!hall::parse_hall_options(argc, argv, options, error)) {
        std::fprintf(stderr, "thumpit-hall: %s\n%s", error.c_str(), hall::hall_usage());
        return 2;
    }
    if (options.help) {
        std::fputs(hall::hall_usage(), stdout);
        return 0;
    }
    hall::install_stop_requests();
    if (options.serve_only)
        return serve(options);

    // The data folder thumpit/ sits beside the programs in the Windows
    // archive, and beside bin/ in the staged tree.
    const std::string bin = hall::program_folder();
    const bool data_beside = hall::folder_exists(bin + "/thumpit/Config");
    const std::string stage = !options.stage_dir.empty() ? options.stage_dir
                              : data_beside               ? bin
                                                          : hall::parent_folder(bin);
    const std::string game =
        options.game_path.empty() ? bin + "/" + hall::game_program_name() : options.game_path;

    // Everything the session owns (shared block, window socket, connection)
    // goes with it on every way out of this block.
    int code = 0;
    {
        hall::Hall_Session session(options.config);
        if (!session.start(error)) {
            std::fprintf(stderr, "thumpit-hall: %s\n", error.c_str());
            return 1;
        }
        hall::Game_Process child;
        if (options.spawn_game) {
            if (!child.start(game, stage, session.token()))
                return 1;
            session.log().note("game started pid=%d", child.id());
        } else {
            std::printf("thumpit-hall: waiting for a game: thumpit /RoomToken:%s\n", session.token().c_str());
            std::fflush(stdout);
        }

        bool told_lost = false;
        int handled_stops = 0;
        std::uint64_t kill_at = 0; // when a game that was asked to end gets a signal
        bool force_stop = false;
        for (;;) {
            session.run_once(4000);
            if (session.server_lost() && !told_lost) {
                told_lost = true;
                std::fprintf(stderr, "thumpit-hall: lost the game server (the player is told in the game)\n");
            }
            if (hall::stop_requests() > handled_stops) {
                handled_stops = hall::stop_requests();
                if (!child.started())
                    break;
                if (handled_stops == 1 && session.request_quit()) {
                    session.log().note("quit requested: hall control 4/2 sent");
                    kill_at = wall_ms() + 8000;
                } else {
                    kill_at = wall_ms(); // a second Ctrl-C, or no game window yet
                }
            }
            if (session.quit_sent() && kill_at == 0)
                kill_at = wall_ms() + 8000; // --exit-after or a script's quit
            if (child.started() && kill_at && wall_ms() >= kill_at) {
                session.log().note("the game did not end; %s", force_stop ? "killed" : "asked to stop");
                child.stop(force_stop);
                force_stop = true;
                kill_at = wall_ms() + 3000;
            }
            if (child.started()) {
                if (child.ended(code)) {
                    session.log().note("game ended with %d", code);
                    break;
                }
            } else if (session.channel_closed()) {
                break;
            }
        }
        session.close();
    }
    return code;
}

} // namespace
