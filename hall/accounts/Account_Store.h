// Account_Store: where the server keeps its players, behind one small
// interface with two back ends: an SQLite file (the default, one server) and
// a PostgreSQL database by URL (many servers sharing one set of players).
// An account is a unique name key, the name as shown, a password hash and a
// balance of gold; every change of a balance is a ledger row written in the
// same transaction. Resume tokens are kept only as digests. Which chair an
// account sits on is claimed here too, so that a player sits at one table at
// a time across every server sharing the store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hall {

struct Account
{
    std::int64_t id = 0;
    std::string name; // UTF-8, NFC
    std::int64_t gold = 0;
};

// Why a balance changed (the ledger's kind column).
enum class Gold_Kind : int { start = 1, payment = 2, hammer_cost = 3, correction = 4 };

struct Gold_Entry
{
    std::int64_t account = 0;
    std::int64_t delta = 0;
    Gold_Kind kind = Gold_Kind::payment;
};

enum class Store_Result { ok, taken, unknown, failed };

// Who sat at a chair during a recorded game. A guest or a bot has no
// account (0); kind tells them apart so a list can show them as such.
struct Replay_Player {
    enum Kind : int { person = 1, guest = 2, bot = 3 };
    int chair = 0;
    std::int64_t account = 0;
    Kind kind = person;
    std::string name; // UTF-8, as the table showed it then
};

// One finished game in the index: which server recorded it, where in its
// replay folder the file lies (a bare file name, never a path), when it
// began (Unix seconds) and how long it ran, and everyone who sat.
struct Replay_Entry {
    std::int64_t id = 0;
    std::string server;
    int table = 0;
    std::int64_t start = 0;
    std::int64_t length_ms = 0;
    std::string file;
    std::vector<Replay_Player> players;
};

class Account_Store
{
public:
    virtual ~Account_Store() = default;

    // The file or the database, for messages (no password in it).
    virtual std::string where() const = 0;
    // What the last failing call met, for the log.
    const std::string& error() const { return error_; }

    virtual Store_Result create(const std::string& key, const std::string& name, const std::string& password_hash,
                                std::int64_t gold, Account& out) = 0;
    virtual Store_Result find(const std::string& key, Account& out, std::string& password_hash) = 0;
    virtual Store_Result load(std::int64_t id, Account& out) = 0;

    virtual Store_Result save_token(std::int64_t account, const std::string& digest, std::int64_t expires) = 0;
    // The account of a token that has not expired at now (seconds).
    virtual Store_Result find_token(const std::string& digest, std::int64_t now, Account& out) = 0;

    // Every entry changes its balance and writes its ledger row, all in one
    // transaction: all of them are kept, or none (false, error() says why).
    // A balance never goes below zero.
    virtual bool commit(const std::vector<Gold_Entry>& entries, std::int64_t now) = 0;

    // Highest balances first; rank is 1 for the richest (ties share it).
    virtual bool top(int count, std::vector<Account>& out) = 0;
    virtual bool rank(std::int64_t account, std::int64_t& rank, std::int64_t& players) = 0;

    // One chair per account across every server of the store: taken when
    // another live server holds a claim (refreshed within stale_after
    // seconds) or this one holds it at another chair.
    virtual Store_Result claim_seat(std::int64_t account, const std::string& server, int table, int chair,
                                    std::int64_t now, std::int64_t stale_after) = 0;
    virtual void release_seat(std::int64_t account, const std::string& server) = 0;
    // Keeps this server's claims alive; at start, clear_server drops what a
    // previous run of the same server left.
    virtual void refresh_seats(const std::string& server, std::int64_t now) = 0;
    virtual void clear_server(const std::string& server) = 0;

    // The replay index. index_replay fills entry.id; recent_replays gives
    // the games account sat in, newest first (of one server when server is
    // not empty); find_replay one game by id (unknown when there is none).
    virtual bool index_replay(Replay_Entry& entry) = 0;
    virtual bool recent_replays(std::int64_t account, int count, std::vector<Replay_Entry>& out,
                                const std::string& server = std::string()) = 0;
    virtual Store_Result find_replay(std::int64_t id, Replay_Entry& out) = 0;

    // Housekeeping that may take a while (an SQLite checkpoint and its
    // syncs), called from a thread of its own so that no round waits for
    // it; it must not touch what the other calls use.
    virtual void background_work() {}

protected:
    std::string error_;
};

// A store's location as it may be shown: a password in a URL becomes "***".
inline std::string shown_location(const std::string& where)
{
    const std::size_t scheme = where.find("://");
    if (scheme == std::string::npos)
        return where;
    const std::size_t at = where.find('@', scheme + 3);
    const std::size_t colon = where.find(':', scheme + 3);
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return where;
    return where.substr(0, colon + 1) + "***" + where.substr(at);
}

// Opens "postgresql://..." (or "postgres://...") through libpq, anything
// else as an SQLite file (its folder made if missing). Null with the path
// and the reason when it cannot be used; a file that is not a database of
// ours is refused, never overwritten.
std::unique_ptr<Account_Store> open_account_store(const std::string& where, std::string& error);

} // namespace hall
