// Player_Directory: who a server's players are, as the server asks it. A
// connection identifies itself by registering, logging in, resuming with a
// token or as a guest; the answer comes back later (a password takes tens
// of milliseconds to check, so that work is done off the server's loop) and
// names the player: the account, the dwUserID and name the game sees, the
// gold. The directory also holds the round's gold until the server commits
// it, the seat claims, and the ranking. A server without a directory seats
// everyone under the name his hall claims, with gold that is not kept.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounts/Account_Store.h"

namespace hall {

struct Player
{
    std::int64_t account = 0; // 0: a guest
    std::uint32_t user_id = 0;
    std::string name_gbk;
    std::int64_t gold = 0;    // the committed balance when identified
    std::array<std::uint8_t, 32> token{}; // given at login; all zero for guests
};

struct Identify_Request
{
    enum Kind { register_account, login, resume } kind = login;
    std::uint64_t cookie = 0; // the asker's, handed back with the answer
    std::string address;      // where it came from (wrong passwords are slowed per address)
    std::string name;         // UTF-8
    std::string password;
    std::array<std::uint8_t, 32> token{};
};

struct Identify_Answer
{
    std::uint64_t cookie = 0;
    int refusal = 0; // Account_Refusal; 0: player is filled in
    std::string why; // UTF-8, for the player
    Player player;
    std::string address;  // the request's
    bool counted = false; // a guess the address's wrong-password limit counts
};

// The replay index, asked off the loop: a player's recent games (list) or
// one game by id (get); the answer comes out of replay_answers() later.
struct Replay_Request {
    enum Kind { list, get } kind = list;
    std::uint64_t cookie = 0;
    std::int64_t account = 0;
    std::int64_t id = 0; // get
    int count = 0;       // list
};

struct Replay_Answer {
    std::uint64_t cookie = 0;
    Replay_Request::Kind kind = Replay_Request::list;
    bool ok = false;                 // false: the database failed or is busy
    std::vector<Replay_Entry> games; // newest first; get: the game, or none
};

struct Ranked
{
    std::uint32_t user_id = 0;
    std::string name_gbk;
    std::int64_t gold = 0;
};

class Player_Directory
{
public:
    virtual ~Player_Directory() = default;

    // Starts an identification; its answer comes out of answers() later
    // (possibly in the same round, never from inside ask()).
    virtual void ask(Identify_Request request, std::uint64_t now_ms) = 0;
    virtual void answers(std::vector<Identify_Answer>& out) = 0;

    // A guest for this session: "Guest-NNNN" and the table's start gold.
    virtual Player guest() = 0;

    // One chair per account across every server of the store.
    virtual bool claim_seat(const Player& player, int table, int chair) = 0;
    virtual void release_seat(const Player& player) = 0;

    // The round's gold moves, kept until commit_round() writes them in one
    // transaction. False: nothing of the round was kept (error says why).
    virtual void gold(std::int64_t account, std::int64_t delta, Gold_Kind kind) = 0;
    virtual bool commit_round(std::string& error) = 0;
    // The balance as committed.
    virtual bool balance(std::int64_t account, std::int64_t& gold) = 0;

    virtual bool top(int count, std::vector<Ranked>& out) = 0;
    virtual bool rank(std::int64_t account, std::int64_t& rank, std::int64_t& players) = 0;

    // A finished game into the replay index (this server's name filled in),
    // written off the loop; a failure is logged, never felt by a table.
    virtual void index_replay(Replay_Entry entry) = 0;
    virtual void ask_replays(Replay_Request request) = 0;
    virtual void replay_answers(std::vector<Replay_Answer>& out) = 0;

    // Once a round or so: keeps this server's seat claims alive.
    virtual void tick(std::uint64_t now_ms) = 0;
};

// dwUserID of an account: the high half of the id space, so that no guest
// or bot id (the low half) ever meets one.
constexpr std::uint32_t Account_User_Base = 0x80000000u;

struct Directory_Options
{
    std::string where;   // an SQLite file or postgresql://...
    std::string server;  // this server's name among those sharing the store
    std::uint32_t start_gold = 10000;
    // Wrong passwords one address may try in a minute.
    int wrong_per_minute = 5;
};

// Whether this build keeps accounts at all (not the Windows build).
bool accounts_available();

// Null with the reason when the store cannot be used, or when this build
// has no accounts (it then serves guests only).
std::unique_ptr<Player_Directory> open_player_directory(const Directory_Options& options, std::string& error);

} // namespace hall
