// The accounts on a real PostgreSQL server that the test starts itself
// (initdb and pg_ctl in a scratch folder, as an unprivileged user when the
// test runs as root): the store's contract, and two --serve processes on
// one database, where one player sits at one table only and gold moved by
// one server is seen by the other.
#include "accounts/Store_Postgres.h"
#include "accounts_fixture.h"
#include "replay_index_cases.h"

#include <glob.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

using namespace hall_test;

namespace {

std::string shell(const std::string& command)
{
    std::string out;
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    if (!p)
        return "cannot run " + command;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    const int status = ::pclose(p);
    return status == 0 ? std::string() : out.empty() ? "failed: " + command : out;
}

std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One PostgreSQL server for the whole suite.
struct Postgres
{
    std::string dir, bin, url, skipped, as;
    int port = 0;

    void start()
    {
        glob_t found{};
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
            skipped = "PostgreSQL's initdb and pg_ctl are missing (Debian package postgresql)";
            return;
        }
        bin = found.gl_pathv[found.gl_pathc - 1];
        bin = bin.substr(0, bin.rfind('/'));
        ::globfree(&found);
        char tmpl[] = "/tmp/thumpit-pg-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // PostgreSQL refuses to run as root: the scratch folder is given to
        // an unprivileged user, who runs the server.
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) {
                skipped = "no unprivileged user (nobody) to run PostgreSQL as";
                return;
            }
            if (::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
                skipped = "cannot give the scratch folder to nobody";
                return;
            }
            as = "runuser -u nobody -- ";
        }
        std::mt19937 pick(std::random_device{}());
        std::string error = shell(as + bin + "/initdb -D " + dir + "/data -U thumpit --auth=trust -E UTF8 --no-locale");
        ASSERT_EQ(error, "");
        for (int tries = 0; tries < 5; ++tries) {
            port = std::uniform_int_distribution<int>(20000, 60000)(pick);
            // Only a socket in the scratch folder: no network port at all.
            error = shell(as + bin + "/pg_ctl -D " + dir + "/data -l " + dir + "/log -w -o \"-k " + dir + " -p " +
                          std::to_string(port) + " -c listen_addresses=''\" start");
            if (error.empty())
                break;
        }
        ASSERT_EQ(error, "") << read_text(dir + "/log");
        url = "postgresql:///postgres?host=" + dir + "&port=" + std::to_string(port) + "&user=thumpit";
    }
    void stop()
    {
        if (!url.empty())
            shell(as + bin + "/pg_ctl -D " + dir + "/data -m immediate -w stop");
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    // Each test on an empty database.
    void clear()
    {
        shell(
            as + bin + "/psql \"" + url +
            "\" -q -c 'DROP TABLE IF EXISTS replay_players, replays, seats, tokens, ledger, accounts, thumpit_schema'");
    }
};

Postgres postgres;

struct Postgres_Test : ::testing::Test
{
    static void SetUpTestSuite() { postgres.start(); }
    static void TearDownTestSuite() { postgres.stop(); }
    void SetUp() override
    {
        if (!postgres.skipped.empty())
            GTEST_SKIP() << postgres.skipped;
        ASSERT_FALSE(postgres.url.empty());
        postgres.clear();
    }
};

int await_login(Raw_Client& c, WORD sub, const char* name, const char* password)
{
    hall::Acc_Login r{};
    std::snprintf(r.szName, sizeof r.szName, "%s", name);
    std::snprintf(r.szPassword, sizeof r.szPassword, "%s", password);
    c.send_frame(hall::MDM_ACCOUNT, sub, &r, sizeof r);
    for (int i = 0; i < 5000; ++i) {
        c.read();
        for (const Sent& s : c.frames)
            if (s.main == hall::MDM_ACCOUNT && s.sub == hall::SUB_A_WELCOME)
                return 0;
            else if (s.main == hall::MDM_ACCOUNT && s.sub == hall::SUB_A_REFUSE)
                return reinterpret_cast<const hall::Acc_Refuse*>(s.bytes.data())->nReason;
        ::usleep(1000);
    }
    return -1;
}

// What the client last heard: a seat (0), a refusal's reason, or -1.
int await_seat(Raw_Client& c)
{
    const std::size_t from = c.frames.size();
    c.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_QUICK, nullptr, 0);
    for (int i = 0; i < 3000; ++i) {
        c.read();
        for (std::size_t k = from; k < c.frames.size(); ++k) {
            const Sent& s = c.frames[k];
            if (s.main == hall::MDM_TABLE && s.sub == hall::SUB_T_SEAT)
                return 0;
            if (s.main == hall::MDM_ACCOUNT && s.sub == hall::SUB_A_REFUSE)
                return reinterpret_cast<const hall::Acc_Refuse*>(s.bytes.data())->nReason;
        }
        ::usleep(1000);
    }
    return -1;
}

} // namespace

TEST_F(Postgres_Test, TheStoreKeepsAccountsGoldTokensAndSeatClaims)
{
    std::string error;
    auto store = hall::Store_Postgres::open(postgres.url, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->version(), hall::Store_Postgres::Schema_Version);
    hall::Account a, b, again;
    ASSERT_EQ(store->create("alice", "Alice", "h", 10000, a), hall::Store_Result::ok);
    ASSERT_EQ(store->create("bob", "Bob", "h", 10000, b), hall::Store_Result::ok);
    EXPECT_EQ(store->create("alice", "ALICE", "h", 1, again), hall::Store_Result::taken);
    ASSERT_TRUE(store->commit({{a.id, -5, hall::Gold_Kind::hammer_cost}, {a.id, 30, hall::Gold_Kind::payment}}, 1));
    EXPECT_FALSE(store->commit({{a.id, 7, hall::Gold_Kind::payment}, {b.id, -20000, hall::Gold_Kind::hammer_cost}}, 2));
    EXPECT_FALSE(store->commit({{a.id, 7, hall::Gold_Kind::payment}, {999, 1, hall::Gold_Kind::payment}}, 2));
    ASSERT_EQ(store->load(a.id, again), hall::Store_Result::ok);
    EXPECT_EQ(again.gold, 10025);
    std::vector<hall::Account> top;
    ASSERT_TRUE(store->top(100, top));
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "Alice");
    std::int64_t rank = 0, players = 0;
    ASSERT_TRUE(store->rank(b.id, rank, players));
    EXPECT_EQ(rank, 2);
    ASSERT_EQ(store->save_token(b.id, "d", 100), hall::Store_Result::ok);
    EXPECT_EQ(store->find_token("d", 99, again), hall::Store_Result::ok);
    EXPECT_EQ(store->find_token("d", 100, again), hall::Store_Result::unknown);
    EXPECT_EQ(store->claim_seat(a.id, "one", 0, 1, 1000, 30), hall::Store_Result::ok);
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 1, 1010, 30), hall::Store_Result::taken);
    EXPECT_EQ(store->claim_seat(a.id, "two", 0, 1, 1031, 30), hall::Store_Result::ok);
    // A second store on the database: the schema is there, not made again.
    auto second = hall::Store_Postgres::open(postgres.url, error);
    ASSERT_TRUE(second) << error;
    ASSERT_EQ(second->load(a.id, again), hall::Store_Result::ok);
    EXPECT_EQ(again.gold, 10025);
    // A database that is not there is refused with its place (no password
    // shown) and the reason.
    EXPECT_FALSE(hall::Store_Postgres::open("postgresql://thumpit:secret@/nowhere?host=" + postgres.dir + "&port=1", error));
    EXPECT_NE(error.find("postgresql://thumpit:***@"), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

TEST_F(Postgres_Test, TheReplayIndexListsAPlayersOwnGamesAndADatabaseOfTheSecondVersionGainsIt)
{
    std::string error;
    {
        auto store = hall::Store_Postgres::open(postgres.url, error);
        ASSERT_TRUE(store) << error;
        hall_test::check_replay_index(*store);
    }
    // Back to version 2, accounts kept: the next server brings it forward.
    shell(postgres.as + postgres.bin + "/psql \"" + postgres.url +
          "\" -q -c 'DROP TABLE replay_players, replays; UPDATE thumpit_schema SET version = 2'");
    auto store = hall::Store_Postgres::open(postgres.url, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->version(), hall::Store_Postgres::Schema_Version);
    hall::Account alice;
    std::string hash;
    ASSERT_EQ(store->find("alice", alice, hash), hall::Store_Result::ok);
    hall::Replay_Entry e;
    e.server = "one";
    e.file = "table-000-x.replay";
    e.players = {{0, alice.id, hall::Replay_Player::person, "Alice"}};
    ASSERT_TRUE(store->index_replay(e)) << store->error();
    std::vector<hall::Replay_Entry> listed;
    ASSERT_TRUE(store->recent_replays(alice.id, 5, listed)) << store->error();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].id, e.id);
}

TEST_F(Postgres_Test, TwoServersShareThePlayersOneSeatEachGoldSeenByBoth)
{
    Serve_Process one({"--bots", "3", "--db", postgres.url, "--server-name", "one"}, "one", postgres.dir);
    Serve_Process two({"--bots", "3", "--db", postgres.url, "--server-name", "two"}, "two", postgres.dir);
    ASSERT_NE(one.port, 0) << read_text(one.out);
    ASSERT_NE(two.port, 0) << read_text(two.out);

    std::int64_t gold = 0;
    {
        Raw_Client a(one.port);
        ASSERT_EQ(await_login(a, hall::SUB_A_REGISTER, "Pat", "correct horse"), 0);
        ASSERT_EQ(await_seat(a), 0);
        // The same account on the other server: refused by the database.
        Raw_Client b(two.port);
        ASSERT_EQ(await_login(b, hall::SUB_A_LOGIN, "Pat", "correct horse"), 0);
        EXPECT_EQ(await_seat(b), hall::ACC_SEATED_ELSEWHERE);
        // Pat plays on server one: strikes a mole that rises for him,
        // after a person's pause.
        ASSERT_EQ(strike_rising_moles(a, 0, 1, std::chrono::steady_clock::now() + std::chrono::seconds(10), 400000), 1);
        ::usleep(200000);
        a.read();
        gold = told_gold(a, 0);
        ASSERT_NE(gold, -1);
        ASSERT_NE(gold, 10000) << "nothing was paid";
        // Pat stands up (his hall ends as it should).
        a.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_LEAVE, nullptr, 0);
        ::usleep(200000);
        a.read();
    }
    // Pat leaves server one; server two seats him with the gold he won.
    ::usleep(300000);
    Raw_Client c(two.port);
    ASSERT_EQ(await_login(c, hall::SUB_A_LOGIN, "Pat", "correct horse"), 0);
    hall::Acc_Welcome w{};
    for (const Sent& s : c.frames)
        if (s.main == hall::MDM_ACCOUNT && s.sub == hall::SUB_A_WELCOME)
            std::memcpy(&w, s.bytes.data(), sizeof w);
    EXPECT_EQ(std::int64_t{w.lGold}, gold);
    ASSERT_EQ(await_seat(c), 0);
    ::usleep(100000);
    c.read();
    EXPECT_EQ(told_gold(c, 0), gold);
}
