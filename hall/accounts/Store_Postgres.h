// Store_Postgres: the accounts in a PostgreSQL database, reached through
// libpq by URL, so that many servers share one set of players. The schema
// is the SQLite one in PostgreSQL's words, versioned in a table of its own
// and migrated forward under a lock, so that two servers starting together
// migrate once. Seat claims are rows with the account as key: the database,
// not any one server, decides that a player sits at one table at a time.
#pragma once

#include "accounts/Account_Store.h"

struct pg_conn;

namespace hall {

class Store_Postgres : public Account_Store
{
public:
    static constexpr int Schema_Version = 3;

    ~Store_Postgres() override;
    static std::unique_ptr<Store_Postgres> open(const std::string& url, std::string& error);

    std::string where() const override { return shown_; }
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

    int version();

private:
    explicit Store_Postgres(const std::string& shown) : shown_(shown) {}
    bool migrate();

    std::string shown_; // the URL without its password
    pg_conn* db_ = nullptr;
};

} // namespace hall
