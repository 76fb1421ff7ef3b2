// Hall_Options: the command line of thumpit-hall.
#include "app/Hall_Options.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace hall {

namespace {

// Turns the program's arguments into a Hall_Options and writes the help text for them.
// parse_hall_options walks the arguments once, sending numbers through to_number and addresses
// through host_port, and stores each result in the caller's object as it goes; which options may
// be combined is judged only after the last argument. hall_usage reads its defaults from a fresh
// Hall_Options, the same starting point the parser is given. token_file_name stands apart:
// main.cpp calls it after parsing, to name the file that keeps an account's resume token.
bool to_number(const char* text, double low, double high, double& out)
{
    // A null text is an option that came last with no value after it; the parser passes it
    // straight in, so it has to be caught before strtod.
    if (!text || !*text)
        return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod stops at the first character it cannot use, so anything left over refuses the whole
    // text: "12x" fails, "1e3" is 1000. Both bounds are themselves allowed. Fractions pass too,
    // and callers that store an integer cut them off: 2.9 becomes 2.
    if (*end || v < low || v > high)
        return false;
    out = v;
    return true;
}

bool host_port(const std::string& text, std::string& host, WORD& port)
{
    // The last colon splits the text, so a host that has colons of its own keeps them.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos)
        return false;
    double p = 0;
    // The port is checked before anything is written, so a refused text leaves host and port as
    // they were. The lower bound of 1 matters beyond this function: port 0 stays free to mean that
    // no server was named.
    if (!to_number(text.c_str() + colon + 1, 1, 65535, p))
        return false;
    host = text.substr(0, colon);
    if (host.empty())
        host = "127.0.0.1";
    port = static_cast<WORD>(p);
    return true;
}

} // namespace

// Every default is taken from the options as they start, so the text
// cannot fall behind the code.
std::string hall_usage()
{
    // A fresh object rather than the parsed one: --bots 1 --help still shows the built-in number
    // of bots.
    const Hall_Options d;
    const Table_Rules& r = d.config.rules;
    // %g drops needless zeros, so 3.0 prints as 3 and 0.5 as 0.5. It keeps six significant digits,
    // so a default of 1000000 would read 1e+06.
    const auto n = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return std::string(text);
    };
    std::string u;
    u += "usage: thumpit-hall [options]\n";
    u += "  (no options)          a table with an in-process game server and three bots\n";
    u += "  --server HOST:PORT    join a shared game server instead (default: a server in\n";
    u += "                        this process)\n";
    u += "  --serve [HOST:]PORT   run only a shared game server (default host " + d.serve_host + ")\n";
    u += "  --watch HOST:PORT     watch a chair of a shared server's table, as a look-on user\n";
    u += "                        (default: sit and play)\n";
    u += "  --table T             the table --watch follows (default " + n(d.config.watch_table) + ")\n";
    u += "  --chair C             the chair --watch or --replay follows, 0..3 (default " + n(d.config.watch_chair) +
         ")\n";
    // Held in milliseconds but given in seconds. Dividing by 1000.0 and not 1000 keeps a default
    // such as 1500 readable as 1.5.
    u += "  --watch-delay SECONDS how far behind the players watchers of --serve hear the\n";
    u += "                        game, 0..300 (default " + n(d.limits.watch_delay_ms / 1000.0) + ")\n";
    u += "  --no-watchers T|all   a table of --serve that takes no watchers (default: every\n";
    u += "                        table takes them)\n";
    u += "  --bots N              bots at the in-process or shared table, 0..3 beside you\n";
    u += "                        (default " + n(d.config.bots) + ")\n";
    u += "  --tables N            tables of four the shared server holds, with --serve;\n";
    u += "                        1..1000 (default " + n(d.tables) + ")\n";
    const Address_Settings& a = d.limits.address;
    u += "  --address-waiting N   halls of one address waiting for a seat, with --serve\n";
    u += "                        (default " + n(a.waiting) + ")\n";
    u += "  --address-seats N     chairs one address may hold (default " + n(a.seats) + ")\n";
    u += "  --address-joins N     seats one address may take a minute (default " + n(a.joins_per_minute) +
         ",\n                        bursts of " + n(a.join_burst) + ")\n";
    u += "  --address-fps N       frames a second one address may send in all (default " +
         n(a.frames_per_second) + ")\n";
    u += "  --idle-seconds N      a seated hall silent this long loses its chair (default " +
         n(d.limits.idle_ms / 1000.0) + ")\n";
    u += "  --limit-exempt ADDR   an address the per-address limits do not apply to\n";
    u += "                        (default: none)\n";
    u += "  --load HOST:PORT      headless load players on a shared server (with --seats N\n";
    u += "                        and --exit-after SECONDS); prints round trips\n";
    u += "  --seats N             players of --load (default " + n(d.seats) + ")\n";
    u += "  --poll KIND           the game server's and load players' loop: select, epoll,\n";
    u += "                        uring or best (default " + std::string(kivn::poll_kind_name(d.config.poll)) +
         ": io_uring, else epoll)\n";
    u += "  --name NAME           your nickname, UTF-8, where the server keeps no accounts\n";
    u += "                        (default " + d.config.nick + ")\n";
    u += "  --login NAME          log in to the shared server's account NAME; the password is\n";
    u += "                        read from --password-file FILE or $" + std::string(Password_Variable) + ",\n";
    u += "                        never from the command line (default: a guest)\n";
    u += "  --register            make the account of --login first (default: it exists)\n";
    // An empty db stands for the default file, so there is no value to print here and the path is
    // spelled out. main.cpp builds the real one in serve(); change both together.
    u += "  --db PATH|URL|off     the accounts of --serve: an SQLite file, postgresql://...,\n";
    u += "                        or off for guests only (default\n";
    u += "                        $XDG_DATA_HOME/thumpit-server/thumpit.db)\n";
    u += "  --server-name NAME    this --serve among those sharing one database (default\n";
    u += "                        host:port)\n";
    u += "  --room NAME           the room name in the caption, UTF-8 (default " + d.config.room + ")\n";
    u += "  --autoplay-ms N       milliseconds auto play runs once switched on, as the\n";
    u += "                        server grants it (default " + n(r.auto_play_ms) + ")\n";
    u += "  --act-seconds N       seconds between act changes, 0: never (default " + n(r.act_period_ms / 1000.0) +
         ")\n";
    // The seed has no fixed default to show: run_hall draws one from random_device before it
    // parses, and --seed overwrites it.
    u += "  --seed N              seed of the table's dice (default: a new one each run)\n";
    u += "  --exit-after SECONDS  end the game this long after starting it: hall control 4/2\n";
    u += "                        once it is up, a signal while it is not (default: never)\n";
    u += "  --script FILE         play a fixed sequence of server moves (default: none)\n";
    u += "  --log FILE            log every packet in both directions (default: none)\n";
    u += "  --token NAME          the room token (default: made from the process id)\n";
    u += "  --game PATH           the game program (default: bin/thumpit beside this one)\n";
    u += "  --lobby               open the lobby window: play with bots, or log in at a server\n";
    u += "  --no-game             do not start the game; print the token and wait\n";
    u += "  --version             print the version and the commit it was built from\n";
    u += "  --replays DIR         where --serve records every game (default\n";
    u += "                        $XDG_DATA_HOME/thumpit-server/replays)\n";
    u += "  --no-replays          --serve records no games (default: it records them)\n";
    u += "  --check-replay FILE...  re-run recorded games and compare every message the\n";
    u += "                        table sent with the recording; exit 1 on a mismatch, 2\n";
    u += "                        for a damaged file (default: play instead)\n";
    u += "  --replay FILE         show a recorded game in the game window, watching one\n";
    u += "                        chair; type p (pause), 1, 2, 4 (speed), aN (act N), q\n";
    u += "                        and Enter on this terminal (default: play instead)\n";
    return u;
}

// Lower-case letters, digits, '-' and '.' stay; every other byte becomes '_' and two hex digits.
// Account Bob at localhost, port 7000, gives "localhost-7000-_42ob". Escaping capitals keeps Bob
// and bob apart where file names ignore case, and a '/' turns into _2f, so it cannot start a new
// folder. Changing the scheme orphans the token files already saved.
std::string token_file_name(const std::string& host, WORD port, const std::string& login)
{
    std::string out;
    const std::string text = host + "-" + std::to_string(port) + "-" + login;
    // The byte must be unsigned. As a signed char, a UTF-8 byte such as 0xC3 would reach %02x as a
    // negative int, print as ffffffc3 and be cut off by the four-byte buffer.
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "_%02x", c);
            out += hex;
        }
    }
    return out;
}

// Options are applied from left to right, so a repeated one overrides the earlier value, except
// those that add to a list. On false, o keeps whatever was stored before the error; run_hall then
// prints the message with the usage and exits with 2.
bool parse_hall_options(int argc, const char* const* argv, Hall_Options& o, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only a look ahead: flags without a value leave it alone, and the next round reads it as
        // an option of its own.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        double n = 0;
        // Takes the outcome of a check already made. Success steps i over the value, and the
        // loop's own ++i then reaches the next option; failure names the option in error. Call it
        // once for each value, or an argument is skipped.
        auto need = [&](bool ok) {
            if (!ok)
                error = "bad or missing value for " + arg;
            else
                ++i;
            return ok;
        };
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--no-game") {
            o.spawn_game = false;
        } else if (arg == "--lobby") {
            o.lobby = true;
        } else if (arg == "--server") {
            // The test of value comes first because host_port takes a std::string, which cannot be
            // built from null. A nonzero server_port is what the checks after the loop take as a
            // shared server.
            if (!need(value && host_port(value, o.config.server_host, o.config.server_port)))
                return false;
        } else if (arg == "--serve") {
            std::string v = value ? value : "";
            if (v.find(':') == std::string::npos)
                v = "127.0.0.1:" + v;
            if (!need(value && host_port(v, o.serve_host, o.serve_port)))
                return false;
            o.serve_only = true;
        } else if (arg == "--watch") {
            // Shares its host and port with --server, so the later of the two decides where to
            // connect.
            if (!need(value && host_port(value, o.config.server_host, o.config.server_port)))
                return false;
            o.config.watch = true;
        } else if (arg == "--table") {
            // Tables count from 0, so 999 is the last one that --tables 1000 can make.
            if (!need(to_number(value, 0, 999, n)))
                return false;
            o.config.watch_table = static_cast<int>(n);
        } else if (arg == "--chair") {
            if (!need(to_number(value, 0, TABLE_CHAIRS - 1, n)))
                return false;
            o.config.watch_chair = static_cast<int>(n);
            // Whether this run watches a live table or a replay may not be known yet, so the chair
            // is stored for both.
            o.replay_chair = o.config.watch_chair;
        } else if (arg == "--watch-delay") {
            if (!need(to_number(value, 0, Table_Server::Max_Watch_Delay_Ms / 1000.0, n)))
                return false;
            // Rounded, since a decimal fraction is seldom exact in binary: 1.005 * 1000 comes out
            // just under 1005, and a plain cast would give 1004.
            o.limits.watch_delay_ms = static_cast<std::uint32_t>(n * 1000 + 0.5);
        } else if (arg == "--no-watchers") {
            // The word is tried before the number, and as need() is not called on this path, i is
            // moved on by hand.
            if (value && std::strcmp(value, "all") == 0) {
                o.no_watchers = true;
                ++i;
            } else {
                if (!need(to_number(value, 0, 999, n)))
                    return false;
                // Repeating the option adds tables. serve() looks up each table it has in this
                // list, so a number past its last table has no effect.
                o.no_watch_tables.push_back(static_cast<int>(n));
            }
        } else if (arg == "--bots") {
            if (!need(to_number(value, 0, 4, n)))
                return false;
            o.config.bots = static_cast<int>(n);
        } else if (arg == "--load") {
            if (!need(value && host_port(value, o.load_host, o.load_port)))
                return false;
            o.load_only = true;
        } else if (arg == "--seats") {
            if (!need(to_number(value, 1, 10000, n)))
                return false;
            o.seats = static_cast<int>(n);
        } else if (arg == "--poll") {
            if (!need(kivn::parse_poll_kind(value, &o.config.poll)))
                return false;
        } else if (arg == "--tables") {
            if (!need(to_number(value, 1, 1000, n)))
                return false;
            o.tables = static_cast<int>(n);
        } else if (arg == "--address-waiting" || arg == "--address-seats" || arg == "--address-joins" ||
                   arg == "--address-fps") {
            // The four options share one range. Its lower bound is 1, so none of these limits can
            // be set to zero.
            if (!need(to_number(value, 1, 1000000, n)))
                return false;
            const std::uint32_t v = static_cast<std::uint32_t>(n);
            Address_Settings& a = o.limits.address;
            if (arg == "--address-waiting")
                a.waiting = v;
            else if (arg == "--address-seats")
                a.seats = v;
            else if (arg == "--address-joins")
                a.joins_per_minute = v;
            else {
                a.frames_per_second = v;
                // The burst follows the rate at two seconds' worth: --address-fps 50 allows a
                // burst of 100.
                a.frame_burst = 2 * v;
            }
        } else if (arg == "--idle-seconds") {
            if (!need(to_number(value, 1, 86400, n)))
                return false;
            o.limits.idle_ms = static_cast<std::uint32_t>(n * 1000);
            // At least three heartbeat periods must fit into the idle time, or a short limit could
            // run out between two of them. With --idle-seconds 9 the heartbeat is at most 3000 ms;
            // a heartbeat that is already shorter stays.
            o.limits.heartbeat_ms = std::min(o.limits.heartbeat_ms, o.limits.idle_ms / 3);
        } else if (arg == "--limit-exempt") {
            if (!need(value && *value))
                return false;
            // Kept as plain text here; serve() hands it to the server and refuses to start if it
            // is not an address.
            o.limit_exempt.push_back(value);
        } else if (arg == "--name") {
            if (!need(value && *value))
                return false;
            o.config.nick = value;
        } else if (arg == "--login") {
            if (!need(value && *value))
                return false;
            o.config.login = value;
        } else if (arg == "--register") {
            o.config.register_account = true;
        } else if (arg == "--password-file") {
            if (!need(value && *value))
                return false;
            // Binary mode leaves a '\r' in place on every system, so the strip below works the
            // same everywhere. Only the first line counts, and blanks in it are part of the
            // password.
            std::ifstream in(value, std::ios::binary);
            std::string line;
            // An empty file fails here as well, as getline finds nothing to read. A file whose
            // first line is blank passes and leaves the password empty, so the environment
            // variable is tried later.
            if (!in || !std::getline(in, line)) {
                error = std::string("cannot read the password file ") + value;
                return false;
            }
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            o.config.password = line;
        } else if (arg == "--password") {
            // Has a branch of its own so that the user learns the other ways, not just that the
            // option is unknown. The message does not repeat the password.
            error = "a password is never taken on the command line (others can read it there): "
                    "use --password-file FILE or $THUMPIT_PASSWORD";
            return false;
        } else if (arg == "--db") {
            // An empty value is refused because an empty db already means the default file; "off"
            // passes through as ordinary text for serve() to interpret.
            if (!need(value && *value))
                return false;
            o.db = value;
        } else if (arg == "--server-name") {
            if (!need(value && *value))
                return false;
            o.server_name = value;
        } else if (arg == "--room") {
            if (!need(value && *value))
                return false;
            o.config.room = value;
        } else if (arg == "--autoplay-ms") {
            // The upper bound is the largest 32-bit unsigned number, which a double holds exactly,
            // so the cast below cannot overflow.
            if (!need(to_number(value, 0, 4294967295.0, n)))
                return false;
            o.config.rules.auto_play_ms = static_cast<std::uint32_t>(n);
        } else if (arg == "--act-seconds") {
            if (!need(to_number(value, 0, 86400, n)))
                return false;
            o.config.rules.act_period_ms = static_cast<std::uint32_t>(n * 1000);
        } else if (arg == "--seed") {
            if (!need(to_number(value, 0, 4294967295.0, n)))
                return false;
            o.config.rules.seed = static_cast<std::uint32_t>(n);
        } else if (arg == "--exit-after") {
            // Zero is refused because load() reads an exit time of 0 or less as no limit.
            if (!need(to_number(value, 0.001, 1e7, n)))
                return false;
            o.config.exit_after_s = n;
        } else if (arg == "--script") {
            if (!need(value && *value))
                return false;
            o.config.script_path = value;
        } else if (arg == "--log") {
            if (!need(value && *value))
                return false;
            o.config.log_path = value;
        } else if (arg == "--token") {
            if (!need(value && *value))
                return false;
            o.config.token = value;
        } else if (arg == "--game") {
            if (!need(value && *value))
                return false;
            o.game_path = value;
        } else if (arg == "--replays") {
            if (!need(value && *value))
                return false;
            o.replay_folder = value;
        } else if (arg == "--no-replays") {
            o.record_replays = false;
        } else if (arg == "--replay") {
            if (!need(value && *value))
                return false;
            o.replay_file = value;
        } else if (arg == "--check-replay") {
            if (!need(value && *value))
                return false;
            // Every argument after it is a file.
            for (; i < argc; ++i)
                o.check_replays.push_back(argv[i]);
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // Checked after the loop so that the order of the options does not matter: --login may stand
    // before its --server or --password-file.
    if (!o.config.login.empty()) {
        if (o.config.server_port == 0) {
            error = "--login needs a shared server (--server HOST:PORT)";
            return false;
        }
        // The file wins; the environment is asked only when it gave nothing. getenv returns null
        // for an unset variable, which must not be assigned to a string.
        if (o.config.password.empty()) {
            const char* env = std::getenv(Password_Variable);
            if (env)
                o.config.password = env;
        }
        if (o.config.password.empty()) {
            error = std::string("--login needs the password in --password-file FILE or $") + Password_Variable;
            return false;
        }
    } else if (o.config.register_account) {
        error = "--register needs --login NAME";
        return false;
    }
    if (o.config.watch && !o.config.login.empty()) {
        error = "--watch needs no --login: a watcher is nobody at the table";
        return false;
    }
    // --watch sets server_port too, so a script is refused beside it as well.
    if (!o.config.script_path.empty() && o.config.server_port != 0) {
        error = "--script plays against the in-process server; it cannot be combined with --server";
        return false;
    }
    return true;
}

} // namespace hall
