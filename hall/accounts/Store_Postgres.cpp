/*
 * Keeps accounts, gold, tokens, seats and the replay index in PostgreSQL over one libpq connection
 * held by the store. open() connects and brings the schema up to date before a store is handed
 * out, so the other methods can count on their tables. Values travel as parameters through run(),
 * and answers are read through Result. Changes that belong together are one statement or one
 * transaction, rolled back on failure because the connection would otherwise refuse the calls that
 * follow.
 */
#include "accounts/Store_Postgres.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

namespace hall {

namespace {

// Entry v takes the schema from version v to v + 1, and a database past it does not run it again,
// so a schema change is a new entry at the end. CHECK(gold >= 0) is what stops commit() from
// taking a balance below zero.
const char* const migrations[] = {
    // 0 -> 1: accounts and their ledger.
    "CREATE TABLE accounts(id BIGSERIAL PRIMARY KEY, name_key TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    " password TEXT NOT NULL, gold BIGINT NOT NULL CHECK(gold >= 0), created BIGINT NOT NULL);"
    "CREATE TABLE ledger(id BIGSERIAL PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id),"
    " delta BIGINT NOT NULL, kind INTEGER NOT NULL, balance BIGINT NOT NULL, at BIGINT NOT NULL);",
    // 1 -> 2: resume tokens, seat claims, the ranking's index.
    "CREATE TABLE tokens(digest TEXT PRIMARY KEY, account BIGINT NOT NULL REFERENCES accounts(id),"
    " expires BIGINT NOT NULL);"
    "CREATE TABLE seats(account BIGINT PRIMARY KEY REFERENCES accounts(id), server TEXT NOT NULL,"
    " table_no INTEGER NOT NULL, chair INTEGER NOT NULL, seen BIGINT NOT NULL);"
    "CREATE INDEX accounts_by_gold ON accounts(gold DESC);",
    // 2 -> 3: the replay index: a game, and who sat in it (no account for
    // guests and bots).
    "CREATE TABLE replays(id BIGSERIAL PRIMARY KEY, server TEXT NOT NULL, table_no INTEGER NOT NULL,"
    " start BIGINT NOT NULL, length_ms BIGINT NOT NULL, file TEXT NOT NULL);"
    "CREATE TABLE replay_players(id BIGSERIAL PRIMARY KEY, replay BIGINT NOT NULL REFERENCES replays(id),"
    " chair INTEGER NOT NULL, account BIGINT REFERENCES accounts(id), kind INTEGER NOT NULL, name TEXT NOT NULL);"
    "CREATE INDEX replay_players_by_account ON replay_players(account, replay);"
    "CREATE INDEX replay_players_by_replay ON replay_players(replay);",
};
static_assert(sizeof migrations / sizeof migrations[0] == Store_Postgres::Schema_Version, "one migration per version");

// One result that clears itself.
struct Result
{
    // A null result, which libpq gives when out of memory, needs no test: libpq reads it as a
    // fatal error with no rows, and PQclear ignores it. Only one Result may own a pointer, since
    // the destructor clears it.
    PGresult* r;
    explicit Result(PGresult* res) : r(res) {}
    ~Result() { PQclear(r); }
    ExecStatusType status() const { return PQresultStatus(r); }
    bool ok() const { return status() == PGRES_COMMAND_OK || status() == PGRES_TUPLES_OK; }
    int rows() const { return PQntuples(r); }
    std::string text(int row, int col) const { return PQgetvalue(r, row, col); }
    std::int64_t integer(int row, int col) const { return std::strtoll(PQgetvalue(r, row, col), nullptr, 10); }
    // The constraint a failed statement broke, by its SQLSTATE class.
    bool unique_violation() const
    {
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        return state && std::strcmp(state, "23505") == 0;
    }
};

// The statement with its parameters as text: input never becomes SQL.
PGresult* run(pg_conn* db, const char* sql, std::initializer_list<std::string> params)
{
    // At most eight parameters fit, so a longer statement needs a larger array; claim_seat has the
    // most with six.
    const char* values[8];
    int i = 0;
    for (const std::string& p : params)
        values[i++] = p.c_str();
    // Null types leave PostgreSQL to infer each parameter's type, and the final 0 asks for results
    // as text. Only a single statement is accepted here, so the migrations go through PQexec.
    return PQexecParams(db, sql, i, nullptr, values, nullptr, nullptr, 0);
}

std::string n(std::int64_t v) { return std::to_string(v); }

} // namespace

std::unique_ptr<Account_Store> open_postgres_store(const std::string& url, std::string& error)
{
    return Store_Postgres::open(url, error);
}

Store_Postgres::~Store_Postgres()
{
    if (db_)
        PQfinish(db_);
}

std::unique_ptr<Store_Postgres> Store_Postgres::open(const std::string& url, std::string& error)
{
    std::unique_ptr<Store_Postgres> store(new Store_Postgres(shown_location(url)));
    // A failed attempt still hands back a connection that must be finished; the store's destructor
    // does it on the early returns.
    store->db_ = PQconnectdb(url.c_str());
    if (!store->db_ || PQstatus(store->db_) != CONNECTION_OK) {
        error = "the database " + store->shown_ + " cannot be used: " +
                (store->db_ ? PQerrorMessage(store->db_) : "out of memory");
        while (!error.empty() && (error.back() == '\n' || error.back() == ' '))
            error.pop_back();
        return nullptr;
    }
    if (!store->migrate()) {
        error = "the database " + store->shown_ + " cannot be used: " + store->error_;
        return nullptr;
    }
    return store;
}

int Store_Postgres::version()
{
    Result r(PQexec(db_, "SELECT version FROM thumpit_schema"));
    // -1 stands for a version that could not be read; migrate() then runs no step and fails.
    return r.ok() && r.rows() == 1 ? static_cast<int>(r.integer(0, 0)) : -1;
}

bool Store_Postgres::migrate()
{
    Result made(PQexec(db_, "CREATE TABLE IF NOT EXISTS thumpit_schema(version INTEGER NOT NULL);"
                            "INSERT INTO thumpit_schema SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM thumpit_schema)"));
    if (!made.ok()) {
        error_ = PQerrorMessage(db_);
        return false;
    }
    // Under the lock, one server migrates and the others find it done.
    Result begin(PQexec(db_, "BEGIN; LOCK TABLE thumpit_schema IN EXCLUSIVE MODE"));
    // Read only once the lock is held: a version read earlier could be out of date after another
    // server's migration commits, and the same steps would run twice.
    int v = version();
    if (v > Schema_Version) {
        PQclear(PQexec(db_, "ROLLBACK"));
        error_ = "its schema version " + std::to_string(v) + " is newer than this server's " +
                 std::to_string(Schema_Version);
        return false;
    }
    // The steps and their version marks share one transaction, and PostgreSQL rolls back table
    // changes too, so a failed step leaves the database at the version it had. From version 1,
    // entries 1 and 2 run and v ends at 3.
    for (; v >= 0 && v < Schema_Version; ++v) {
        Result step(PQexec(db_, migrations[v]));
        Result mark(run(db_, "UPDATE thumpit_schema SET version = $1", {n(v + 1)}));
        if (!step.ok() || !mark.ok()) {
            error_ = "migration to version " + std::to_string(v + 1) + " failed: " + PQerrorMessage(db_);
            PQclear(PQexec(db_, "ROLLBACK"));
            return false;
        }
    }
    Result end(PQexec(db_, "COMMIT"));
    if (v < 0 || !end.ok()) {
        error_ = PQerrorMessage(db_);
        return false;
    }
    return true;
}

Store_Result Store_Postgres::create(const std::string& key, const std::string& name, const std::string& password_hash,
                                    std::int64_t gold, Account& out)
{
    // One statement inserts the account and its first ledger row, so neither exists without the
    // other. The name is not looked up first: the unique key decides, so of two servers creating
    // it at once, one gets taken.
    Result r(run(db_,
                 "WITH a AS (INSERT INTO accounts(name_key, name, password, gold, created)"
                 " VALUES($1, $2, $3, $4, extract(epoch FROM now())::bigint) RETURNING id, gold)"
                 " INSERT INTO ledger(account, delta, kind, balance, at)"
                 " SELECT id, gold, $5, gold, extract(epoch FROM now())::bigint FROM a RETURNING account",
                 {key, name, password_hash, n(gold), n(static_cast<int>(Gold_Kind::start))}));
    if (!r.ok()) {
        error_ = PQerrorMessage(db_);
        return r.unique_violation() ? Store_Result::taken : Store_Result::failed;
    }
    out.id = r.integer(0, 0);
    out.name = name;
    out.gold = gold;
    return Store_Result::ok;
}

Store_Result Store_Postgres::find(const std::string& key, Account& out, std::string& password_hash)
{
    Result r(run(db_, "SELECT id, name, gold, password FROM accounts WHERE name_key = $1", {key}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    if (r.rows() == 0)
        return Store_Result::unknown;
    out.id = r.integer(0, 0);
    out.name = r.text(0, 1);
    out.gold = r.integer(0, 2);
    password_hash = r.text(0, 3);
    return Store_Result::ok;
}

Store_Result Store_Postgres::load(std::int64_t id, Account& out)
{
    Result r(run(db_, "SELECT id, name, gold FROM accounts WHERE id = $1", {n(id)}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    if (r.rows() == 0)
        return Store_Result::unknown;
    out.id = r.integer(0, 0);
    out.name = r.text(0, 1);
    out.gold = r.integer(0, 2);
    return Store_Result::ok;
}

Store_Result Store_Postgres::save_token(std::int64_t account, const std::string& digest, std::int64_t expires)
{
    Result r(run(db_,
                 "INSERT INTO tokens(digest, account, expires) VALUES($1, $2, $3)"
                 " ON CONFLICT(digest) DO UPDATE SET account = $2, expires = $3",
                 {digest, n(account), n(expires)}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    return Store_Result::ok;
}

Store_Result Store_Postgres::find_token(const std::string& digest, std::int64_t now, Account& out)
{
    // A token is over at its expiry second itself: one that expires at 1000 is found at 999 and
    // not at 1000.
    Result r(run(db_, "SELECT account FROM tokens WHERE digest = $1 AND expires > $2", {digest, n(now)}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    if (r.rows() == 0)
        return Store_Result::unknown;
    return load(r.integer(0, 0), out);
}

bool Store_Postgres::commit(const std::vector<Gold_Entry>& entries, std::int64_t now)
{
    if (entries.empty())
        return true;
    Result begin(PQexec(db_, "BEGIN"));
    if (!begin.ok())
        return error_ = PQerrorMessage(db_), false;
    // Entries run in order, and each ledger row takes the balance its own update left. The check
    // on gold applies at each step, not only at the end: from a balance of 10, -30 then +50 fails,
    // though +50 then -30 would leave 30.
    for (const Gold_Entry& e : entries) {
        Result r(run(db_,
                     "WITH a AS (UPDATE accounts SET gold = gold + $1 WHERE id = $2 RETURNING id, gold)"
                     " INSERT INTO ledger(account, delta, kind, balance, at) SELECT id, $1, $3, gold, $4 FROM a"
                     " RETURNING balance",
                     {n(e.delta), n(e.account), n(static_cast<int>(e.kind)), n(now)}));
        // An unknown account is no SQL error: the update finds no row, so the ledger insert has
        // nothing to copy and the result is empty. The message is read before ROLLBACK replaces
        // it.
        if (!r.ok() || r.rows() != 1) {
            error_ = r.ok() ? "no such account" : PQerrorMessage(db_);
            PQclear(PQexec(db_, "ROLLBACK"));
            return false;
        }
    }
    Result end(PQexec(db_, "COMMIT"));
    if (!end.ok()) {
        error_ = PQerrorMessage(db_);
        PQclear(PQexec(db_, "ROLLBACK"));
        return false;
    }
    return true;
}

bool Store_Postgres::top(int count, std::vector<Account>& out)
{
    out.clear();
    Result r(run(db_, "SELECT id, name, gold FROM accounts ORDER BY gold DESC, id LIMIT $1", {n(count)}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), false;
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.integer(i, 0), r.text(i, 1), r.integer(i, 2)});
    return true;
}

bool Store_Postgres::rank(std::int64_t account, std::int64_t& rank, std::int64_t& players)
{
    // Counts the strictly richer and adds 1, so with balances 900, 500, 500 and 100 the ranks are
    // 1, 2, 2 and 4. An unknown account gives no row and is reported as an error.
    Result r(run(db_,
                 "SELECT (SELECT COUNT(*) FROM accounts WHERE gold > a.gold) + 1, (SELECT COUNT(*) FROM accounts)"
                 " FROM accounts a WHERE a.id = $1",
                 {n(account)}));
    if (!r.ok() || r.rows() != 1)
        return error_ = r.ok() ? "no such account" : PQerrorMessage(db_), false;
    rank = r.integer(0, 0);
    players = r.integer(0, 1);
    return true;
}

Store_Result Store_Postgres::claim_seat(std::int64_t account, const std::string& server, int table, int chair,
                                        std::int64_t now, std::int64_t stale_after)
{
    // The account is the primary key, so a claim is one atomic insert or update. An existing claim
    // gives way only when stale or when it is for this very chair; otherwise no row changes and
    // the count below is 0. With now 100 and stale_after 30, a claim last seen at 69 is taken over
    // and one seen at 70 stands.
    Result r(run(db_,
                 "INSERT INTO seats(account, server, table_no, chair, seen) VALUES($1, $2, $3, $4, $5)"
                 " ON CONFLICT(account) DO UPDATE SET server = $2, table_no = $3, chair = $4, seen = $5"
                 " WHERE seats.seen < $5::bigint - $6::bigint"
                 " OR (seats.server = $2 AND seats.table_no = $3 AND seats.chair = $4)",
                 {n(account), server, n(table), n(chair), n(now), n(stale_after)}));
    if (!r.ok())
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    return std::strcmp(PQcmdTuples(r.r), "1") == 0 ? Store_Result::ok : Store_Result::taken;
}

void Store_Postgres::release_seat(std::int64_t account, const std::string& server)
{
    // The server is matched too, so a late release does not drop a claim that another server has
    // taken over since.
    Result r(run(db_, "DELETE FROM seats WHERE account = $1 AND server = $2", {n(account), server}));
}

void Store_Postgres::refresh_seats(const std::string& server, std::int64_t now)
{
    // One update covers all the server's claims. It has to come more often than claim_seat's
    // stale_after, or other servers may take the seats.
    Result r(run(db_, "UPDATE seats SET seen = $1 WHERE server = $2", {n(now), server}));
}

void Store_Postgres::clear_server(const std::string& server)
{
    // Drops all claims under the name, live ones included, so servers sharing the database need
    // names of their own.
    Result r(run(db_, "DELETE FROM seats WHERE server = $1", {server}));
}

bool Store_Postgres::index_replay(Replay_Entry& e)
{
    Result begin(PQexec(db_, "BEGIN"));
    if (!begin.ok())
        return error_ = PQerrorMessage(db_), false;
    // The game goes in first because each player row refers to its id. e.id is set before the
    // commit, so it counts only when the call returns true.
    Result game(run(db_,
                    "INSERT INTO replays(server, table_no, start, length_ms, file) VALUES($1, $2, $3, $4, $5)"
                    " RETURNING id",
                    {e.server, n(e.table), n(e.start), n(e.length_ms), e.file}));
    bool ok = game.ok() && game.rows() == 1;
    if (ok)
        e.id = game.integer(0, 0);
    // Account 0 has no row in accounts, so it is stored as NULL, which the foreign key allows;
    // read_games turns it back into 0.
    for (const Replay_Player& p : e.players) {
        if (!ok)
            break;
        // An empty text is NULL here: a guest or a bot has no account.
        Result r(run(db_,
                     "INSERT INTO replay_players(replay, chair, account, kind, name)"
                     " VALUES($1, $2, NULLIF($3, '0')::bigint, $4, $5)",
                     {n(e.id), n(p.chair), n(p.account), n(p.kind), p.name}));
        ok = r.ok();
    }
    if (ok) {
        Result end(PQexec(db_, "COMMIT"));
        if (end.ok())
            return true;
    }
    error_ = PQerrorMessage(db_);
    PQclear(PQexec(db_, "ROLLBACK"));
    return false;
}

namespace {

// read_games picks these columns by position, so the two must change together; callers add their
// conditions on the alias r.
constexpr const char* Replay_Columns = "SELECT r.id, r.server, r.table_no, r.start, r.length_ms, r.file FROM replays r";

// The games of a result as Replay_Columns reads them, with their players.
bool read_games(pg_conn* db, const Result& r, std::vector<Replay_Entry>& out)
{
    // Each game costs one more query for its players. When one fails, out keeps the games read so
    // far.
    for (int i = 0; i < r.rows(); ++i) {
        Replay_Entry e;
        e.id = r.integer(i, 0);
        e.server = r.text(i, 1);
        e.table = static_cast<int>(r.integer(i, 2));
        e.start = r.integer(i, 3);
        e.length_ms = r.integer(i, 4);
        e.file = r.text(i, 5);
        Result p(run(db,
                     "SELECT chair, COALESCE(account, 0), kind, name FROM replay_players WHERE replay = $1"
                     " ORDER BY chair, id",
                     {n(e.id)}));
        if (!p.ok())
            return false;
        for (int j = 0; j < p.rows(); ++j)
            e.players.push_back({static_cast<int>(p.integer(j, 0)), p.integer(j, 1),
                                 static_cast<Replay_Player::Kind>(p.integer(j, 2)), p.text(j, 3)});
        out.push_back(std::move(e));
    }
    return true;
}

} // namespace

bool Store_Postgres::recent_replays(std::int64_t account, int count, std::vector<Replay_Entry>& out,
                                    const std::string& server)
{
    out.clear();
    // A subquery rather than a join, so a game is listed once even if the account has several
    // player rows in it. Games that began in the same second go by id, highest first.
    const std::string sql = std::string(Replay_Columns) +
                            " WHERE r.id IN (SELECT replay FROM replay_players WHERE account = $1)"
                            " AND ($2 = '' OR r.server = $2) ORDER BY r.start DESC, r.id DESC LIMIT $3";
    Result r(run(db_, sql.c_str(), {n(account), server, n(count)}));
    if (!r.ok() || !read_games(db_, r, out))
        return error_ = PQerrorMessage(db_), false;
    return true;
}

Store_Result Store_Postgres::find_replay(std::int64_t id, Replay_Entry& out)
{
    const std::string sql = std::string(Replay_Columns) + " WHERE r.id = $1";
    Result r(run(db_, sql.c_str(), {n(id)}));
    // Read into a local list, so out is written only when the game was found.
    std::vector<Replay_Entry> one;
    if (!r.ok() || !read_games(db_, r, one))
        return error_ = PQerrorMessage(db_), Store_Result::failed;
    if (one.empty())
        return Store_Result::unknown;
    out = std::move(one[0]);
    return Store_Result::ok;
}

} // namespace hall
