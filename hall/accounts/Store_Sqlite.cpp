#include "accounts/Store_Sqlite.h"

#include <sqlite3.h>

#include <cstring>

namespace hall {

namespace {

// Each entry brings the schema from version i to i + 1; a new version is a
// new entry at the end, never an edit of an old one.
const char* const migrations[] = {
    // 0 -> 1: accounts and their ledger.
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name_key TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
    " password TEXT NOT NULL, gold INTEGER NOT NULL CHECK(gold >= 0), created INTEGER NOT NULL);"
    "CREATE TABLE ledger(id INTEGER PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id),"
    " delta INTEGER NOT NULL, kind INTEGER NOT NULL, balance INTEGER NOT NULL, at INTEGER NOT NULL);",
    // 1 -> 2: resume tokens, seat claims, the ranking's index.
    "CREATE TABLE tokens(digest TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES accounts(id),"
    " expires INTEGER NOT NULL);"
    "CREATE TABLE seats(account INTEGER PRIMARY KEY REFERENCES accounts(id), server TEXT NOT NULL,"
    " table_no INTEGER NOT NULL, chair INTEGER NOT NULL, seen INTEGER NOT NULL);"
    "CREATE INDEX accounts_by_gold ON accounts(gold DESC);",
    // 2 -> 3: the replay index: a game, and who sat in it (no account for
    // guests and bots).
    "CREATE TABLE replays(id INTEGER PRIMARY KEY, server TEXT NOT NULL, table_no INTEGER NOT NULL,"
    " start INTEGER NOT NULL, length_ms INTEGER NOT NULL, file TEXT NOT NULL);"
    "CREATE TABLE replay_players(replay INTEGER NOT NULL REFERENCES replays(id), chair INTEGER NOT NULL,"
    " account INTEGER REFERENCES accounts(id), kind INTEGER NOT NULL, name TEXT NOT NULL);"
    "CREATE INDEX replay_players_by_account ON replay_players(account, replay);"
    "CREATE INDEX replay_players_by_replay ON replay_players(replay);",
};
// migrate() indexes the array with each version below Schema_Version, so a missing entry would be
// read past the end.
static_assert(sizeof migrations / sizeof migrations[0] == Store_Sqlite::Schema_Version, "one migration per version");

// A prepared statement that finalizes itself.
struct Statement
{
    // Owned here and finalized once, so a Statement must not be copied; helpers take it by
    // reference or take the bare pointer. Null when prepare() failed, which sqlite3_finalize
    // accepts.
    sqlite3_stmt* s;
    explicit Statement(sqlite3_stmt* st) : s(st) {}
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the bytes, so v
    // may die before step().
    Statement& text(int i, const std::string& v)
    {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int i, std::int64_t v)
    {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    int step() { return sqlite3_step(s); }
    std::int64_t column(int i) { return sqlite3_column_int64(s, i); }
    std::string column_text(int i)
    {
        // The text is fetched before its byte count, because the fetch may convert the value and
        // change its length. A NULL column becomes an empty string.
        const unsigned char* t = sqlite3_column_text(s, i);
        return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                 : std::string();
    }
};

} // namespace

// Also closes the handle that sqlite3_open_v2 can leave behind when it fails, as after a failed
// start(). background_work() must not be running by then, since nothing locks checkpointer_.
Store_Sqlite::~Store_Sqlite()
{
    if (checkpointer_)
        sqlite3_close(checkpointer_);
    if (db_)
        sqlite3_close(db_);
}

// Opens its connection on the first call and keeps it. If that fails, the handle is closed and set
// back to null, so the next call tries again.
void Store_Sqlite::background_work()
{
    if (!checkpointer_ &&
        sqlite3_open_v2(path_.c_str(), &checkpointer_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(checkpointer_);
        checkpointer_ = nullptr;
        return;
    }
    sqlite3_busy_timeout(checkpointer_, 100);
    // A passive checkpoint copies what it can without waiting for readers or writers. Frames it
    // has to leave stay in the WAL for a later call, so the result is not needed.
    sqlite3_wal_checkpoint_v2(checkpointer_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

std::unique_ptr<Store_Sqlite> Store_Sqlite::open(const std::string& path, std::string& error)
{
    std::unique_ptr<Store_Sqlite> store(new Store_Sqlite(path));
    if (!store->start(error))
        return nullptr;
    return store;
}

// Reads sqlite3_errmsg, which describes the latest call on db_, so it must run before a ROLLBACK
// or any other statement. The constant false lets callers report and return in one expression.
bool Store_Sqlite::fail(const char* what)
{
    error_ = std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "no database");
    return false;
}

// sqlite3_exec runs all the statements in the string and stops at the first error. A transaction
// begun earlier in the same string then stays open, and the caller has to roll it back.
bool Store_Sqlite::execute(const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error_ = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The caller owns the result and wraps it in a Statement. On null, error_ is already set.
sqlite3_stmt* Store_Sqlite::prepare(const char* sql)
{
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) {
        fail("prepare");
        return nullptr;
    }
    return s;
}

// Gives 0 for a newly created file and -1 when the header cannot be read.
int Store_Sqlite::version()
{
    Statement s(prepare("PRAGMA user_version"));
    return s && s.step() == SQLITE_ROW ? static_cast<int>(s.column(0)) : -1;
}

bool Store_Sqlite::start(std::string& error)
{
    const auto refuse = [&](const std::string& why) {
        error = "the database " + path_ + " cannot be used: " + why;
        return false;
    };
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK)
        return refuse(db_ ? sqlite3_errmsg(db_) : "out of memory");
    // Waits up to two seconds for another connection's lock before a call reports busy.
    sqlite3_busy_timeout(db_, 2000);
    // create() needs the extended codes to tell a duplicate name from other constraint failures.
    sqlite3_extended_result_codes(db_, 1);
    // Reading the header first: a file that is not a database fails here,
    // before anything could be written to it.
    const int v = version();
    if (v < 0)
        return refuse(sqlite3_errmsg(db_));
    if (v > Schema_Version)
        return refuse("its schema version " + std::to_string(v) + " is newer than this server's " +
                      std::to_string(Schema_Version));
    {
        Statement check(prepare("PRAGMA quick_check"));
        if (!check || check.step() != SQLITE_ROW)
            return refuse(sqlite3_errmsg(db_));
        const std::string verdict = check.column_text(0);
        if (verdict != "ok")
            return refuse("damaged: " + verdict);
    }
    // Foreign keys and the checkpoint limit are settings of this connection, not of the file, so
    // they are set at each start. Without foreign_keys=ON the REFERENCES clauses would not be
    // enforced. With automatic checkpoints off, the WAL grows until background_work() copies it
    // back or the last connection closes.
    if (!execute("PRAGMA journal_mode=WAL") || !execute("PRAGMA synchronous=NORMAL") ||
        !execute("PRAGMA foreign_keys=ON") || !execute("PRAGMA wal_autocheckpoint=0"))
        return refuse(error_);
    return migrate(error) || refuse(error_);
}

// The reason for a failure goes into error_, from which start() builds its message.
bool Store_Sqlite::migrate(std::string&)
{
    for (int v = version(); v < Schema_Version; ++v) {
        // The schema change and the new version number commit together, so an interrupted step
        // leaves the old schema with its old number. A file at version 1 runs entry 1 and becomes
        // 2, then runs entry 2 and becomes 3.
        const std::string step = std::string("BEGIN IMMEDIATE;") + migrations[v] + "PRAGMA user_version=" +
                                 std::to_string(v + 1) + ";COMMIT;";
        if (!execute(step.c_str())) {
            // A failing ROLLBACK, for example when BEGIN itself was refused, would overwrite
            // error_.
            const std::string why = error_;
            execute("ROLLBACK");
            error_ = "migration to version " + std::to_string(v + 1) + " failed: " + why;
            return false;
        }
    }
    return true;
}

// Inserts the account and its opening ledger row in one transaction, so neither exists without the
// other. out is filled before the commit and counts only when the result is ok.
Store_Result Store_Sqlite::create(const std::string& key, const std::string& name, const std::string& password_hash,
                                  std::int64_t gold, Account& out)
{
    if (!execute("BEGIN IMMEDIATE"))
        return Store_Result::failed;
    // strftime gives text, which the INTEGER affinity of the column turns into a number.
    Statement s(prepare("INSERT INTO accounts(name_key, name, password, gold, created) VALUES(?,?,?,?,strftime('%s'))"));
    if (!s) {
        execute("ROLLBACK");
        return Store_Result::failed;
    }
    s.text(1, key).text(2, name).text(3, password_hash).integer(4, gold);
    const int rc = s.step();
    if (rc != SQLITE_DONE) {
        // name_key is the column that can collide here, as the id is assigned by SQLite. Negative
        // gold breaks the CHECK instead and counts as failed.
        const bool taken = rc == SQLITE_CONSTRAINT_UNIQUE;
        fail("create account");
        execute("ROLLBACK");
        return taken ? Store_Result::taken : Store_Result::failed;
    }
    // Must be read before the ledger insert, which changes the last row id of the connection.
    out.id = sqlite3_last_insert_rowid(db_);
    out.name = name;
    out.gold = gold;
    // The opening gold is entered as a change from nothing: 1000 gold gives delta 1000 and balance
    // 1000, so the deltas add up to the balance from the first row on.
    Statement l(prepare("INSERT INTO ledger(account, delta, kind, balance, at) VALUES(?,?,?,?,strftime('%s'))"));
    if (!l || l.integer(1, out.id).integer(2, gold).integer(3, static_cast<int>(Gold_Kind::start)).integer(4, gold).step() !=
                  SQLITE_DONE) {
        fail("create account");
        execute("ROLLBACK");
        return Store_Result::failed;
    }
    return execute("COMMIT") ? Store_Result::ok : (execute("ROLLBACK"), Store_Result::failed);
}

// No matching row is unknown, while an SQLite error is failed; in both cases out and password_hash
// keep their old values.
Store_Result Store_Sqlite::find(const std::string& key, Account& out, std::string& password_hash)
{
    Statement s(prepare("SELECT id, name, gold, password FROM accounts WHERE name_key = ?"));
    if (!s)
        return Store_Result::failed;
    s.text(1, key);
    const int rc = s.step();
    if (rc == SQLITE_DONE)
        return Store_Result::unknown;
    if (rc != SQLITE_ROW)
        return fail("find account"), Store_Result::failed;
    out.id = s.column(0);
    out.name = s.column_text(1);
    out.gold = s.column(2);
    password_hash = s.column_text(3);
    return Store_Result::ok;
}

Store_Result Store_Sqlite::load(std::int64_t id, Account& out)
{
    Statement s(prepare("SELECT id, name, gold FROM accounts WHERE id = ?"));
    if (!s)
        return Store_Result::failed;
    s.integer(1, id);
    const int rc = s.step();
    if (rc == SQLITE_DONE)
        return Store_Result::unknown;
    if (rc != SQLITE_ROW)
        return fail("load account"), Store_Result::failed;
    out.id = s.column(0);
    out.name = s.column_text(1);
    out.gold = s.column(2);
    return Store_Result::ok;
}

// A digest already stored is replaced with the new account and expiry. The foreign key rejects an
// account that does not exist.
Store_Result Store_Sqlite::save_token(std::int64_t account, const std::string& digest, std::int64_t expires)
{
    Statement s(prepare("INSERT OR REPLACE INTO tokens(digest, account, expires) VALUES(?,?,?)"));
    if (!s || s.text(1, digest).integer(2, account).integer(3, expires).step() != SQLITE_DONE)
        return fail("save token"), Store_Result::failed;
    return Store_Result::ok;
}

Store_Result Store_Sqlite::find_token(const std::string& digest, std::int64_t now, Account& out)
{
    // A token whose expiry equals now no longer matches.
    Statement s(prepare("SELECT account FROM tokens WHERE digest = ? AND expires > ?"));
    if (!s)
        return Store_Result::failed;
    const int rc = s.text(1, digest).integer(2, now).step();
    if (rc == SQLITE_DONE)
        return Store_Result::unknown;
    if (rc != SQLITE_ROW)
        return fail("find token"), Store_Result::failed;
    return load(s.column(0), out);
}

// Applies the entries in order as one unit: either all balances and ledger rows are written or
// none. With 100 gold, entries of -30 and +50 leave ledger balances of 70 and 120; a first entry
// of -150 breaks the CHECK on gold and undoes the whole batch.
bool Store_Sqlite::commit(const std::vector<Gold_Entry>& entries, std::int64_t now)
{
    if (entries.empty())
        return true;
    // Taking the write lock at the start puts any wait here, before a balance has been read or
    // changed.
    if (!execute("BEGIN IMMEDIATE"))
        return fail("begin the round's commit");
    Statement update(prepare("UPDATE accounts SET gold = gold + ? WHERE id = ? RETURNING gold"));
    Statement ledger(prepare("INSERT INTO ledger(account, delta, kind, balance, at) VALUES(?,?,?,?,?)"));
    bool ok = update && ledger;
    for (const Gold_Entry& e : entries) {
        if (!ok)
            break;
        // A statement that has been stepped must be reset before it accepts new bindings.
        sqlite3_reset(update.s);
        update.integer(1, e.delta).integer(2, e.account);
        // An unknown account updates nothing and returns no row, so it ends the batch like an
        // error does.
        if (update.step() != SQLITE_ROW) {
            ok = fail("change a balance");
            break;
        }
        const std::int64_t balance = update.column(0);
        // The RETURNING row leaves the update unfinished, and COMMIT is refused while a write
        // statement is still active.
        sqlite3_reset(update.s);
        sqlite3_reset(ledger.s);
        ledger.integer(1, e.account).integer(2, e.delta).integer(3, static_cast<int>(e.kind)).integer(4, balance).integer(5, now);
        if (ledger.step() != SQLITE_DONE)
            ok = fail("write the ledger");
    }
    if (ok && execute("COMMIT"))
        return true;
    if (ok)
        fail("commit the round");
    const std::string why = error_;
    execute("ROLLBACK");
    error_ = why;
    return false;
}

bool Store_Sqlite::top(int count, std::vector<Account>& out)
{
    out.clear();
    // Equal gold is ordered by id, so the list is the same from call to call.
    Statement s(prepare("SELECT id, name, gold FROM accounts ORDER BY gold DESC, id LIMIT ?"));
    if (!s)
        return false;
    s.integer(1, count);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW)
        out.push_back({s.column(0), s.column_text(1), s.column(2)});
    return rc == SQLITE_DONE || fail("top");
}

// Counts the accounts with strictly more gold, so equals share a rank: with 500, 300, 300 and 100
// gold the ranks are 1, 2, 2 and 4. One statement yields both numbers, so they describe the same
// moment.
bool Store_Sqlite::rank(std::int64_t account, std::int64_t& rank, std::int64_t& players)
{
    Statement s(prepare("SELECT (SELECT COUNT(*) FROM accounts WHERE gold > a.gold) + 1, (SELECT COUNT(*) FROM accounts)"
                        " FROM accounts a WHERE a.id = ?"));
    if (!s)
        return false;
    const int rc = s.integer(1, account).step();
    if (rc != SQLITE_ROW)
        return rc == SQLITE_DONE ? (error_ = "no such account", false) : fail("rank");
    rank = s.column(0);
    players = s.column(1);
    return true;
}

// Decides and writes in a single statement, so two claims cannot both see the seat free. An
// existing row is taken over only if it is stale or names the same server, table and chair. With
// now 1000 and stale_after 30, a row seen at 969 gives way and one seen at 970 holds.
Store_Result Store_Sqlite::claim_seat(std::int64_t account, const std::string& server, int table, int chair,
                                      std::int64_t now, std::int64_t stale_after)
{
    // A claim of a server that stopped refreshing is stale and goes.
    Statement s(prepare("INSERT INTO seats(account, server, table_no, chair, seen) VALUES(?1,?2,?3,?4,?5)"
                        " ON CONFLICT(account) DO UPDATE SET server = ?2, table_no = ?3, chair = ?4, seen = ?5"
                        " WHERE seats.seen < ?5 - ?6 OR (seats.server = ?2 AND seats.table_no = ?3 AND seats.chair = ?4)"));
    if (!s)
        return Store_Result::failed;
    s.integer(1, account).text(2, server).integer(3, table).integer(4, chair).integer(5, now).integer(6, stale_after);
    if (s.step() != SQLITE_DONE)
        return fail("claim a seat"), Store_Result::failed;
    // When the WHERE turns the update down, the statement still ends normally but changes no row,
    // which means another claim stands.
    return sqlite3_changes(db_) == 1 ? Store_Result::ok : Store_Result::taken;
}

// The server is part of the condition so that a late release cannot delete a claim another server
// has since taken over.
void Store_Sqlite::release_seat(std::int64_t account, const std::string& server)
{
    Statement s(prepare("DELETE FROM seats WHERE account = ? AND server = ?"));
    if (s)
        s.integer(1, account).text(2, server).step();
}

// Renews all claims of the server at once. It has to run more often than the stale_after given to
// claim_seat(), or other servers may take the seats.
void Store_Sqlite::refresh_seats(const std::string& server, std::int64_t now)
{
    Statement s(prepare("UPDATE seats SET seen = ? WHERE server = ?"));
    if (s)
        s.integer(1, now).text(2, server).step();
}

// Removes claims left from an earlier run under the same server name, which refresh_seats() would
// otherwise keep fresh.
void Store_Sqlite::clear_server(const std::string& server)
{
    Statement s(prepare("DELETE FROM seats WHERE server = ?"));
    if (s)
        s.text(1, server).step();
}

// Writes the game and its players in one transaction. e.id is set before the commit and is valid
// only when this returns true.
bool Store_Sqlite::index_replay(Replay_Entry& e)
{
    if (!execute("BEGIN IMMEDIATE"))
        return fail("begin the replay's row");
    bool ok = false;
    {
        // The inner block finalizes both statements before COMMIT or ROLLBACK runs.
        Statement game(prepare("INSERT INTO replays(server, table_no, start, length_ms, file) VALUES(?,?,?,?,?)"));
        Statement player(prepare("INSERT INTO replay_players(replay, chair, account, kind, name) VALUES(?,?,?,?,?)"));
        if (game && player &&
            game.text(1, e.server)
                    .integer(2, e.table)
                    .integer(3, e.start)
                    .integer(4, e.length_ms)
                    .text(5, e.file)
                    .step() == SQLITE_DONE) {
            e.id = sqlite3_last_insert_rowid(db_);
            ok = true;
            for (const Replay_Player& p : e.players) {
                sqlite3_reset(player.s);
                player.integer(1, e.id).integer(2, p.chair).integer(4, p.kind).text(5, p.name);
                // Bindings survive a reset, so a player without an account needs an explicit NULL,
                // or the previous player's account would be stored again. NULL also passes the
                // foreign key, which 0 would not unless an account had that id.
                if (p.account != 0)
                    player.integer(3, p.account);
                else
                    sqlite3_bind_null(player.s, 3);
                if (player.step() != SQLITE_DONE) {
                    ok = false;
                    break;
                }
            }
        }
        if (!ok)
            fail("index a replay");
    }
    if (ok && execute("COMMIT"))
        return true;
    const std::string why = error_;
    execute("ROLLBACK");
    error_ = why;
    return false;
}

namespace {

// The players of each game read, in chair order.
bool read_replay_players(sqlite3_stmt* s, std::vector<Replay_Entry>& games)
{
    for (Replay_Entry& e : games) {
        sqlite3_reset(s);
        sqlite3_bind_int64(s, 1, e.id);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            Replay_Player p;
            p.chair = sqlite3_column_int(s, 0);
            p.account = sqlite3_column_int64(s, 1);
            p.kind = static_cast<Replay_Player::Kind>(sqlite3_column_int(s, 2));
            const unsigned char* t = sqlite3_column_text(s, 3);
            p.name = t ? reinterpret_cast<const char*>(t) : "";
            e.players.push_back(std::move(p));
        }
        if (rc != SQLITE_DONE)
            return false;
    }
    return true;
}

// A game's row as Replay_Columns reads it.
Replay_Entry entry_of(Statement& s)
{
    Replay_Entry e;
    e.id = s.column(0);
    e.server = s.column_text(1);
    e.table = static_cast<int>(s.column(2));
    e.start = s.column(3);
    e.length_ms = s.column(4);
    e.file = s.column_text(5);
    return e;
}

constexpr const char* Replay_Columns = "SELECT r.id, r.server, r.table_no, r.start, r.length_ms, r.file FROM replays r";
// rowid keeps players who shared a chair in the order they were stored.
constexpr const char* Replay_Players_Sql =
    "SELECT chair, account, kind, name FROM replay_players WHERE replay = ? ORDER BY chair, rowid";

} // namespace

bool Store_Sqlite::recent_replays(std::int64_t account, int count, std::vector<Replay_Entry>& out,
                                  const std::string& server)
{
    out.clear();
    // The IN subquery lists a game once even if the account has several rows in it, where a join
    // would repeat it and use up the LIMIT.
    const std::string sql = std::string(Replay_Columns) +
                            " WHERE r.id IN (SELECT replay FROM replay_players WHERE account = ?1)"
                            " AND (?2 = '' OR r.server = ?2) ORDER BY r.start DESC, r.id DESC LIMIT ?3";
    Statement s(prepare(sql.c_str()));
    if (!s)
        return false;
    s.integer(1, account).text(2, server).integer(3, count);
    int rc;
    while ((rc = s.step()) == SQLITE_ROW) {
        out.push_back(entry_of(s));
    }
    if (rc != SQLITE_DONE)
        return fail("list replays");
    // Players are read after the game list is complete, with a second query per game. A failure
    // here returns false with out already holding the games.
    Statement players(prepare(Replay_Players_Sql));
    return (players && read_replay_players(players.s, out)) || fail("list replays");
}

Store_Result Store_Sqlite::find_replay(std::int64_t id, Replay_Entry& out)
{
    const std::string sql = std::string(Replay_Columns) + " WHERE r.id = ?";
    Statement s(prepare(sql.c_str()));
    if (!s)
        return Store_Result::failed;
    const int rc = s.integer(1, id).step();
    if (rc == SQLITE_DONE)
        return Store_Result::unknown;
    if (rc != SQLITE_ROW)
        return fail("find a replay"), Store_Result::failed;
    // A list of one lets read_replay_players() be reused, and out is assigned only once the
    // players are read too.
    std::vector<Replay_Entry> one{entry_of(s)};
    Statement players(prepare(Replay_Players_Sql));
    if (!players || !read_replay_players(players.s, one))
        return fail("find a replay"), Store_Result::failed;
    out = std::move(one[0]);
    return Store_Result::ok;
}

} // namespace hall
