// thumpit-hall: the reference game hall. It seats the player at a table of
// the game server (its own, with three bots, unless told to join a shared
// one), starts the game with the room token, relays between the two, and
// ends with the game. Ctrl-C asks the game to end through hall control 4/2.
#include "accounts/Player_Directory.h"
#include "seat/Game_Process.h"
#include "app/Hall_Options.h"
#include "seat/Hall_Session.h"
#include "lobby/Lobby_Strings.h"
#include "lobby/Lobby_Window.h"
#include "seat/Player_Folder.h"
#include "seat/Replay_Show.h"
#include "seat/Replay_Viewer.h"
#include "server/Load_Client.h"
#include "server/Table_Server.h"
#include "replay/Replay_File.h"
#include "replay/Replay_Run.h"
#include "replay/Replay_Store.h"
#include "thumpit_version.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <random>
#include <string>
#include <vector>

namespace {

std::uint64_t wall_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A thousand players need more descriptors than the usual soft limit.
void raise_descriptor_limit()
{
#ifndef _WIN32
    rlimit files;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
#endif
}

int serve(const hall::Hall_Options& o)
{
    raise_descriptor_limit();
    hall::Table_Server server(o.config.rules, o.config.bots, o.tables, o.limits, o.config.poll);
    for (const std::string& address : o.limit_exempt)
        if (!server.exempt_address(address)) {
            std::fprintf(stderr, "thumpit-hall: --limit-exempt %s is not an address\n", address.c_str());
            return 1;
        }
    for (int t = 0; t < server.tables(); ++t)
        if (o.no_watchers ||
            std::find(o.no_watch_tables.begin(), o.no_watch_tables.end(), t) != o.no_watch_tables.end())
            server.set_watching(t, false, o.limits.watch_delay_ms);
    if (!server.listen(o.serve_host, o.serve_port)) {
        std::fprintf(stderr, "thumpit-hall: cannot listen on %s:%u\n", o.serve_host.c_str(), o.serve_port);
        return 1;
    }
    // The accounts: a database given is a database needed; the default
    // file is skipped only by a build without accounts.
    std::unique_ptr<hall::Player_Directory> directory;
    std::string accounts = "guests only";
    if (o.db != "off" && (hall::accounts_available() || !o.db.empty())) {
        hall::Directory_Options d;
        d.where = o.db;
        if (d.where.empty()) {
            const std::string folder = hall::user_data_folder("thumpit-server");
            if (folder.empty()) {
                std::fprintf(stderr, "thumpit-hall: no data folder for the accounts ($XDG_DATA_HOME or $HOME); use --db\n");
                return 1;
            }
            d.where = folder + "/thumpit.db";
        }
        d.server = !o.server_name.empty() ? o.server_name : o.serve_host + ":" + std::to_string(server.port());
        d.start_gold = o.config.rules.start_gold;
        std::string error;
        directory = hall::open_player_directory(d, error);
        if (!directory) {
            std::fprintf(stderr, "thumpit-hall: %s\n", error.c_str());
            return 1;
        }
        server.set_directory(directory.get());
        accounts = "accounts in " + hall::shown_location(d.where);
    }
    if (o.record_replays) {
        const std::string folder = o.replay_folder.empty() ? hall::default_replay_folder() : o.replay_folder;
        std::string why;
        if (!hall::prepare_replay_folder(folder, why)) {
            std::fprintf(stderr, "thumpit-hall: cannot keep replays: %s (--replays DIR or --no-replays)\n",
                         why.c_str());
            return 1;
        }
        server.set_recording([folder](int table, const std::string& state, std::uint64_t now) {
            return hall::start_replay(folder, table, state, now);
        });
        server.set_replay_folder(folder);
        std::printf("thumpit-hall: every game is recorded in %s\n", folder.c_str());
    }
    std::printf("thumpit-hall: game server on %s:%u, %d table(s) with %d bot(s) each, %s, polling with %s; "
                "Ctrl-C ends it\n",
                o.serve_host.c_str(), server.port(), server.tables(), o.config.bots, accounts.c_str(),
                server.poll_name());
    std::fflush(stdout);
    hall::install_report_requests();
    const std::uint64_t start = wall_ms();
    std::uint64_t next_report = start + 60000;
    int reports = hall::report_requests();
    while (!hall::stop_requests()) {
        server.run_once(5000, wall_ms() - start);
        // Every minute, and whenever the operator asks (SIGUSR1).
        if (wall_ms() >= next_report || hall::report_requests() != reports) {
            reports = hall::report_requests();
            next_report = wall_ms() + 60000;
            server.report(hall::process_cpu_seconds());
        }
    }
    server.end_records();
    server.report(hall::process_cpu_seconds());
    return 0;
}

// Re-runs recorded games: 0 when every one said the same as live, 1 on a
// mismatch, 2 when a file is not a complete replay.
int check_replays(const std::vector<std::string>& files)
{
    int status = 0;
    double minutes = 0;
    std::uint64_t mismatches = 0;
    for (const std::string& file : files) {
        hall::Replay replay;
        std::string error;
        if (!hall::read_replay(file, replay, error)) {
            std::fprintf(stderr, "thumpit-hall: %s: %s\n", file.c_str(), error.c_str());
            status = 2;
            continue;
        }
        const hall::Replay_Check c = hall::check_replay(replay);
        if (!c.ok) {
            std::fprintf(stderr, "thumpit-hall: %s: %s\n", file.c_str(), c.error.c_str());
            status = 2;
            continue;
        }
        minutes += c.table_ms / 60000.0;
        mismatches += c.mismatches;
        std::printf("%s: table %d, %.2f table-minutes, %llu inputs, %llu messages, %llu checkpoints, %llu acts, "
                    "%llu mismatches\n",
                    file.c_str(), replay.table, c.table_ms / 60000.0, static_cast<unsigned long long>(c.inputs),
                    static_cast<unsigned long long>(c.messages), static_cast<unsigned long long>(c.checkpoints),
                    static_cast<unsigned long long>(c.acts), static_cast<unsigned long long>(c.mismatches));
        if (c.mismatches && status == 0)
            status = 1;
    }
    std::printf("replays checked %zu, %.2f table-minutes, %llu mismatches\n", files.size(), minutes,
                static_cast<unsigned long long>(mismatches));
    return status;
}

// Headless players against a shared server until Ctrl-C or --exit-after.
int load(const hall::Hall_Options& o)
{
    raise_descriptor_limit();
    hall::Load_Options options;
    options.host = o.load_host;
    options.port = o.load_port;
    options.seats = o.seats;
    options.seed = o.config.rules.seed;
    options.poll = o.config.poll;
    hall::Load_Client client(options);
    if (!client.open()) {
        std::fprintf(stderr, "thumpit-hall: cannot connect to %s:%u\n", o.load_host.c_str(), o.load_port);
        return 1;
    }
    const std::uint64_t start = wall_ms();
    std::uint64_t report = start + 5000;
    while (!hall::stop_requests() && (o.config.exit_after_s <= 0 || wall_ms() < start + o.config.exit_after_s * 1000.0)) {
        client.run_once(1000);
        if (wall_ms() >= report) {
            report += 5000;
            std::vector<double> trips = client.figures().round_trip_ms;
            std::sort(trips.begin(), trips.end());
            const auto at = [&](double q) {
                return trips.empty() ? 0.0 : trips[std::min(trips.size() - 1, static_cast<std::size_t>(q * trips.size()))];
            };
            std::printf("seated %d, strikes %llu, round trip ms p50 %.3f p99 %.3f\n", client.figures().seated,
                        static_cast<unsigned long long>(client.figures().strikes), at(0.5), at(0.99));
            std::fflush(stdout);
            client.reset_figures();
        }
    }
    return 0;
}

} // namespace

namespace {

int run_hall(int argc, char** argv);

// The replay's controls are typed on the hall's terminal: a line each, read
// on a thread of their own so that the loop never waits for the keyboard,
// the same way on every system.
class Terminal_Lines {
public:
    Terminal_Lines()
    {
        std::thread([this] {
            std::string line;
            while (std::getline(std::cin, line)) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
        }).detach();
    }
    bool next(std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lines_.empty())
            return false;
        line = lines_.front();
        lines_.pop_front();
        return true;
    }

private:
    std::mutex mutex_;
    std::deque<std::string> lines_;
};

// Shows a recorded game in the game window until the game ends.
int replay(const hall::Hall_Options& o, const std::string& game, const std::string& stage)
{
    hall::Replay recorded;
    std::string error;
    if (!hall::read_replay(o.replay_file, recorded, error)) {
        std::fprintf(stderr, "thumpit-hall: %s: %s\n", o.replay_file.c_str(), error.c_str());
        return 2;
    }
    const std::string token =
        o.config.token.empty() ? "thumpit-replay-" + std::to_string(wall_ms() % 1000000) : o.config.token;
    hall::Replay_Show show(std::move(recorded), o.replay_chair);
    // The overlay in the player's language; without the texts it is Chinese.
    hall::Lobby_Strings texts;
    std::string texts_error;
    if (texts.load(stage + "/thumpit/Lobby",
                   hall::lobby_language(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LANG")),
                   texts_error))
        show.viewer().set_texts(&texts);
    if (!show.start(game, stage, token, o.spawn_game, error)) {
        std::fprintf(stderr, "thumpit-hall: %s\n", error.c_str());
        return 1;
    }
    if (!o.spawn_game)
        std::printf("thumpit-hall: waiting for a game: thumpit /RoomToken:%s\n", token.c_str());
    const hall::Replay& shown = show.replay();
    std::printf("thumpit-hall: replay of table %d, chair %d, %d acts, %llu s; type p, 1, 2, 4, aN or q and Enter\n",
                shown.table, o.replay_chair, show.viewer().act_count() - 1,
                static_cast<unsigned long long>((shown.end_now - shown.start_now) / 1000));
    std::fflush(stdout);
    Terminal_Lines terminal;
    for (;;) {
        const std::uint64_t now = wall_ms();
        std::string line;
        while (terminal.next(line)) {
            const std::uint64_t started = wall_ms();
            const bool done = show.viewer().command(line, wall_ms());
            std::printf("thumpit-hall: %s %s (%llu ms)\n", line.c_str(), done ? "done" : "not understood",
                        static_cast<unsigned long long>(wall_ms() - started));
            std::fflush(stdout);
        }
        if (!show.run_once(now, hall::stop_requests() > 0))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return show.code();
}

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
        std::fprintf(stderr, "thumpit-hall: %s\n%s", error.c_str(), hall::hall_usage().c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(hall::hall_usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("thumpit-hall %s\n", THUMPIT_VERSION_TEXT);
        return 0;
    }
    options.config.build = std::string("thumpit-hall ") + THUMPIT_VERSION_TEXT;
    if (!options.check_replays.empty())
        return check_replays(options.check_replays);
    hall::install_stop_requests();
    if (options.serve_only)
        return serve(options);
    if (options.load_only)
        return load(options);

    // The data folder thumpit/ sits beside bin/ in the staged tree, where
    // the game runs; beside the programs in the Windows archive and the
    // installed program, which are only read: there the game runs in the
    // player's own folder, brought up to date from the data on every start.
    const std::string bin = hall::program_folder();
    const bool data_beside = hall::folder_exists(bin + "/thumpit/Config");
    std::string stage = !options.stage_dir.empty() ? options.stage_dir : hall::parent_folder(bin);
    if (options.stage_dir.empty() && data_beside && options.spawn_game) {
        hall::Player_Folder player;
        if (!hall::prepare_player_folder(bin + "/thumpit", hall::player_data_base(), player, error)) {
            std::fprintf(stderr, "thumpit-hall: cannot prepare the player's folder: %s\n", error.c_str());
            return 1;
        }
        stage = player.folder;
    }
    const std::string game =
        options.game_path.empty() ? bin + "/" + hall::game_program_name() : options.game_path;
    if (!options.replay_file.empty())
        return replay(options, game, stage);

    if (options.lobby) {
        hall::Lobby_Config lobby;
        lobby.stage = stage;
        lobby.game = game;
        lobby.seat = options.config;
        lobby.seat.console = stderr;
        lobby.log_path = options.config.log_path;
        lobby.data_folder = hall::user_data_folder("thumpit-hall");
        lobby.language = hall::lobby_language(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LANG"));
        hall::Lobby_Window window(lobby);
        return window.run();
    }

    // Everything the session owns (shared block, window socket, connection)
    // goes with it on every way out of this block.
    // An account's resume token is kept per server and name, so that a
    // hall started again soon takes the chair it left.
    if (!options.config.login.empty() && options.config.token_file.empty()) {
        const std::string folder = hall::user_data_folder("thumpit-hall");
        if (!folder.empty())
            options.config.token_file = folder + "/resume-" + hall::token_file_name(options.config.server_host,
                                                                                  options.config.server_port,
                                                                                  options.config.login);
    }

    int code = 0;
    {
        hall::Hall_Session session(options.config);
        if (!session.start(error)) {
            std::fprintf(stderr, "thumpit-hall: %s\n", error.c_str());
            return 1;
        }
        // The game starts only once the server has given us a chair: a
        // game with four blank seats and no word helps nobody.
        while (!session.seated() && !session.failed() && !hall::stop_requests())
            session.run_once(100000);
        if (!session.seated()) {
            session.close();
            return session.failed() ? 1 : 0;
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
            // --exit-after before the game has a window: nothing to ask it,
            // it is stopped.
            if (session.exit_due() && !session.quit_sent() && kill_at == 0)
                kill_at = wall_ms();
            if (child.started() && kill_at && wall_ms() >= kill_at) {
                session.log().note("the game did not end; %s", force_stop ? "killed" : "asked to stop");
                child.stop(force_stop);
                force_stop = true;
                kill_at = wall_ms() + 3000;
            }
            if (child.started()) {
                if (child.ended(code)) {
                    session.log().note("game ended with %d", code);
                    session.leave_table();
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
