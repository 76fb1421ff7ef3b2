// The lobby window's own parts without a window: its connection on a real
// server with a real SQLite file (register, the pushed tables with their
// bots, the ranking, refusals in their reasons, a server nobody listens
// on, a kept token), and the choice of language with its strings files.
#include "lobby/Lobby_Client.h"
#include "lobby/Lobby_Strings.h"
#include "accounts_fixture.h"
#include "accounts/Account_Store.h"
#include "accounts/Player_Directory.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace hall_test;

namespace {

// Fixture for the tests that need a live hall: the server comes from Server_Test, and this adds an
// account directory kept in a scratch SQLite file. Server and clients share one thread, so neither
// gets on unless drive() gives them both their turn.
struct Lobby_Test : Server_Test {
    Scratch_Dir scratch;
    std::unique_ptr<hall::Player_Directory> directory;

    void SetUp() override
    {
        hall::Directory_Options d;
        d.where = scratch.file("thumpit.db");
        d.server = "test";
        std::string error;
        directory = hall::open_player_directory(d, error);
        ASSERT_TRUE(directory) << error;
        // The first test counts on the hall built here: one table with three bots and one free
        // chair.
        make_with(quiet_rules(), 3, 1);
        // The server gets a plain pointer, so the directory stays owned by the fixture and has to
        // outlive the server.
        server->set_directory(directory.get());
    }
    void TearDown() override
    {
        // The server goes first because it still points at the directory. Left to the destructors
        // the order would be the wrong one, since members of a derived class are destroyed before
        // those of its base. A test may already have reset the server, in which case this does
        // nothing.
        server.reset();
        directory.reset();
    }
    // Runs the server and the clients until done() holds (false after 10 s).
    template <class Done>
    bool drive(std::initializer_list<hall::Lobby_Client*> lobby, Done done)
    {
        // The limit is real time, while the server is handed now, a clock of the test's own that
        // moves on by 5 each round however long the round took.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            now += 5;
            server->run_once(2000, now);
            // Only the clients named in the list are polled; one left out keeps its old state
            // however long the server runs.
            for (hall::Lobby_Client* c : lobby)
                c->poll();
            // Asked after the server and every listed client had a turn, so at least one full
            // round runs even when the condition held beforehand.
            if (done())
                return true;
        }
        return false;
    }
};

TEST_F(Lobby_Test, ARegisteredPlayerSeesTheTableWithItsBotsAndHisRank)
{
    hall::Lobby_Client lina;
    ASSERT_TRUE(lina.start("127.0.0.1", server->port(), "Lina", "correct horse", true, ""));
    // Waits for both the tables and the rank, since being logged in does not by itself show that
    // either has arrived, and the checks below read both.
    ASSERT_TRUE(drive({&lina}, [&] { return !lina.tables().empty() && lina.own_rank() != 0; }));
    EXPECT_EQ(lina.state(), hall::Lobby_Client::State::in);
    EXPECT_EQ(lina.nick(), "Lina");
    EXPECT_EQ(lina.gold(), 10000);
    EXPECT_EQ(lina.token().size(), 32u);
    ASSERT_EQ(lina.tables().size(), 1u);
    int bots = 0, free = 0;
    // Kind 2 is a bot and kind 0 a free chair; each comparison adds 1 or 0 to its count. A bot
    // must also carry a name to show.
    for (const hall::Lobby_Seat_View& s : lina.tables()[0].chairs) {
        bots += s.kind == 2;
        free += s.kind == 0;
        if (s.kind == 2) {
            EXPECT_FALSE(s.nick.empty());
        }
    }
    EXPECT_EQ(bots, 3);
    EXPECT_EQ(free, 1);
    // Three bots sit at the table, yet Lina is first and alone in the ranking: bots are not
    // ranked.
    EXPECT_EQ(lina.own_rank(), 1u);
    ASSERT_EQ(lina.top().size(), 1u);
    EXPECT_EQ(lina.top()[0].nick, "Lina");

    // The kept token logs in without the password.
    hall::Lobby_Client again;
    ASSERT_TRUE(again.start("127.0.0.1", server->port(), "", "", false, lina.token()));
    // Lina stays connected and is polled too, so one account may have two connections logged in at
    // once.
    ASSERT_TRUE(drive({&lina, &again}, [&] { return again.state() == hall::Lobby_Client::State::in; }));
    EXPECT_EQ(again.nick(), "Lina");
    EXPECT_EQ(again.user(), lina.user());
}

TEST_F(Lobby_Test, RefusalsComeWithTheirReasonAndNobodyListeningFailsAtOnce)
{
    // This client stays logged in for the whole test: its account is the one the cases collide
    // with, and its open connection is the one that breaks at the end.
    hall::Lobby_Client first;
    ASSERT_TRUE(first.start("127.0.0.1", server->port(), "Mara", "correct horse", true, ""));
    ASSERT_TRUE(drive({&first}, [&] { return first.state() == hall::Lobby_Client::State::in; }));
    // Each row gives the name, the password, whether to register, and the reason expected. The
    // last row is wrong twice, as Mara is taken and the password is too short; the answer is
    // ACC_BAD_PASSWORD, so the password is judged before the name.
    const struct {
        const char* name;
        const char* password;
        bool register_account;
        int reason;
    } cases[] = {
        {"Mara", "wrong horse!", false, hall::ACC_WRONG_PASSWORD},
        {"Mara", "correct horse", true, hall::ACC_NAME_TAKEN},
        {"Nobody", "correct horse", false, hall::ACC_UNKNOWN_NAME},
        {"Mara", "short", true, hall::ACC_BAD_PASSWORD},
    };
    for (const auto& c : cases) {
        hall::Lobby_Client client;
        ASSERT_TRUE(client.start("127.0.0.1", server->port(), c.name, c.password, c.register_account, ""));
        ASSERT_TRUE(drive({&client}, [&] { return client.state() == hall::Lobby_Client::State::refused; }))
            << c.name << " " << c.password;
        EXPECT_EQ(client.refusal(), c.reason) << c.name << " " << c.password << ": " << client.refusal_text();
        EXPECT_FALSE(client.refusal_text().empty());
    }
    // A port nobody listens on (the server's, once it is gone): the connect
    // is refused without a wait.
    const WORD port = server->port();
    // From here on drive() cannot be used, because it runs the server; the loops below poll the
    // clients by hand.
    server.reset();
    hall::Lobby_Client lost;
    // start() succeeds even though nobody listens. The failure shows in the state, so a caller has
    // to keep polling to learn of it.
    ASSERT_TRUE(lost.start("127.0.0.1", port, "Mara", "correct horse", false, ""));
    // At most 200 rounds of 5 ms, about one second, so a connect that hangs fails the check below
    // instead of stalling the test.
    for (int i = 0; i < 200 && lost.state() == hall::Lobby_Client::State::connecting; ++i) {
        lost.poll();
        ::usleep(5000);
    }
    EXPECT_EQ(lost.state(), hall::Lobby_Client::State::unreachable);
    // The one that was in hears the connection go.
    for (int i = 0; i < 200 && first.state() != hall::Lobby_Client::State::lost; ++i) {
        first.poll();
        ::usleep(5000);
    }
    // A connection that had been up ends as lost, one that never came up as unreachable.
    EXPECT_EQ(first.state(), hall::Lobby_Client::State::lost);
}

TEST(Lobby_Strings, TheLocaleChoosesTheLanguageAndChineseIsTheDefault)
{
    // The columns are LANGUAGE, LC_ALL, LANG and the expected result, in falling order of
    // precedence. In "en_GB:zh_CN" the first entry wins over LANG and gives en. An LC_ALL of "C"
    // hides an English LANG and, naming neither language, falls back to zh, as German does.
    const struct {
        const char *language, *lc_all, *lang, *want;
    } cases[] = {
        {nullptr, nullptr, nullptr, "zh"},        {nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, "zh_CN.UTF-8", "zh"},  {"en_GB:zh_CN", nullptr, "zh_CN.UTF-8", "en"},
        {"", "en_US.UTF-8", "zh_CN.UTF-8", "en"}, {nullptr, "C", "en_US.UTF-8", "zh"},
        {nullptr, nullptr, "de_DE.UTF-8", "zh"},
    };
    // A null pointer must not be streamed as text, so the failure message prints a dash for an
    // unset variable.
    for (const auto& c : cases)
        EXPECT_EQ(hall::lobby_language(c.language, c.lc_all, c.lang), c.want)
            << (c.language ? c.language : "-") << " " << (c.lc_all ? c.lc_all : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(Lobby_Strings, EveryKeyOfOneLanguageIsInTheOtherAndValuesAreFilledIn)
{
    const std::string folder = std::string(STAGE_DIR) + "/thumpit/Lobby";
    hall::Lobby_Strings zh, en;
    std::string error;
    ASSERT_TRUE(zh.load(folder, "zh", error)) << error;
    ASSERT_TRUE(en.load(folder, "en", error)) << error;
    EXPECT_EQ(en.format("unreachable", {"127.0.0.1:7000"}), "Cannot reach the server at 127.0.0.1:7000");
    EXPECT_EQ(zh.format("me", {"锤子", "10000"}), "锤子  金币 10000");
    // An unknown key comes back as its own text, so a missing string shows up on screen by name.
    EXPECT_EQ(en.text("no such key"), "no such key");
    // The two files name the same keys.
    for (const char* lang : {"zh", "en"}) {
        // The files are read here line by line because has() can only answer for a key already
        // known. Taking the keys of each file and asking both languages finds a gap on either
        // side.
        std::ifstream in(folder + "/" + lang + ".strings");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#' || line.find('=') == std::string::npos)
                continue;
            // The key ends at the first equals sign, so a value may contain more of them. Trailing
            // blanks are cut: "me = x" gives "me ", then "me".
            std::string key = line.substr(0, line.find('='));
            key.erase(key.find_last_not_of(' ') + 1);
            EXPECT_TRUE(zh.has(key)) << key << " is missing in zh";
            EXPECT_TRUE(en.has(key)) << key << " is missing in en";
        }
    }
    EXPECT_FALSE(zh.load(folder, "xx", error));
    EXPECT_NE(error.find("xx.strings"), std::string::npos);
}

} // namespace

// A listener that never accepts, its queue full, drops the handshake as a
// host that does not answer: the client stays connecting, each poll
// returning at once, until its time is up.
TEST(Lobby_Client, AConnectNobodyAnswersNeverWaitsAndEndsUnreachable)
{
    kivn::Socket full;
    ASSERT_TRUE(full.open_stream());
    kivn::Socket_Address any;
    // Port 0 lets the system choose a free port; getsockname() below tells which one it was.
    ASSERT_TRUE(any.create("127.0.0.1", 0));
    ASSERT_TRUE(full.bind(any) && full.listen(0));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ASSERT_EQ(0, ::getsockname(static_cast<int>(full.get_handle()), reinterpret_cast<sockaddr*>(&bound), &length));
    const WORD port = ntohs(bound.sin_port);
    // Clients until one hangs: the queue is full from then on.
    std::vector<std::unique_ptr<hall::Lobby_Client>> queued;
    // How many connections a backlog of 0 still admits is up to the system, so the queue is filled
    // by trial. Each client has 30 polls of 10 ms to get through; the first still connecting after
    // that shows the queue is full. The earlier clients stay in the vector, since their open
    // connections are what fills it.
    bool hanging = false;
    for (int i = 0; i < 8 && !hanging; ++i) {
        queued.push_back(std::make_unique<hall::Lobby_Client>());
        ASSERT_TRUE(queued.back()->start("127.0.0.1", port, "Ann", "correct horse", false, ""));
        for (int j = 0; j < 30 && queued.back()->state() == hall::Lobby_Client::State::connecting; ++j) {
            queued.back()->poll();
            ::usleep(10000);
        }
        hanging = queued.back()->state() == hall::Lobby_Client::State::connecting;
    }
    ASSERT_TRUE(hanging) << "the full queue took every connect";
    hall::Lobby_Client client;
    client.set_connect_timeout(400);
    ASSERT_TRUE(client.start("127.0.0.1", port, "Ann", "correct horse", false, ""));
    const auto begun = std::chrono::steady_clock::now();
    int polls = 0;
    // The count bounds the loop at 1000 polls, at least 5 seconds, far beyond the 400 ms the
    // client was given.
    while (client.state() == hall::Lobby_Client::State::connecting && polls < 1000) {
        client.poll();
        ++polls;
        ::usleep(5000);
    }
    EXPECT_EQ(client.state(), hall::Lobby_Client::State::unreachable);
    EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(400));
    // With 5 ms between polls, 400 ms leave room for up to about 80. A poll that waited for the
    // connect would use up the time in a few calls; 10 leaves slack for a slow machine.
    EXPECT_GT(polls, 10) << "the connect held the caller";
    full.close();
}

// The ranking comes whole: the top 100 of more accounts, richest first,
// and the player's own rank beyond them.
TEST_F(Lobby_Test, TheRankingHoldsTheTopHundredAndTheOwnRankBeyondIt)
{
    {
        // A second store on the server's own database file fills in the accounts directly, and the
        // block closes it before Lina registers. The text in place of a password hash does no
        // harm, as none of these accounts logs in.
        std::string error;
        auto store = hall::open_account_store(scratch.file("thumpit.db"), error);
        ASSERT_TRUE(store) << error;
        // Gold runs from 20000 to 20119, all different and all above the 10000 a new account
        // starts with, so the order is fixed and Lina comes last.
        for (int i = 0; i < 120; ++i) {
            hall::Account a;
            const std::string name = "Rich" + std::to_string(i);
            ASSERT_EQ(store->create("rich" + std::to_string(i), name, "not a hash", 20000 + i, a),
                      hall::Store_Result::ok);
        }
    }
    hall::Lobby_Client lina;
    ASSERT_TRUE(lina.start("127.0.0.1", server->port(), "Lina", "correct horse", true, ""));
    ASSERT_TRUE(drive({&lina}, [&] { return lina.own_rank() != 0; }));
    ASSERT_EQ(lina.top().size(), 100u);
    EXPECT_EQ(lina.top().front().nick, "Rich119");
    EXPECT_EQ(lina.top().front().gold, 20119);
    // The hundredth place is 99 below the richest: 20119 - 99 = 20020, which is Rich20.
    EXPECT_EQ(lina.top().back().nick, "Rich20");
    for (std::size_t i = 1; i < lina.top().size(); ++i)
        EXPECT_GE(lina.top()[i - 1].gold, lina.top()[i].gold);
    // 120 richer accounts put Lina at 121. The rank and the number of ranked players count
    // everyone, not just the hundred listed.
    EXPECT_EQ(lina.own_rank(), 121u);
    EXPECT_EQ(lina.ranked(), 121u);
}
