// Players who are somebody, on a real server on loopback with a real SQLite
// file: registering, logging in and being refused, names and ids from the
// account only, gold kept round by round (and not when the file is full),
// the lobby's records, and a refused hall that retries until it sits.
#include "accounts/Account_Service.h"
#include "accounts/Store_Sqlite.h"
#include "seat/Hall_Session.h"
#include "accounts_fixture.h"
#include "wire/Hall_Text.h"

#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

using namespace hall_test;

namespace {


template <class T>
T record(const Sent& s)
{
    T r{};
    EXPECT_EQ(s.bytes.size(), sizeof r);
    std::memcpy(&r, s.bytes.data(), std::min(sizeof r, s.bytes.size()));
    return r;
}

const Sent* last_of(const Raw_Client& c, WORD main, WORD sub)
{
    for (auto it = c.frames.rbegin(); it != c.frames.rend(); ++it)
        if (it->main == main && it->sub == sub)
            return &*it;
    return nullptr;
}

struct Accounts_Test : Server_Test
{
    Scratch_Dir scratch;
    std::string db = scratch.dir + "/thumpit.db";
    std::unique_ptr<hall::Player_Directory> directory;

    void make_accounts(int bots = 3, int tables = 1)
    {
        hall::Directory_Options d;
        d.where = db;
        d.server = "test";
        std::string error;
        directory = hall::open_player_directory(d, error);
        ASSERT_TRUE(directory) << error;
        make_with(quiet_rules(), bots, tables);
        server->set_directory(directory.get());
    }
    void stop()
    {
        clients.clear();
        server.reset();
        directory.reset();
    }
    hall::Account_Store& store() { return static_cast<hall::Account_Service&>(*directory).store(); }

    void send_login(Raw_Client& c, WORD sub, const char* name, const char* password)
    {
        hall::Acc_Login r{};
        std::snprintf(r.szName, sizeof r.szName, "%s", name);
        std::snprintf(r.szPassword, sizeof r.szPassword, "%s", password);
        c.send_frame(hall::MDM_ACCOUNT, sub, &r, sizeof r);
    }
    // Sends a login and waits for its answer: 0 and the welcome, or the
    // refusal's reason.
    int login(Raw_Client& c, WORD sub, const char* name, const char* password, hall::Acc_Welcome* welcome = nullptr)
    {
        const std::size_t before = c.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME) +
                                   c.count(hall::MDM_ACCOUNT, hall::SUB_A_REFUSE);
        send_login(c, sub, name, password);
        run_until(5000, [&] {
            return c.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME) + c.count(hall::MDM_ACCOUNT, hall::SUB_A_REFUSE) >
                   before;
        });
        const Sent* last = c.frames.empty() ? nullptr : &c.frames.back();
        for (auto it = c.frames.rbegin(); it != c.frames.rend(); ++it)
            if (it->main == hall::MDM_ACCOUNT && (it->sub == hall::SUB_A_WELCOME || it->sub == hall::SUB_A_REFUSE)) {
                last = &*it;
                break;
            }
        if (!last || last->main != hall::MDM_ACCOUNT)
            return -1;
        if (last->sub == hall::SUB_A_REFUSE) {
            const auto r = record<hall::Acc_Refuse>(*last);
            EXPECT_GT(std::strlen(r.szText), 0u) << "a refusal says why";
            return r.nReason;
        }
        if (welcome)
            *welcome = record<hall::Acc_Welcome>(*last);
        return 0;
    }
    bool sit(Raw_Client& c)
    {
        c.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_QUICK, nullptr, 0);
        return run_until(2000, [&] { return c.count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; });
    }
    std::int64_t stored_gold(const char* key)
    {
        hall::Account a;
        std::string hash;
        EXPECT_EQ(store().find(key, a, hash), hall::Store_Result::ok);
        return a.gold;
    }
    // Raises a mole in the client's hole and strikes it.
    void strike(Raw_Client& c, int chair, int hole, int kind = 0)
    {
        server->table().raise_mole(chair, hole, kind, now);
        run(5);
        const auto bytes = game_codec::encode(strike_at(hole));
        c.send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
        run(20);
    }
};

} // namespace

TEST_F(Accounts_Test, RegisterLogInAndTheRefusalsEachWithItsReason)
{
    make_accounts();
    auto a = connect();
    hall::Acc_Welcome w{};
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse", &w), 0);
    EXPECT_EQ(w.cbGuest, 0);
    EXPECT_EQ(std::int64_t{w.lGold}, 10000);
    EXPECT_GE(std::uint32_t{w.dwUserID}, hall::Account_User_Base);
    EXPECT_STREQ(w.szNickName, "Alice");
    const hall::Resume_Token none{};
    EXPECT_NE(std::memcmp(w.cbToken, none.data(), 32), 0) << "a login hands out a token";
    // The token is kept only as its digest.
    hall::Resume_Token token;
    std::memcpy(token.data(), w.cbToken, 32);
    hall::Account found;
    EXPECT_EQ(store().find_token(hall::token_digest(token), 1, found), hall::Store_Result::ok);
    EXPECT_EQ(store().find_token(std::string(reinterpret_cast<const char*>(w.cbToken), 32), 1, found),
              hall::Store_Result::unknown);

    struct Case
    {
        const char* what;
        WORD sub;
        const char* name;
        const char* password;
        int reason;
    };
    const Case cases[] = {
        {"the same name", hall::SUB_A_REGISTER, "Alice", "another pass", hall::ACC_NAME_TAKEN},
        {"in capitals", hall::SUB_A_REGISTER, "ALICE", "another pass", hall::ACC_NAME_TAKEN},
        {"a zero-width space", hall::SUB_A_REGISTER, "Al\xE2\x80\x8Bice", "another pass", hall::ACC_BAD_NAME},
        {"a newline", hall::SUB_A_REGISTER, "Bob\n[system]", "another pass", hall::ACC_BAD_NAME},
        {"too long for the game", hall::SUB_A_REGISTER, "abcdefghijabcdefghijabcdefghijab", "another pass",
         hall::ACC_BAD_NAME},
        {"a guest's name", hall::SUB_A_REGISTER, "Guest-0001", "another pass", hall::ACC_BAD_NAME},
        {"a short password", hall::SUB_A_REGISTER, "Carol", "short", hall::ACC_BAD_PASSWORD},
        {"a wrong password", hall::SUB_A_LOGIN, "Alice", "wrong horse", hall::ACC_WRONG_PASSWORD},
        {"an unknown name", hall::SUB_A_LOGIN, "Nobody", "whatever1", hall::ACC_UNKNOWN_NAME},
    };
    for (const Case& c : cases) {
        auto b = connect();
        EXPECT_EQ(login(*b, c.sub, c.name, c.password), c.reason) << c.what;
        EXPECT_FALSE(b->closed) << c.what << ": a refusal leaves the connection open for another try";
        clients.pop_back();
    }
    // Decomposed and precomposed: one name. The right password in other
    // capitals of the name logs in.
    auto d = connect();
    ASSERT_EQ(login(*d, hall::SUB_A_REGISTER, "\xD0\x81lka", "correct horse"), 0);
    auto e = connect();
    EXPECT_EQ(login(*e, hall::SUB_A_REGISTER, "\xD0\x95\xCC\x88lka", "correct horse"), hall::ACC_NAME_TAKEN);
    auto f = connect();
    ASSERT_EQ(login(*f, hall::SUB_A_LOGIN, "aLiCe", "correct horse", &w), 0);
    EXPECT_STREQ(w.szNickName, "Alice");
    EXPECT_EQ(login(*f, hall::SUB_A_LOGIN, "Alice", "correct horse"), hall::ACC_ALREADY);
}

TEST_F(Accounts_Test, TheGameSeesTheAccountsNameAndIdNeverWhatTheHallClaims)
{
    make_accounts();
    auto a = connect();
    hall::Acc_Welcome w{};
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse", &w), 0);
    // A join claiming another name (and the old way in) still seats Alice.
    a->join("Mallory");
    ASSERT_TRUE(run_until(2000, [&] { return a->count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; }));
    const auto seat = record<hall::Tbl_Seat>(*last_of(*a, hall::MDM_TABLE, hall::SUB_T_SEAT));
    EXPECT_EQ(std::uint32_t{seat.dwUserID}, std::uint32_t{w.dwUserID});
    auto watcher = connect();
    watcher->join("Guest-claims-a-name");
    run(100);
    bool saw_alice = false;
    for (const Sent& s : watcher->frames)
        if (s.main == hall::MDM_TABLE && s.sub == hall::SUB_T_ENTER) {
            const auto u = record<hall::Tbl_User>(s);
            if (u.dwUserID == w.dwUserID) {
                saw_alice = true;
                EXPECT_STREQ(u.szNickName, "Alice");
            }
            EXPECT_STRNE(u.szNickName, "Mallory");
            EXPECT_STRNE(u.szNickName, "Guest-claims-a-name");
        }
    EXPECT_TRUE(saw_alice);
    // A hall that joins without a login is a guest, named by the server.
    const auto own = record<hall::Tbl_Seat>(*last_of(*watcher, hall::MDM_TABLE, hall::SUB_T_SEAT));
    EXPECT_LT(std::uint32_t{own.dwUserID}, hall::Account_User_Base);
    for (const Sent& s : watcher->frames)
        if (s.main == hall::MDM_TABLE && s.sub == hall::SUB_T_ENTER) {
            const auto u = record<hall::Tbl_User>(s);
            if (u.dwUserID == own.dwUserID) {
                EXPECT_EQ(std::string(u.szNickName).rfind("Guest-", 0), 0u) << u.szNickName;
            }
        }
}

TEST_F(Accounts_Test, GoldIsKeptRoundByRoundAndSeatsTheReturningPlayerAfterARestart)
{
    make_accounts();
    {
        auto a = connect();
        ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse"), 0);
        ASSERT_TRUE(sit(*a));
        for (int i = 0; i < 6; ++i) {
            strike(*a, 0, i, i % 3);
            // Whatever the client has been told is in the file already.
            EXPECT_EQ(told_gold(*a, 0), stored_gold("alice")) << "after strike " << i;
        }
        EXPECT_GT(told_gold(*a, 0), 10000);
    }
    const std::int64_t kept = stored_gold("alice");
    stop();

    // A new server on the same file.
    make_accounts();
    auto a = connect();
    hall::Acc_Welcome w{};
    ASSERT_EQ(login(*a, hall::SUB_A_LOGIN, "Alice", "correct horse", &w), 0);
    EXPECT_EQ(std::int64_t{w.lGold}, kept);
    ASSERT_TRUE(sit(*a));
    EXPECT_EQ(told_gold(*a, 0), kept);
    EXPECT_EQ(server->table().seat_at(0).gold, kept);
    // A guest's gold starts from the table's and is not kept.
    auto g = connect();
    g->join("x");
    run(100);
    EXPECT_EQ(server->table().seat_at(1).gold, 10000u);
}

TEST_F(Accounts_Test, ARoundThatCannotBeKeptIsLoggedAndThePlayerKeepsThePreviousBalance)
{
    make_accounts();
    auto a = connect();
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse"), 0);
    ASSERT_TRUE(sit(*a));
    strike(*a, 0, 1);
    const std::int64_t before = stored_gold("alice");
    ASSERT_EQ(told_gold(*a, 0), before);
    // The file may not grow, and what room it has is filled: the next
    // commits meet a full disk.
    auto& sqlite = static_cast<hall::Store_Sqlite&>(store());
    ASSERT_TRUE(sqlite.execute("PRAGMA max_page_count = 1"));
    ASSERT_TRUE(sqlite.execute("CREATE TABLE filler(x)") || true);
    for (int i = 0; i < 100000 && sqlite.execute("INSERT INTO filler VALUES(randomblob(200))"); ++i) {
    }
    // The ledger's own last page too (rows that move no gold).
    for (int i = 0; i < 100000 && sqlite.execute("INSERT INTO ledger(account, delta, kind, balance, at)"
                                                 " VALUES(1, 0, 4, 0, 0)");
         ++i) {
    }
    std::FILE* log = std::tmpfile();
    server->set_log(log);
    for (int i = 0; i < 40; ++i)
        strike(*a, 0, i % 9, 5);
    EXPECT_GT(server->failed_commits(), 0u);
    EXPECT_EQ(stored_gold("alice"), before);
    EXPECT_EQ(told_gold(*a, 0), before) << "the player is told his gold back";
    EXPECT_EQ(server->table().seat_at(0).gold, before);
    std::rewind(log);
    char line[512] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, log));
    EXPECT_NE(std::string(line).find("could not be kept"), std::string::npos) << line;
    EXPECT_NE(std::string(line).find("full"), std::string::npos) << line;
    std::fclose(log);
    server->set_log(nullptr);
}

TEST_F(Accounts_Test, WrongPasswordsFromOneAddressAreSlowedThenEvenTheRightOneWaits)
{
    make_accounts();
    auto a = connect();
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse"), 0);
    auto b = connect();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login(*b, hall::SUB_A_LOGIN, "Alice", "guess"), hall::ACC_WRONG_PASSWORD) << i;
    EXPECT_EQ(login(*b, hall::SUB_A_LOGIN, "Alice", "correct horse"), hall::ACC_SLOWED);
    auto c = connect(); // the same address on a new connection
    EXPECT_EQ(login(*c, hall::SUB_A_LOGIN, "Alice", "correct horse"), hall::ACC_SLOWED);
    // A minute later the address may try again.
    now += 61000;
    EXPECT_EQ(login(*c, hall::SUB_A_LOGIN, "Alice", "correct horse"), 0);
}

TEST_F(Accounts_Test, TheLobbyListsTablesSeatsWhereAskedLeavesAndRanks)
{
    make_accounts(3, 3);
    auto a = connect();
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse"), 0);
    auto b = connect();
    ASSERT_EQ(login(*b, hall::SUB_A_REGISTER, "Bob", "correct horse"), 0);

    // The whole list on watching.
    hall::Lobby_Watch on{1};
    b->send_frame(hall::MDM_ACCOUNT, hall::SUB_L_WATCH, &on, sizeof on);
    run(50);
    const Sent* list = last_of(*b, hall::MDM_ACCOUNT, hall::SUB_L_TABLES);
    ASSERT_NE(list, nullptr);
    hall::Lobby_Tables head;
    std::memcpy(&head, list->bytes.data(), sizeof head);
    EXPECT_EQ(head.wTotal, 3);
    ASSERT_EQ(head.wCount, 3);
    ASSERT_EQ(list->bytes.size(), sizeof head + 3 * sizeof(hall::Lobby_Table));
    hall::Lobby_Table t;
    std::memcpy(&t, list->bytes.data() + sizeof head + sizeof t, sizeof t);
    EXPECT_EQ(t.wTableID, 1);
    EXPECT_EQ(t.Chairs[0].cbKind, 0); // free
    EXPECT_EQ(t.Chairs[3].cbKind, 2); // a bot
    EXPECT_EQ(std::int64_t{t.Chairs[3].lGold}, 10000);

    // Alice sits at table 2, chair 3, where a bot was.
    hall::Lobby_Sit where{2, 3};
    const std::size_t lists = b->count(hall::MDM_ACCOUNT, hall::SUB_L_TABLES);
    a->send_frame(hall::MDM_ACCOUNT, hall::SUB_L_SIT, &where, sizeof where);
    ASSERT_TRUE(run_until(1000, [&] { return a->count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; }));
    const auto seat = record<hall::Tbl_Seat>(*last_of(*a, hall::MDM_TABLE, hall::SUB_T_SEAT));
    EXPECT_EQ(seat.wTableID, 2);
    EXPECT_EQ(seat.wChairID, 3);
    // The watcher hears of it within a push or two (every 250 ms; a push
    // of the bots' gold may come first, before the seat is taken).
    const auto table_two = [&](hall::Lobby_Table& out) {
        if (b->count(hall::MDM_ACCOUNT, hall::SUB_L_TABLES) <= lists)
            return false;
        const Sent* last = last_of(*b, hall::MDM_ACCOUNT, hall::SUB_L_TABLES);
        hall::Lobby_Tables h;
        std::memcpy(&h, last->bytes.data(), sizeof h);
        for (int i = 0; i < h.wCount; ++i) {
            std::memcpy(&out, last->bytes.data() + sizeof h + i * sizeof out, sizeof out);
            if (out.wTableID == 2)
                return out.Chairs[3].cbKind == 1;
        }
        return false;
    };
    ASSERT_TRUE(run_until(1000, [&] { return table_two(t); }));
    EXPECT_EQ(t.wTableID, 2);
    EXPECT_EQ(t.Chairs[3].cbKind, 1);
    EXPECT_STREQ(t.Chairs[3].szNickName, "Alice");

    // Bob asks for the same chair: refused; a busy table's gold pushes
    // come at most every 250 ms however often it changes.
    b->send_frame(hall::MDM_ACCOUNT, hall::SUB_L_SIT, &where, sizeof where);
    run(30);
    const Sent* no = last_of(*b, hall::MDM_ACCOUNT, hall::SUB_A_REFUSE);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(record<hall::Acc_Refuse>(*no).nReason, hall::ACC_NO_SEAT);
    const std::size_t before = b->count(hall::MDM_ACCOUNT, hall::SUB_L_TABLES);
    const std::uint64_t start = now;
    for (int i = 0; i < 30; ++i) {
        server->table_at(2).raise_mole(3, i % 9, 0, now);
        const auto bytes = game_codec::encode(strike_at(i % 9));
        a->send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
        run(20);
    }
    const std::uint64_t spent = now - start;
    const std::size_t pushes = b->count(hall::MDM_ACCOUNT, hall::SUB_L_TABLES) - before;
    EXPECT_GE(pushes, 1u);
    EXPECT_LE(pushes, spent / 250 + 1) << spent << " ms";

    // Alice leaves: back in the lobby, a bot on her chair, and she may sit
    // again by quick seat.
    a->send_frame(hall::MDM_ACCOUNT, hall::SUB_L_LEAVE, nullptr, 0);
    run(50);
    EXPECT_EQ(server->humans(), 0);
    EXPECT_NE(server->bot_at(3, 2), nullptr);
    EXPECT_FALSE(a->closed);
    ASSERT_TRUE(sit(*a));
    EXPECT_EQ(server->humans(), 1);

    // The ranking: both accounts, Alice (who won) first; Bob's own rank.
    b->send_frame(hall::MDM_ACCOUNT, hall::SUB_L_TOP_ASK, nullptr, 0);
    ASSERT_TRUE(run_until(1000, [&] { return b->count(hall::MDM_ACCOUNT, hall::SUB_L_RANK) > 0; }));
    const Sent* top = last_of(*b, hall::MDM_ACCOUNT, hall::SUB_L_TOP);
    ASSERT_NE(top, nullptr);
    hall::Lobby_Top th;
    std::memcpy(&th, top->bytes.data(), sizeof th);
    EXPECT_EQ(th.wFirst, 1);
    ASSERT_EQ(th.wCount, 2);
    hall::Lobby_Rank_Entry first;
    std::memcpy(&first, top->bytes.data() + sizeof th, sizeof first);
    EXPECT_STREQ(first.szNickName, "Alice");
    EXPECT_GT(std::int64_t{first.lGold}, 10000);
    const auto own = record<hall::Lobby_Rank>(*last_of(*b, hall::MDM_ACCOUNT, hall::SUB_L_RANK));
    EXPECT_EQ(std::uint32_t{own.dwRank}, 2u);
    EXPECT_EQ(std::uint32_t{own.dwPlayers}, 2u);
    EXPECT_EQ(std::int64_t{own.lGold}, 10000);
}

TEST_F(Accounts_Test, OneAccountSitsOnceAndAServerWithoutAccountsSaysSo)
{
    make_accounts(3, 2);
    auto a = connect();
    ASSERT_EQ(login(*a, hall::SUB_A_REGISTER, "Alice", "correct horse"), 0);
    ASSERT_TRUE(sit(*a));
    const auto first = record<hall::Tbl_Seat>(*last_of(*a, hall::MDM_TABLE, hall::SUB_T_SEAT));
    // The same player on a second connection (the first one gone quiet)
    // takes his own chair over: never a second chair.
    auto again = connect();
    ASSERT_EQ(login(*again, hall::SUB_A_LOGIN, "Alice", "correct horse"), 0);
    ASSERT_TRUE(sit(*again));
    const auto second = record<hall::Tbl_Seat>(*last_of(*again, hall::MDM_TABLE, hall::SUB_T_SEAT));
    EXPECT_EQ(second.wTableID, first.wTableID);
    EXPECT_EQ(second.wChairID, first.wChairID);
    EXPECT_EQ(std::uint32_t{second.dwUserID}, std::uint32_t{first.dwUserID});
    run(50);
    EXPECT_TRUE(a->closed);
    EXPECT_EQ(server->humans(), 1);
    EXPECT_GE(again->count(MDM_GF_FRAME, SUB_GF_SCENE), 1u) << "the table's state again";
    const Sent* no = nullptr;
    stop();

    make(3);
    auto b = connect();
    send_login(*b, hall::SUB_A_LOGIN, "Alice", "correct horse");
    run(50);
    no = last_of(*b, hall::MDM_ACCOUNT, hall::SUB_A_REFUSE);
    ASSERT_NE(no, nullptr);
    EXPECT_EQ(record<hall::Acc_Refuse>(*no).nReason, hall::ACC_NO_ACCOUNTS);
}

namespace {

std::string read_file(std::FILE* f)
{
    std::string out;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    return out;
}

} // namespace

// A hall refused by a full server says why, tries again after 1, 2 ... s,
// and gets in once a chair is free; the game would start only then.
TEST_F(Accounts_Test, ARefusedHallSaysWhyRetriesWithBackoffAndGetsIn)
{
    make_accounts(0, 1);
    std::vector<std::unique_ptr<Raw_Client>> full;
    for (int i = 0; i < 4; ++i) {
        full.push_back(connect());
        full.back()->join("p");
    }
    run(100);
    ASSERT_EQ(server->humans(), 4);

    std::FILE* console = std::tmpfile();
    hall::Hall_Config config;
    config.server_port = server->port();
    config.token = "accounts-retry-" + std::to_string(::getpid());
    config.login = "Dora";
    config.password = "correct horse";
    config.register_account = true;
    config.console = console;
    hall::Hall_Session session(config);
    std::string error;
    ASSERT_TRUE(session.start(error)) << error;
    const auto drive = [&](int ms, auto done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            now += 5;
            server->run_once(2000, now);
            for (Raw_Client* c : clients)
                c->read();
            session.run_once(3000);
            if (done())
                return true;
        }
        return false;
    };
    // Refused twice: after 1 s and after 2 s more it tries again.
    ASSERT_TRUE(drive(6000, [&] { return session.attempts() >= 3; }));
    EXPECT_FALSE(session.seated());
    EXPECT_FALSE(session.failed());
    // A chair comes free: the next try sits, as Dora (registered once, then
    // logged in by her token).
    full[2].reset();
    clients.erase(clients.begin() + 2);
    ASSERT_TRUE(drive(8000, [&] { return session.seated(); }));
    EXPECT_EQ(server->humans(), 4);
    const std::string said = read_file(console);
    EXPECT_NE(said.find("every table is full; trying again in 1 s"), std::string::npos) << said;
    EXPECT_NE(said.find("every table is full; trying again in 2 s"), std::string::npos) << said;
    EXPECT_NE(said.find("logged in as Dora"), std::string::npos) << said;
    session.close();
    std::fclose(console);

    // A refusal no retry mends ends the session with its reason.
    console = std::tmpfile();
    config.token += "-b";
    config.register_account = false;
    config.password = "wrong horse";
    config.console = console;
    hall::Hall_Session wrong(config);
    ASSERT_TRUE(wrong.start(error)) << error;
    const auto drive_wrong = [&](int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !wrong.failed()) {
            now += 5;
            server->run_once(2000, now);
            wrong.run_once(3000);
        }
    };
    drive_wrong(5000);
    EXPECT_TRUE(wrong.failed());
    EXPECT_FALSE(wrong.seated());
    EXPECT_NE(read_file(console).find("wrong password for \"Dora\""), std::string::npos) << read_file(console);
    wrong.close();
    std::fclose(console);
}

// A server killed with SIGKILL in the middle of play: every balance its
// player was told is in the file, in the order told, and the file ends at
// the last of them or at one the server kept just before it died.
TEST(Accounts_Kill, EveryBalanceAPlayerWasToldSurvivesAKillNine)
{
    Scratch_Dir scratch;
    const std::string db = scratch.dir + "/thumpit.db";
    int ports[2];
    ASSERT_EQ(::pipe(ports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The server, in a process of its own; it raises a mole in the
        // player's holes as they come free, until it is killed.
        ::close(ports[0]);
        hall::Directory_Options d;
        d.where = db;
        d.server = "killed";
        std::string error;
        auto directory = hall::open_player_directory(d, error);
        // A mole a round: on epoll a quiet round waits its 2 ms, which
        // paces the moles (io_uring's round ends with its own sends' news
        // and would raise them faster than the player may strike).
        hall::Table_Server server(quiet_rules(), 3, 1, hall::Server_Limits(), kivn::Poll_Kind::epoll);
        server.set_log(nullptr);
        if (!directory || !server.listen("127.0.0.1", 0))
            ::_exit(1);
        server.set_directory(directory.get());
        const WORD port = server.port();
        if (::write(ports[1], &port, sizeof port) != sizeof port)
            ::_exit(1);
        const auto start = std::chrono::steady_clock::now();
        int hole = 0;
        for (;;) {
            const std::uint64_t t = static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
            server.run_once(2000, t);
            if (server.humans() > 0 && server.table().raise_mole(0, hole, hole % 6, t))
                hole = (hole + 1) % 9;
        }
    }
    ::close(ports[1]);
    WORD port = 0;
    ASSERT_EQ(::read(ports[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(ports[0]);

    Raw_Client c(port);
    hall::Acc_Login r{};
    std::snprintf(r.szName, sizeof r.szName, "Kim");
    std::snprintf(r.szPassword, sizeof r.szPassword, "correct horse");
    c.send_frame(hall::MDM_ACCOUNT, hall::SUB_A_REGISTER, &r, sizeof r);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto wait_for = [&](auto done) {
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            ::usleep(1000);
            c.read();
        }
        return done();
    };
    ASSERT_TRUE(wait_for([&] { return c.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME) > 0; }));
    c.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_QUICK, nullptr, 0);
    ASSERT_TRUE(wait_for([&] { return c.count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; }));

    // Strike every mole as it comes, many rounds' worth, then kill the
    // server with strikes still on their way.
    strike_rising_moles(c, 0, 60, deadline, 0);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    c.read();

    std::vector<std::int64_t> told;
    for (const Sent& s : c.frames)
        if (s.main == MDM_GAME && s.sub == SUB_S_GOLD_RAGE) {
            CMD_S_GoldRage g;
            std::memcpy(&g, s.bytes.data(), sizeof g);
            if (g.wChairID == 0)
                told.push_back(g.dwGold);
        }
    ASSERT_GT(told.size(), 20u);

    std::string error;
    auto store = hall::Store_Sqlite::open(db, error);
    ASSERT_TRUE(store) << error;
    hall::Account kim;
    std::string hash;
    ASSERT_EQ(store->find("kim", kim, hash), hall::Store_Result::ok);
    // The ledger's balances in order: each told balance is among them, in
    // the order told, and the file ends at the last told or after it.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT balance FROM ledger WHERE account = ? ORDER BY id", -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, kim.id);
    std::vector<std::int64_t> kept;
    while (sqlite3_step(st) == SQLITE_ROW)
        kept.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(raw);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back(), kim.gold);
    std::size_t at = 0;
    for (std::int64_t gold : told) {
        while (at < kept.size() && kept[at] != gold)
            ++at;
        ASSERT_LT(at, kept.size()) << "told " << gold << " but it is not in the file";
    }
}

// The hall program at a full server: no game before a chair (today's
// fifth player got a window with four blank seats and no word), the
// refusal printed with each retry, and the game started once seated.
TEST_F(Accounts_Test, TheHallProgramStartsNoGameUntilItHasAChair)
{
    make(0);
    std::vector<std::unique_ptr<Raw_Client>> full;
    for (int i = 0; i < 4; ++i) {
        full.push_back(connect());
        full.back()->join("p");
    }
    run(100);
    ASSERT_EQ(server->humans(), 4);
    const std::string out = scratch.file("hall.out");
    const std::string address = "127.0.0.1:" + std::to_string(server->port());
    const pid_t hall = ::fork();
    ASSERT_GE(hall, 0);
    if (hall == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(out.c_str(), "a", stderr);
        // Not the test's sockets: the players' closes must reach the server.
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        const std::string program = std::string(STAGE_DIR) + "/bin/thumpit-hall";
        ::execl(program.c_str(), program.c_str(), "--server", address.c_str(), "--no-game", "--token",
                ("full-" + std::to_string(::getpid())).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto said = [&] {
        std::ifstream in(out);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    // The server asks for 5 s, more than the back-off's first steps.
    ASSERT_TRUE(run_until(7000, [&] { return said().find("trying again in 5 s") != std::string::npos; })) << said();
    EXPECT_NE(said().find("every table is full"), std::string::npos) << said();
    EXPECT_EQ(said().find("waiting for a game"), std::string::npos) << "a game before a chair: " << said();
    full[0].reset();
    clients.erase(clients.begin());
    run(200);
    EXPECT_EQ(server->humans(), 3);
    EXPECT_TRUE(run_until(12000, [&] { return said().find("waiting for a game") != std::string::npos; })) << said();
    EXPECT_EQ(server->humans(), 4);
    ::kill(hall, SIGINT);
    run_until(2000, [&] {
        int status;
        return ::waitpid(hall, &status, WNOHANG) == hall;
    });
    ::kill(hall, SIGKILL);
    ::waitpid(hall, nullptr, WNOHANG);
}
