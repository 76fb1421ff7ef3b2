// Store_Sqlite: the accounts in one SQLite file. WAL mode with normal
// syncing: a commit is in the file once it returns, so a server killed at
// any moment loses nothing it reported as committed (a power cut may lose
// the last commits). The schema is versioned with PRAGMA user_version and
// brought forward one migration at a time; a file of a newer version, or
// one that is not a database, is refused with the reason and left as it is.
#pragma once

#include "accounts/Account_Store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hall {

class Store_Sqlite : public Account_Store
{
public:
    // The schema version this build writes.
    static constexpr int Schema_Version = 3;

    ~Store_Sqlite() override;
    // Null with the path and the reason when the file cannot be used.
    static std::unique_ptr<Store_Sqlite> open(const std::string& path, std::string& error);

    std::string where() const override { return path_; }
    Store_Result create(const std::string& key, const std::string& name, const std::string& password_hash,
                        std::int64_t gold, Account& out) override;
    Store_Result find(const std::string& key, Account& out, std::string& password_hash) override;
    Store_Result load(std::int64_t id, Account& out) override;
    Store_Result save_token(std::int64_t account, const std::string& digest, std::int64_t expires) override;
    Store_Result find_token(const std::string& digest, std::int64_t now, Account& out) override;
    bool commit(const std::vector<Gold_Entry>& entries, std::int64_t now) override;
    bool top(int count, std::vector<Account>& out) override;
    bool rank(std::int64_t account, std::int64_t& rank, std::int64_t& players) override;
    Store_Result claim_seat(std::int64_t account, const std::string& server, int table, int chair, std::int64_t now,
                            std::int64_t stale_after) override;
    void release_seat(std::int64_t account, const std::string& server) override;
    void refresh_seats(const std::string& server, std::int64_t now) override;
    void clear_server(const std::string& server) override;
    bool index_replay(Replay_Entry& entry) override;
    bool recent_replays(std::int64_t account, int count, std::vector<Replay_Entry>& out,
                        const std::string& server = std::string()) override;
    Store_Result find_replay(std::int64_t id, Replay_Entry& out) override;
    // Copies the WAL into the file on a connection of its own (the round's
    // commits never checkpoint, which would sync the disk mid-round).
    void background_work() override;

    // The file's schema version (PRAGMA user_version).
    int version();
    // Runs one statement; for tests that shape a file (a page cap that makes
    // the file full, an old schema).
    bool execute(const char* sql);

private:
    explicit Store_Sqlite(const std::string& path) : path_(path) {}
    bool start(std::string& error);
    bool migrate(std::string& error);
    sqlite3_stmt* prepare(const char* sql);
    bool fail(const char* what);

    std::string path_;
    sqlite3* db_ = nullptr;
    sqlite3* checkpointer_ = nullptr; // the background thread's own connection
};

} // namespace hall
