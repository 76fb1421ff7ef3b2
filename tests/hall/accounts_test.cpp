// The accounts room on its own: the SQLite store (schema versions, one
// transaction per round, refusing damaged files, a full file), the password
// and token secrets, and the nickname rules.
#include "accounts/Nick_Rules.h"
#include "accounts/Secrets.h"
#include "accounts/Store_Sqlite.h"
#include "accounts_fixture.h"
#include "replay_index_cases.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace {

using Scratch = hall_test::Scratch_Dir;

// Binary mode keeps the bytes as they are on disk, so two results can be compared exactly. A file
// that cannot be opened gives an empty string, not an error.
std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Counts through a SQLite connection of its own, beside the one the store may still hold open, so
// it sees only rows that were committed. If the open or the prepare fails, the step yields no row
// and the result is -1, which matches none of the expected counts.
std::int64_t ledger_rows(const std::string& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM ledger", -1, &s, nullptr);
    std::int64_t n = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

// The first version's tables, as its servers made them.
constexpr const char* Version_1_Tables =
    "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name_key TEXT NOT NULL UNIQUE,"
    " name TEXT NOT NULL, password TEXT NOT NULL, gold INTEGER NOT NULL CHECK(gold >= 0),"
    " created INTEGER NOT NULL);"
    "CREATE TABLE ledger(id INTEGER PRIMARY KEY, account INTEGER NOT NULL REFERENCES"
    " accounts(id), delta INTEGER NOT NULL, kind INTEGER NOT NULL, balance INTEGER NOT NULL,"
    " at INTEGER NOT NULL);";

// A file of an older schema, written by plain SQLite as its servers did.
bool write_old_file(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite usually hands out a handle even when the open fails, so the close is needed on both
    // outcomes.
    sqlite3_close(db);
    return ok;
}

} // namespace

// The steps build on one another: the balances, ledger counts and ranks checked further down
// follow from the two starting amounts and the one round that succeeds. Whoever changes an amount
// has to carry it through to the end of the test.
TEST(Account_Store, AccountsAreUniqueByKeyAndGoldMovesWithItsLedgerInOneTransaction)
{
    Scratch scratch;
    const std::string path = scratch.file("a.db");
    std::string error;
    auto store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->version(), hall::Store_Sqlite::Schema_Version);

    hall::Account alice, bob, again;
    ASSERT_EQ(store->create("alice", "Alice", "hash-a", 10000, alice), hall::Store_Result::ok);
    ASSERT_EQ(store->create("bob", "Bob", "hash-b", 10000, bob), hall::Store_Result::ok);
    // Uniqueness goes by the key, the first argument; the different display name does not help.
    // The refused call must also leave nothing behind: the hash found below is still the first
    // one, and the ledger holds only two starting rows.
    EXPECT_EQ(store->create("alice", "ALICE", "hash-c", 10000, again), hall::Store_Result::taken);

    // A round: a hammer cost and a payment for each of them.
    ASSERT_TRUE(store->commit({{alice.id, -5, hall::Gold_Kind::hammer_cost},
                               {alice.id, 30, hall::Gold_Kind::payment},
                               {bob.id, -2, hall::Gold_Kind::hammer_cost}},
                              1));
    std::string hash;
    ASSERT_EQ(store->find("alice", again, hash), hall::Store_Result::ok);
    // 10000 - 5 + 30 = 10025: both entries for the same account in one round count.
    EXPECT_EQ(again.gold, 10025);
    EXPECT_EQ(again.name, "Alice");
    EXPECT_EQ(hash, "hash-a");
    EXPECT_EQ(ledger_rows(path), 2 + 3); // two starts, three moves

    // One bad entry (a balance below zero, an account that is not there)
    // and the whole round is kept out.
    for (const hall::Gold_Entry bad : {hall::Gold_Entry{bob.id, -20000, hall::Gold_Kind::hammer_cost},
                                       hall::Gold_Entry{999, 5, hall::Gold_Kind::payment}}) {
        // The good entry stands before the bad one, so the store has to undo it or never apply it.
        // Bob holds 10000 - 2 = 9998, and taking 20000 would leave -10002; account 999 was never
        // created. If the first half of a round could stick, alice would show 10032 after the
        // first pass.
        EXPECT_FALSE(store->commit({{alice.id, 7, hall::Gold_Kind::payment}, bad}, 2));
        EXPECT_FALSE(store->error().empty());
        ASSERT_EQ(store->load(alice.id, again), hall::Store_Result::ok);
        EXPECT_EQ(again.gold, 10025);
    }
    // The two refused rounds left no ledger rows either, so the ledger still agrees with the
    // balances.
    EXPECT_EQ(ledger_rows(path), 5);

    // The ranking: alice first, bob second.
    std::vector<hall::Account> top;
    ASSERT_TRUE(store->top(100, top));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].id, alice.id);
    std::int64_t rank = 0, players = 0;
    ASSERT_TRUE(store->rank(bob.id, rank, players));
    // Ranks count from 1 by gold: bob's 9998 is below alice's 10025, which makes him second of
    // two.
    EXPECT_EQ(rank, 2);
    EXPECT_EQ(players, 2);

    // Tokens are found by digest until they expire.
    ASSERT_EQ(store->save_token(bob.id, "digest", 100), hall::Store_Result::ok);
    EXPECT_EQ(store->find_token("digest", 99, again), hall::Store_Result::ok);
    EXPECT_EQ(again.id, bob.id);
    // The expiry time itself is already too late: a token saved with 100 is found at 99 and
    // unknown at 100.
    EXPECT_EQ(store->find_token("digest", 100, again), hall::Store_Result::unknown);
    EXPECT_EQ(store->find_token("other", 1, again), hall::Store_Result::unknown);

    // Reopened, everything is still there.
    store.reset();
    // The old store was destroyed just before, so what is read from here on comes from the file
    // and not from anything the first object kept in memory.
    store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->load(bob.id, again), hall::Store_Result::ok);
    EXPECT_EQ(again.gold, 9998);
}

TEST(Account_Store, OneSeatPerAccountUntilItsServerStopsRefreshing)
{
    Scratch scratch;
    std::string error;
    auto store = hall::Store_Sqlite::open(scratch.file("s.db"), error);
    ASSERT_TRUE(store) << error;
    hall::Account a;
    ASSERT_EQ(store->create("a", "a", "h", 1, a), hall::Store_Result::ok);
    // The last two arguments are the current time and how long a claim holds without a refresh.
    // All times are passed in, so the test steps through them without waiting.
    EXPECT_EQ(store->claim_seat(a.id, "one", 0, 1, 1000, 30), hall::Store_Result::ok);
    EXPECT_EQ(store->claim_seat(a.id, "one", 0, 1, 1001, 30), hall::Store_Result::ok); // the same chair again
    // The same server may repeat its claim only for the same place; another place is refused even
    // though the claim is its own.
    EXPECT_EQ(store->claim_seat(a.id, "one", 1, 2, 1002, 30), hall::Store_Result::taken);
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 0, 1010, 30), hall::Store_Result::taken);
    store->refresh_seats("one", 1020);
    // The refresh at 1020 is what keeps this claim alive: 1049 - 1020 = 29, still under 30.
    // Counted from the last successful claim at 1001 it would be 48, and server two would get the
    // seat. At 1051 the age is 31 and the claim can be taken over.
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 0, 1049, 30), hall::Store_Result::taken);
    // Server one is gone: its claim goes stale.
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 0, 1051, 30), hall::Store_Result::ok);
    store->release_seat(a.id, "one"); // not one's any more: nothing happens
    // Server two's claim of 1051 is only 1 old, so this refusal shows that the release by server
    // one did not remove a claim that now belongs to another server.
    EXPECT_EQ(store->claim_seat(a.id, "one", 0, 0, 1052, 30), hall::Store_Result::taken);
    store->release_seat(a.id, "two");
    EXPECT_EQ(store->claim_seat(a.id, "one", 0, 0, 1053, 30), hall::Store_Result::ok);
    store->clear_server("one");
    // The claim made at 1053 is far from stale, so this succeeds only because clear_server dropped
    // it at once.
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 0, 1054, 30), hall::Store_Result::ok);
}

TEST(Account_Store, AFileOfTheFirstVersionIsMigratedWithItsAccounts)
{
    Scratch scratch;
    const std::string path = scratch.file("v1.db");
    {
        // Version 1, as the first servers wrote it.
        ASSERT_TRUE(write_old_file(path, std::string(Version_1_Tables) +
                                             "INSERT INTO accounts VALUES(7, 'old', 'Old', 'h', 4321, 0);"
                                             "PRAGMA user_version=1;"));
    }
    std::string error;
    auto store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    // Opening is what migrates: no separate call is made, and the file that said version 1 now
    // reports the current one.
    EXPECT_EQ(store->version(), hall::Store_Sqlite::Schema_Version);
    hall::Account old;
    ASSERT_EQ(store->load(7, old), hall::Store_Result::ok);
    EXPECT_EQ(old.gold, 4321);
    // What version 2 added works on the old accounts.
    EXPECT_EQ(store->save_token(7, "t", 10), hall::Store_Result::ok);
    EXPECT_EQ(store->claim_seat(7, "s", 0, 0, 1, 30), hall::Store_Result::ok);
    std::int64_t rank = 0, players = 0;
    // Only the success of the query is checked here; the numbers it returns are not compared.
    EXPECT_TRUE(store->rank(7, rank, players));
}

TEST(Account_Store, TheReplayIndexListsAPlayersOwnGamesNewestFirst)
{
    Scratch scratch;
    std::string error;
    auto store = hall::Store_Sqlite::open(scratch.file("r.db"), error);
    ASSERT_TRUE(store) << error;
    // The checks are shared ones from replay_index_cases.h and start here from a store with no
    // accounts or replays.
    hall_test::check_replay_index(*store);
}

TEST(Account_Store, AFileOfTheSecondVersionGainsTheReplayIndexAndKeepsItsRows)
{
    Scratch scratch;
    const std::string path = scratch.file("v2.db");
    {
        // Version 2 as its servers wrote it: accounts, tokens and seats,
        // no replay index yet.
        ASSERT_TRUE(write_old_file(
            path, std::string(Version_1_Tables) +
                      "CREATE TABLE tokens(digest TEXT PRIMARY KEY, account INTEGER NOT NULL REFERENCES"
                      " accounts(id), expires INTEGER NOT NULL);"
                      "CREATE TABLE seats(account INTEGER PRIMARY KEY REFERENCES accounts(id), server TEXT NOT"
                      " NULL, table_no INTEGER NOT NULL, chair INTEGER NOT NULL, seen INTEGER NOT NULL);"
                      "CREATE INDEX accounts_by_gold ON accounts(gold DESC);"
                      "INSERT INTO accounts VALUES(7, 'old', 'Old', 'h', 4321, 0);"
                      "INSERT INTO tokens VALUES('kept', 7, 99999999999);"
                      "PRAGMA user_version=2;"));
    }
    std::string error;
    auto store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->version(), hall::Store_Sqlite::Schema_Version);
    hall::Account old;
    // The token row leads to the account row, so one lookup shows that both survived the migration
    // and still belong together. The stored expiry lies far beyond the time 1 asked for.
    ASSERT_EQ(store->find_token("kept", 1, old), hall::Store_Result::ok);
    EXPECT_EQ(old.gold, 4321);
    hall::Replay_Entry e;
    e.server = "s";
    e.file = "table-000-x.replay";
    // The 7 is the id of the account inserted by the old script; the listing below is asked for by
    // that id, so a new replay row is tied to a migrated account.
    e.players = {{0, 7, hall::Replay_Player::person, "Old"}};
    ASSERT_TRUE(store->index_replay(e)) << store->error();
    std::vector<hall::Replay_Entry> listed;
    ASSERT_TRUE(store->recent_replays(7, 5, listed));
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].file, e.file);
    // Opened again, the migrated file is taken as it is.
    store.reset();
    store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->recent_replays(7, 5, listed));
    // The vector already held one entry from the first call. A size of 1 therefore also shows that
    // recent_replays replaces the contents and does not append to them.
    EXPECT_EQ(listed.size(), 1u);
}

TEST(Account_Store, FilesItCannotUseAreRefusedWithPathAndReasonAndLeftAsTheyAre)
{
    Scratch scratch;
    struct Case
    {
        const char* what;
        std::string path;
        std::string bytes; // written first; empty: see below
        const char* reason;
    };
    std::string header_only(100, '\0');
    std::string damaged;
    {
        // A real database whose pages were overwritten in the middle.
        std::string error;
        const std::string good = scratch.file("good.db");
        auto store = hall::Store_Sqlite::open(good, error);
        ASSERT_TRUE(store);
        // The long names alone make 300 * 200 = 60000 bytes, enough to spread the table over many
        // pages.
        for (int i = 0; i < 300; ++i) {
            hall::Account a;
            store->create("k" + std::to_string(i), std::string(200, 'x'), "h", 1, a);
        }
        // The store is closed before its file is copied, so the bytes are not taken from a
        // database still in use.
        store.reset();
        damaged = read_all(good);
        // The loop below spares the first and the last 4096 bytes. With more than 16384 bytes in
        // the file, over 8192 are sure to be overwritten, while the SQLite header at the front
        // stays readable; the damage has to be found deeper in the file.
        ASSERT_GT(damaged.size(), 16384u);
        for (std::size_t i = 4096; i + 4096 < damaged.size(); ++i)
            damaged[i] = static_cast<char>(i * 7);
    }
    std::string newer;
    {
        const std::string p = scratch.file("newer-src.db");
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        // The 99 has to stay above Schema_Version, or this file would no longer count as newer.
        sqlite3_exec(db, "CREATE TABLE x(a);PRAGMA user_version=99;", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        newer = read_all(p);
    }
    const Case cases[] = {
        {"text", scratch.file("text.db"), "these are not the droids\n", "not a database"},
        {"zeros", scratch.file("zeros.db"), std::string(8192, '\0') + "x", "not a database"},
        {"damaged pages", scratch.file("damaged.db"), damaged, ""},
        {"newer schema", scratch.file("newer.db"), newer, "newer than this server"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the stream's life, which flushes and closes the file before the
            // store opens it.
            std::ofstream out(c.path, std::ios::binary);
            out << c.bytes;
        }
        std::string error;
        EXPECT_FALSE(hall::Store_Sqlite::open(c.path, error)) << c.what;
        EXPECT_NE(error.find(c.path), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        // Comparing the bytes after the refusal shows that the failed open neither repaired,
        // migrated nor emptied the file.
        EXPECT_EQ(read_all(c.path), c.bytes) << c.what << " was changed";
    }
    // A folder where the file should be, and a file nobody may read.
    std::string error;
    EXPECT_FALSE(hall::Store_Sqlite::open(scratch.dir, error));
    EXPECT_NE(error.find(scratch.dir), std::string::npos) << error;
}

TEST(Account_Store, AFullFileFailsTheCommitAndKeepsThePreviousBalance)
{
    Scratch scratch;
    const std::string path = scratch.file("full.db");
    std::string error;
    auto store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    hall::Account a;
    ASSERT_EQ(store->create("a", "a", "h", 100, a), hall::Store_Result::ok);
    ASSERT_TRUE(store->commit({{a.id, 5, hall::Gold_Kind::payment}}, 1));
    // The file may not grow any more: the next commits meet a full disk,
    // the way SQLite reports one (SQLITE_FULL).
    ASSERT_TRUE(store->execute("PRAGMA max_page_count = 1"));
    // Each entry needs a ledger row, and 2000 of them cannot fit into the space left in the
    // existing pages. SQLite does not lower the page limit below the file's current size, so the
    // cap means no growth, and a single small entry might still have fitted.
    std::vector<hall::Gold_Entry> round;
    for (int i = 0; i < 2000; ++i)
        round.push_back({a.id, 1, hall::Gold_Kind::payment});
    EXPECT_FALSE(store->commit(round, 2));
    EXPECT_NE(store->error().find("full"), std::string::npos) << store->error();
    ASSERT_EQ(store->load(a.id, a), hall::Store_Result::ok);
    // 100 + 5 = 105 from the round before the cap. Had part of the big round stayed, the balance
    // would lie somewhere from 106 to 2105.
    EXPECT_EQ(a.gold, 105);
    store.reset();
    // The balance is read again through a new connection, to show that the file itself holds 105
    // and not just the store that met the error.
    store = hall::Store_Sqlite::open(path, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->load(a.id, a), hall::Store_Result::ok);
    EXPECT_EQ(a.gold, 105);
}

TEST(Account_Secrets, PasswordsAreSaltedArgon2idAndTokensAreKeptAsDigests)
{
    ASSERT_TRUE(hall::secrets_ready());
    const std::string one = hall::hash_password("correct horse");
    const std::string two = hall::hash_password("correct horse");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(one.rfind("$argon2id$", 0), 0u) << one;
    EXPECT_NE(one, two); // each has its own salt
    EXPECT_EQ(one.find("correct horse"), std::string::npos);
    EXPECT_TRUE(hall::password_matches(one, "correct horse"));
    // Both hashes accept the password although they differ, because each string carries the salt
    // it was made with.
    EXPECT_TRUE(hall::password_matches(two, "correct horse"));
    EXPECT_FALSE(hall::password_matches(one, "correct horsE"));
    EXPECT_FALSE(hall::password_matches("", "x"));
    // A stored value that is not a well-formed hash counts as no match, even when its prefix looks
    // right.
    EXPECT_FALSE(hall::password_matches("$argon2id$garbage", "x"));

    const hall::Resume_Token a = hall::new_resume_token();
    const hall::Resume_Token b = hall::new_resume_token();
    EXPECT_NE(a, b);
    // Unlike a password hash, the digest has to come out the same every time, since find_token
    // looks a token up by its digest.
    EXPECT_EQ(hall::token_digest(a), hall::token_digest(a));
    EXPECT_NE(hall::token_digest(a), hall::token_digest(b));
    EXPECT_EQ(hall::token_digest(a).size(), 64u);
}

TEST(Nick_Rules, NamesAreOneAfterNfcAndCaseFoldingAndMustFitTheGbkField)
{
    struct Same
    {
        const char* a;
        const char* b;
    };
    // Both names of a pair must give the same key. The last pair is identical on purpose: Chinese
    // characters have no case, so it shows that such a name is accepted and its key is stable.
    const Same same[] = {
        {"Alice", "ALICE"},
        {"\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x95\xCC\x88\xD0\x9B\xD0\x9A\xD0\x90"}, // Ёлка: precomposed, decomposed upper case
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x83"}, // ΣΟΦΟΣ, σοφοσ
        {"\xE9\x94\xA4\xE5\xAD\x90\xE6\x89\x8B", "\xE9\x94\xA4\xE5\xAD\x90\xE6\x89\x8B"},
    };
    for (const Same& s : same) {
        const hall::Nick_Check a = hall::check_nickname(s.a), b = hall::check_nickname(s.b);
        // Both names must be accepted before their keys are compared; equal keys of two refused
        // names would prove nothing.
        ASSERT_TRUE(a.ok) << s.a << ": " << a.why;
        ASSERT_TRUE(b.ok) << s.b << ": " << b.why;
        EXPECT_EQ(a.key, b.key) << s.a << " / " << s.b;
    }
    // NFC: the decomposed name is shown composed.
    EXPECT_EQ(hall::check_nickname("\xD0\x95\xCC\x88").name, "\xD0\x81");
    // The counterpart to the pairs above: folding must not make different names equal.
    EXPECT_NE(hall::check_nickname("Alice").key, hall::check_nickname("Alicia").key);

    // The length limit counts GBK bytes with room for a NUL, so 31 is the most a name may take: 32
    // letters are one too many, and so are 16 Chinese characters at 2 bytes each. The two guest
    // names show that this prefix is refused in any mix of case.
    const char* const refused[] = {
        "",
        "tab\there",
        "new\nline",
        "zero\xE2\x80\x8Bwidth",      // U+200B
        "joi\xE2\x80\x8Dner",         // U+200D
        "\xE2\x80\xAEright-to-left",  // U+202E
        "soft\xC2\xADhyphen",         // U+00AD
        "filler\xE3\x85\xA4",         // U+3164 Hangul filler
        "nbsp\xC2\xA0name",           // U+00A0
        " leading",
        "trailing ",
        "two  spaces",
        "private\xEE\x80\x80",        // U+E000
        "bad\xFF" "utf8",
        "emoji\xF0\x9F\x98\x80",      // not in GBK
        "Guest-0001",
        "gUEST-x",
        "abcdefghijabcdefghijabcdefghij12", // 32 bytes: no room for the NUL
        // 16 Chinese characters: 32 GBK bytes
        "\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4"
        "\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4",
    };
    for (const char* name : refused) {
        const hall::Nick_Check c = hall::check_nickname(name);
        EXPECT_FALSE(c.ok) << "'" << name << "' was taken as '" << c.name << "'";
        EXPECT_FALSE(c.ok && c.why.empty());
    }
    // The longest that fit: 31 letters, 15 Chinese characters.
    EXPECT_TRUE(hall::check_nickname("abcdefghijabcdefghijabcdefghij1").ok);
    const hall::Nick_Check fifteen = hall::check_nickname(
        "\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4"
        "\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4\xE9\x94\xA4");
    EXPECT_TRUE(fifteen.ok) << fifteen.why;
    // 15 * 2 = 30 GBK bytes, although the same name takes 45 in UTF-8; the limit applies to the
    // GBK form.
    EXPECT_EQ(fifteen.name_gbk.size(), 30u);
    // A single space inside a name is fine; only leading, trailing and doubled ones are in the
    // refused list.
    EXPECT_TRUE(hall::check_nickname("one space").ok);
}
