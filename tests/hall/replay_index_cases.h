// The replay index's cases, run on both stores (SQLite and PostgreSQL):
// a player's own games newest first, nobody else's, one server's alone,
// guests and bots kept as such but never listed as anyone's.
#pragma once

#include "accounts/Account_Store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hall_test {

// Needs a store without these three accounts. The games are added in a fixed order, and the cases
// below name them by their place in that order.
inline void check_replay_index(hall::Account_Store& store)
{
    using P = hall::Replay_Player;
    hall::Account alice, bob, carol;
    ASSERT_EQ(store.create("alice", "Alice", "h", 100, alice), hall::Store_Result::ok);
    ASSERT_EQ(store.create("bob", "Bob", "h", 100, bob), hall::Store_Result::ok);
    ASSERT_EQ(store.create("carol", "Carol", "h", 100, carol), hall::Store_Result::ok);
    struct Game {
        const char* server;
        int table;
        std::int64_t start;
        std::vector<P> players;
        // Given by the store when the game is indexed; the listings are compared against it.
        std::int64_t id = 0;
    };
    // Guests and bots carry account 0. In the last game a person and a bot share chair 1, as when
    // one follows the other, and both rows must be kept.
    std::vector<Game> games = {
        {"one",
         3,
         1000,
         {{0, alice.id, P::person, "Alice"},
          {1, bob.id, P::person, "Bob"},
          {2, 0, P::bot, "机器人"},
          {3, 0, P::guest, "Guest-0007"}}},
        {"one", 1, 2000, {{1, bob.id, P::person, "Bob"}, {0, 0, P::bot, "Bot"}}},
        {"two", 0, 3000, {{2, alice.id, P::person, "Alice"}}},
        // The same start as the one before: the later row comes first.
        {"one", 5, 3000, {{1, alice.id, P::person, "Alice"}, {1, 0, P::bot, "Bot"}}},
    };
    for (Game& g : games) {
        hall::Replay_Entry e;
        e.server = g.server;
        e.table = g.table;
        e.start = g.start;
        // Derived from the start, so 1000 gives 7000 and 3000 gives 21000; a length read from
        // another game's row would show.
        e.length_ms = g.start * 7;
        e.file = "table-" + std::to_string(g.table) + "-" + std::to_string(g.start) + ".replay";
        e.players = g.players;
        ASSERT_TRUE(store.index_replay(e)) << store.error();
        ASSERT_GT(e.id, 0);
        g.id = e.id;
    }
    struct Case {
        const char* what;
        std::int64_t account;
        const char* server;
        int count;
        // Alice's {3, 2, 0} have starts 3000, 3000 and 1000; the tie goes to game 3, added later.
        // Asking for server "one" drops game 2.
        std::vector<int> games; // indexes into games, as listed
    } cases[] = {
        {"own games, newest first", alice.id, "", 10, {3, 2, 0}}, {"one server's alone", alice.id, "one", 10, {3, 0}},
        {"another player's own", bob.id, "", 10, {1, 0}},         {"at most count", alice.id, "", 1, {3}},
        {"an account that sat nowhere", carol.id, "", 10, {}},    {"guests and bots are nobody's", 0, "", 10, {}},
    };
    // The case with account 0 matters because guests and bots are stored under that number: a
    // plain match on it would list their games.
    for (const Case& c : cases) {
        std::vector<hall::Replay_Entry> got;
        ASSERT_TRUE(store.recent_replays(c.account, c.count, got, c.server)) << c.what << ": " << store.error();
        // Must stop here on a wrong count, since the loop uses the same index into c.games.
        ASSERT_EQ(got.size(), c.games.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Game& want = games[static_cast<std::size_t>(c.games[i])];
            EXPECT_EQ(got[i].id, want.id) << c.what << " #" << i;
            EXPECT_EQ(got[i].server, want.server) << c.what;
            EXPECT_EQ(got[i].table, want.table) << c.what;
            EXPECT_EQ(got[i].start, want.start) << c.what;
            EXPECT_EQ(got[i].length_ms, want.start * 7) << c.what;
            // Each listed game brings its full set of players, not just the one who asked.
            EXPECT_EQ(got[i].players.size(), want.players.size()) << c.what;
        }
    }
    // One game with everyone as they sat, in chair order.
    hall::Replay_Entry first;
    // Game 0 has a person, a bot and a guest, so each kind is read back once at least.
    ASSERT_EQ(store.find_replay(games[0].id, first), hall::Store_Result::ok) << store.error();
    EXPECT_EQ(first.file, "table-3-1000.replay");
    ASSERT_EQ(first.players.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first.players[i].chair, games[0].players[i].chair);
        EXPECT_EQ(first.players[i].account, games[0].players[i].account);
        EXPECT_EQ(first.players[i].kind, games[0].players[i].kind);
        EXPECT_EQ(first.players[i].name, games[0].players[i].name);
    }
    hall::Replay_Entry none;
    // The last game has the highest id so far, so 100 past it names no row. That must come back as
    // unknown, not as a store error.
    EXPECT_EQ(store.find_replay(games.back().id + 100, none), hall::Store_Result::unknown);
}

} // namespace hall_test
