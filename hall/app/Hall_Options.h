// Hall_Options: the command line of thumpit-hall.
#pragma once

#include <string>
#include <vector>

#include "server/Table_Server.h"
#include "seat/Hall_Session.h"

namespace hall {

struct Hall_Options
{
    Hall_Config config;
    std::string game_path;   // empty: bin/thumpit beside this program
    std::string stage_dir;   // empty: the folder above this program's bin/
    bool spawn_game = true;  // --no-game: wait for a game started by hand
    bool serve_only = false; // --serve: only the game server
    bool lobby = false;      // --lobby: the lobby window
    std::string serve_host = "127.0.0.1";
    WORD serve_port = 0;
    int tables = 1;          // --tables: tables of the shared server
    Server_Limits limits;    // --address-*, --idle-seconds: the shared server's limits
    std::vector<std::string> limit_exempt; // --limit-exempt: addresses without them
    bool load_only = false;  // --load: headless load players only
    std::string load_host = "127.0.0.1";
    WORD load_port = 0;
    int seats = 100;         // --seats: players of --load
    // --db: the accounts of --serve (an SQLite file or postgresql://...);
    // empty: the default file; "off": guests only.
    std::string db;
    std::string server_name; // --server-name: this server among those sharing a database
    // --serve records every table's game here (--replays DIR; empty: the
    // default folder); --no-replays records nothing.
    std::string replay_folder;
    bool record_replays = true;
    std::vector<std::string> check_replays; // --check-replay FILE...: re-run and compare
    // --no-watchers T (or all): tables of --serve that take no watchers.
    std::vector<int> no_watch_tables;
    bool no_watchers = false;
    std::string replay_file; // --replay FILE: show a recorded game
    int replay_chair = 0;    // --chair N: the chair it watches
    bool help = false;
    bool version = false;    // --version: print the version and end
};

// The environment variable a --login's password may come from.
constexpr const char* Password_Variable = "THUMPIT_PASSWORD";

// False with a message for an unknown option or a bad value.
bool parse_hall_options(int argc, const char* const* argv, Hall_Options& options, std::string& error);

// The --help text, every default included.
std::string hall_usage();

// The resume token's file name for an account on a server: only letters,
// digits and hex escapes, so a name cannot reach outside the folder.
std::string token_file_name(const std::string& host, WORD port, const std::string& login);

} // namespace hall
