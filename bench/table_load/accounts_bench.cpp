// bench_table_accounts: a game server holding 250 tables of four (in a child
// process of its own, on the epoll back end) and 1,000 headless players
// from this process, all on loopback. After every player is seated and a
// warm-up, it measures for a fixed time: the round trip from a strike
// record sent to its strike result received (p50, p99, max), and the
// server's CPU time per player, and how often the server and the players
// were preempted meanwhile (with the machine's load). Last line:
//   table load p99 ms at 1000 players: X (guests, then accounts)
// It runs twice, side by side: the players as guests, then the same
// players with accounts in an SQLite file (each round's gold committed
// before the players hear it), printing both, the commits per second and
// the file's growth per player-hour.
// Options: --players N (default 1000), --seconds S (default 15).
#include "accounts/Account_Service.h"
#include "accounts/Secrets.h"
#include "accounts/Store_Sqlite.h"
#include "Process_Figures.h"
#include "server/Load_Client.h"
#include "server/Table_Server.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using bench_table::cpu_seconds;
using bench_table::preemptions;
using bench_table::raise_descriptor_limit;

volatile sig_atomic_t stop_server = 0;
void on_term(int) { stop_server = 1; }

double load_average()
{
    std::ifstream in("/proc/loadavg");
    double one = 0;
    in >> one;
    return one;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    return v[at];
}

struct Run {
    hall::Load_Figures figures;
    double wall = 0, cpu = 0;
    unsigned long long server_preemptions = 0, client_preemptions = 0;
    std::uint64_t commits = 0;
    bool ok = false;
};

// Pages of the database as a reader sees it (the WAL included).
std::int64_t database_bytes(const std::string& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 0;
    std::int64_t pages = 0, size = 0;
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        pages = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr);
    if (sqlite3_step(s) == SQLITE_ROW)
        size = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return pages * size;
}

// One server child and the players; db empty: guests, no accounts.
Run run(int players, double seconds, const std::string& db, std::int64_t* grown)
{
    Run out;
    const int tables = (players + 3) / 4;
    hall::Table_Rules rules;
    rules.seed = 2024;
    rules.act_period_ms = 0; // steady play; act changes only pause the moles

    // Accounts made beforehand, each with a resume token, so that seating a
    // thousand players costs no thousand password checks.
    std::vector<std::array<std::uint8_t, 32>> tokens;
    if (!db.empty()) {
        std::string error;
        auto store = hall::Store_Sqlite::open(db, error);
        if (!store) {
            std::fprintf(stderr, "bench_table_load: %s\n", error.c_str());
            return out;
        }
        const std::string hash = hall::hash_password("load player");
        for (int i = 0; i < players; ++i) {
            hall::Account a;
            store->create("load" + std::to_string(i), "load" + std::to_string(i), hash, rules.start_gold, a);
            const hall::Resume_Token t = hall::new_resume_token();
            store->save_token(a.id, hall::token_digest(t), 4102444800);
            tokens.push_back(t);
        }
    }
    auto* commits = static_cast<std::uint64_t*>(
        ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *commits = 0;
    int ready[2];
    if (::pipe(ready) != 0)
        return out;
    std::fflush(stdout);
    stop_server = 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        signal(SIGTERM, on_term);
        hall::Table_Server server(rules, 0, tables);
        server.set_log(nullptr);
        // The whole crowd comes from loopback: one address, not one vandal.
        server.exempt_address("127.0.0.1");
        std::unique_ptr<hall::Player_Directory> directory;
        if (!db.empty()) {
            hall::Directory_Options d;
            d.where = db;
            d.server = "bench";
            std::string error;
            directory = hall::open_player_directory(d, error);
            if (!directory)
                ::_exit(1);
            server.set_directory(directory.get());
        }
        if (!server.listen("127.0.0.1", 0))
            ::_exit(1);
        const WORD port = server.port();
        if (::write(ready[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        const std::uint64_t start = hall::steady_us();
        auto* service = dynamic_cast<hall::Account_Service*>(directory.get());
        while (!stop_server) {
            server.run_once(2000, (hall::steady_us() - start) / 1000);
            if (service)
                *commits = service->commits();
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    WORD port = 0;
    if (child < 0 || ::read(ready[0], &port, sizeof port) != sizeof port) {
        std::fprintf(stderr, "bench_table_load: the server did not start\n");
        return out;
    }
    ::close(ready[0]);

    hall::Load_Options options;
    options.port = port;
    options.seats = players;
    options.tokens = tokens;
    hall::Load_Client client(options);
    if (!client.open()) {
        std::fprintf(stderr, "bench_table_load: no connection\n");
        ::kill(child, SIGTERM);
        return out;
    }
    const std::uint64_t seat_deadline = hall::steady_us() + 20000000;
    while (client.figures().seated + client.figures().refused < players && hall::steady_us() < seat_deadline)
        client.run_once(1000);
    // Warm up: the first moles come 1.5 s after the seat.
    const std::uint64_t warm = hall::steady_us() + 3000000;
    while (hall::steady_us() < warm)
        client.run_once(1000);
    client.reset_figures();

    const double cpu_before = cpu_seconds(child);
    const unsigned long long server_preempted = preemptions(child), client_preempted = preemptions(::getpid());
    const std::uint64_t commits_before = *commits;
    const std::int64_t bytes_before = db.empty() ? 0 : database_bytes(db);
    const std::uint64_t start = hall::steady_us();
    const std::uint64_t end = start + static_cast<std::uint64_t>(seconds * 1e6);
    while (hall::steady_us() < end)
        client.run_once(1000);
    out.wall = static_cast<double>(hall::steady_us() - start) / 1e6;
    out.cpu = cpu_seconds(child) - cpu_before;
    out.server_preemptions = preemptions(child) - server_preempted;
    out.client_preemptions = preemptions(::getpid()) - client_preempted;
    out.commits = *commits - commits_before;
    if (!db.empty())
        *grown = database_bytes(db) - bytes_before;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::munmap(commits, sizeof(std::uint64_t));
    out.figures = client.figures();
    out.ok = out.figures.seated == players;
    return out;
}

void print(const char* what, const Run& r, int players, int tables)
{
    const hall::Load_Figures& f = r.figures;
    std::printf("%s: players seated %d of %d (%d refused, %d lost), %d tables, %.1f s measured\n", what, f.seated,
                players, f.refused, f.lost, tables, r.wall);
    std::printf("  mole-ups %llu, strikes %llu, results %llu, errors %llu (%.0f strikes/s)\n",
                static_cast<unsigned long long>(f.mole_ups), static_cast<unsigned long long>(f.strikes),
                static_cast<unsigned long long>(f.results), static_cast<unsigned long long>(f.errors),
                static_cast<double>(f.strikes) / r.wall);
    std::printf("  strike round trip ms: p50 %.3f  p99 %.3f  max %.3f\n", percentile(f.round_trip_ms, 0.50),
                percentile(f.round_trip_ms, 0.99), percentile(f.round_trip_ms, 1.0));
    std::printf("  server CPU: %.1f%% of one core, %.2f us per player per second\n", 100.0 * r.cpu / r.wall,
                1e6 * r.cpu / r.wall / std::max(1, f.seated));
    std::printf("  preempted while measuring: server %llu, players %llu times; load average %.1f on %ld cores\n",
                r.server_preemptions, r.client_preemptions, load_average(), ::sysconf(_SC_NPROCESSORS_ONLN));
}

} // namespace

int main(int argc, char** argv)
{
    int players = 1000;
    double seconds = 15;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--players"))
            players = std::max(1, std::atoi(argv[i + 1]));
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::max(1.0, std::atof(argv[i + 1]));
    }
    raise_descriptor_limit();
    const int tables = (players + 3) / 4;
    char tmpl[] = "/tmp/bench-table-load-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    const std::string db = dir + "/thumpit.db";

    const Run guests = run(players, seconds, "", nullptr);
    std::int64_t grown = 0;
    const Run accounts = run(players, seconds, db, &grown);
    std::system(("rm -rf '" + dir + "'").c_str());

    print("guests (no accounts)", guests, players, tables);
    print("accounts on SQLite", accounts, players, tables);
    const double hours = accounts.wall / 3600.0;
    std::printf("  commits %.1f per second (one per server round with gold moved); database growth %.1f KiB per "
                "player-hour\n",
                static_cast<double>(accounts.commits) / accounts.wall,
                static_cast<double>(grown) / 1024.0 / std::max(1, accounts.figures.seated) / hours);
    const double p99_guests = percentile(guests.figures.round_trip_ms, 0.99);
    const double p99_accounts = percentile(accounts.figures.round_trip_ms, 0.99);
    std::printf("table load p99 ms at %d players: %.3f\n", players, p99_guests);
    std::printf("table load p99 ms at %d players with accounts: %.3f (%+.3f ms, x%.2f)\n", players, p99_accounts,
                p99_accounts - p99_guests, p99_guests > 0 ? p99_accounts / p99_guests : 0.0);
    return guests.ok && accounts.ok ? 0 : 1;
}
