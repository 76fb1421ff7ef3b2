// Account_Service: the player directory over an Account_Store. Password work
// (Argon2id) and the store's look-ups for logins run on one worker thread,
// so a table never waits for a login (a resume token, one hash and one
// look-up, is answered at once); the store is shared with the loop's
// round commits under a mutex. The replay index is written and read on the
// same worker, so a game's end or a player's list never holds a round. Wrong passwords are counted per address: past
// the limit in a minute, that address's logins are refused until the minute
// is over, without a guess being checked.
#pragma once

#include "accounts/Player_Directory.h"
#include "accounts/Secrets.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace hall {

class Account_Service : public Player_Directory
{
public:
    // Logins waiting for the worker at once; more are refused as busy.
    static constexpr std::size_t Max_Queued = 256;
    // A resume token lives this long after its login.
    static constexpr std::int64_t Token_Life_S = 24 * 3600;
    // A seat claim not refreshed this long belongs to a server that is gone.
    static constexpr std::int64_t Seat_Stale_S = 30;

    Account_Service(std::unique_ptr<Account_Store> store, const Directory_Options& options);
    ~Account_Service() override;

    void ask(Identify_Request request, std::uint64_t now_ms) override;
    void answers(std::vector<Identify_Answer>& out) override;
    Player guest() override;
    bool claim_seat(const Player& player, int table, int chair) override;
    void release_seat(const Player& player) override;
    void gold(std::int64_t account, std::int64_t delta, Gold_Kind kind) override;
    bool commit_round(std::string& error) override;
    bool balance(std::int64_t account, std::int64_t& gold) override;
    bool top(int count, std::vector<Ranked>& out) override;
    bool rank(std::int64_t account, std::int64_t& rank, std::int64_t& players) override;
    void index_replay(Replay_Entry entry) override;
    void ask_replays(Replay_Request request) override;
    void replay_answers(std::vector<Replay_Answer>& out) override;
    void tick(std::uint64_t now_ms) override;

    // Replay look-ups waiting at once; more are answered as failed.
    static constexpr std::size_t Max_Replay_Asks = 256;

    Account_Store& store() { return *store_; }
    std::uint64_t commits() const { return commits_; }

private:
    struct Throttle
    {
        std::uint64_t since = 0;
        int wrong = 0;
    };

    void work();
    Identify_Answer handle(const Identify_Request& request);
    Replay_Answer handle(const Replay_Request& request);
    void index(Replay_Entry& entry);
    static Player player_of(const Account& account);

    std::unique_ptr<Account_Store> store_;
    Directory_Options options_;
    std::mutex store_lock_;

    std::mutex queue_lock_;
    std::condition_variable wake_;
    std::deque<Identify_Request> queue_;
    std::vector<Identify_Answer> done_;
    // Replay work: rows to write and look-ups, the worker takes them before
    // the logins (each is one short statement or two).
    std::deque<Replay_Entry> to_index_;
    std::deque<Replay_Request> replay_asks_;
    std::vector<Replay_Answer> replay_done_;
    bool stopping_ = false;
    std::thread worker_;

    std::map<std::string, Throttle> throttles_; // loop thread only
    std::vector<Gold_Entry> round_;
    std::uint32_t next_guest_ = 1;
    std::uint64_t refreshed_at_ = 0;
    std::uint64_t commits_ = 0;
};

} // namespace hall
