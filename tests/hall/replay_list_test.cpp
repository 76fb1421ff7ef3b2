// A player's recorded games from the lobby, against the real program: a
// --serve process with its bots, a player who sits and leaves (his game is
// recorded and indexed), his list, the download's bytes against the file,
// another player's and a guest's view, and damaged or vanished files.
#include "lobby/Lobby_Client.h"
#include "lobby/Replay_Fetch.h"
#include "accounts_fixture.h"

#include <glob.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace hall_test;

namespace {

using Clock = std::chrono::steady_clock;

// A lobby connection with its replay side, as the lobby window holds them.
struct Lobby_Player {
    hall::Lobby_Client client;
    hall::Replay_Fetch fetch;
    explicit Lobby_Player(const std::string& folder)
        : fetch([this](WORD sub, const void* data, std::size_t size) { client.send_record(sub, data, size); }, folder)
    {
        client.set_replay_hook(
            [this](WORD sub, const void* data, std::size_t size) { return fetch.on_record(sub, data, size); });
    }
    template <class Done>
    bool until(Done done, int seconds = 10)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (!done() && Clock::now() < end) {
            client.poll();
            ::usleep(2000);
        }
        return done();
    }
};

std::vector<std::string> replay_files(const std::string& folder)
{
    glob_t g{};
    std::vector<std::string> out;
    if (::glob((folder + "/table-*.replay").c_str(), 0, nullptr, &g) == 0)
        for (std::size_t i = 0; i < g.gl_pathc; ++i)
            out.push_back(g.gl_pathv[i]);
    ::globfree(&g);
    return out;
}

void poke(const std::string& path, long at, const std::string& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_TRUE(f);
    std::fseek(f, at, SEEK_SET);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A row of the index made by hand beside the server (the file is the
// test's): Ada's game of the named file. Its id.
std::int64_t index_by_hand(const std::string& db, const std::string& file)
{
    sqlite3* raw = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &raw), SQLITE_OK);
    sqlite3_busy_timeout(raw, 2000);
    const std::string sql = "INSERT INTO replays(server, table_no, start, length_ms, file) VALUES('one', 9, 1, 1, '" +
                            file +
                            "'); INSERT INTO replay_players SELECT last_insert_rowid(), 2, id, 1, 'Ada' FROM"
                            " accounts WHERE name = 'Ada';";
    EXPECT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw, "SELECT MAX(id) FROM replays", -1, &st, nullptr);
    const std::int64_t id = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return id;
}

} // namespace

TEST(Replay_List, APlayerListsAndDownloadsHisOwnGamesAndNobodyElses)
{
    Scratch_Dir scratch;
    const std::string replays = scratch.file("replays");
    const std::string mine = scratch.file("mine");
    ASSERT_EQ(::mkdir(mine.c_str(), 0700), 0);
    Serve_Process serve({"--bots", "3", "--db", scratch.file("t.db"), "--replays", replays, "--server-name", "one"},
                        "serve", scratch.dir);
    ASSERT_NE(serve.port, 0) << file_text(serve.out);

    // Ada sits with the bots a while and leaves: that game is over.
    {
        Raw_Client ada(serve.port);
        hall::Acc_Login r{};
        std::snprintf(r.szName, sizeof r.szName, "Ada");
        std::snprintf(r.szPassword, sizeof r.szPassword, "correct horse");
        ada.send_frame(hall::MDM_ACCOUNT, hall::SUB_A_REGISTER, &r, sizeof r);
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        const auto wait_for = [&](auto done) {
            while (!done() && Clock::now() < deadline) {
                ::usleep(2000);
                ada.read();
            }
            return done();
        };
        ASSERT_TRUE(wait_for([&] { return ada.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME) > 0; }));
        ada.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_QUICK, nullptr, 0);
        ASSERT_TRUE(wait_for([&] { return ada.count(hall::MDM_TABLE, hall::SUB_T_SEAT) > 0; }));
        const auto played = Clock::now() + std::chrono::milliseconds(600);
        wait_for([&] { return Clock::now() >= played; });
        ada.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_LEAVE, nullptr, 0);
        wait_for([&] { return ada.count(hall::MDM_TABLE, hall::SUB_T_LEAVE) > 0; });
    }

    Lobby_Player ada(mine);
    ASSERT_TRUE(ada.client.start("127.0.0.1", serve.port, "Ada", "correct horse", false, ""));
    ASSERT_TRUE(ada.until([&] { return ada.client.state() == hall::Lobby_Client::State::in; }));
    // The index is written off the server's loop: ask until it is there.
    ASSERT_TRUE(ada.until([&] {
        if (ada.fetch.state() != hall::Replay_Fetch::State::listing) {
            if (!ada.fetch.games().empty())
                return true;
            ada.fetch.ask_list();
        }
        return false;
    })) << file_text(serve.out);
    ASSERT_EQ(ada.fetch.games().size(), 1u);
    const hall::Replay_Game_View game = ada.fetch.games()[0];
    EXPECT_EQ(game.table, 0);
    EXPECT_EQ(game.names[game.chair], "Ada");
    EXPECT_EQ(game.kinds[game.chair], 1);
    int bots = 0;
    for (int c = 0; c < hall::TABLE_CHAIRS; ++c)
        bots += game.kinds[c] == 2;
    EXPECT_EQ(bots, 3);
    EXPECT_GE(game.length_ms, 500u);
    EXPECT_LE(std::llabs(game.start - static_cast<std::int64_t>(std::time(nullptr))), 30);

    // The download is the server's file, byte for byte, kept owner-only.
    const std::vector<std::string> files = replay_files(replays);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(ada.fetch.download(game.id));
    ASSERT_TRUE(ada.until([&] { return ada.fetch.state() != hall::Replay_Fetch::State::downloading; }));
    ASSERT_EQ(ada.fetch.state(), hall::Replay_Fetch::State::done) << ada.fetch.why();
    EXPECT_EQ(file_text(ada.fetch.file()), file_text(files[0]));
    EXPECT_EQ(ada.fetch.total(), file_text(files[0]).size());
    struct stat info;
    ASSERT_EQ(::stat(ada.fetch.file().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Bob sat nowhere: his list is empty and Ada's game is no game to him.
    Lobby_Player bob(mine);
    ASSERT_TRUE(bob.client.start("127.0.0.1", serve.port, "Bob", "correct horse", true, ""));
    ASSERT_TRUE(bob.until([&] { return bob.client.state() == hall::Lobby_Client::State::in; }));
    bob.fetch.ask_list();
    ASSERT_TRUE(bob.until([&] { return bob.fetch.state() == hall::Replay_Fetch::State::listed; }));
    EXPECT_TRUE(bob.fetch.games().empty());
    const hall::Lobby_Replay_Get get{game.id};
    bob.client.send_record(hall::SUB_L_REPLAY_GET, &get, sizeof get);
    ASSERT_TRUE(bob.until([&] { return bob.client.refusal() != 0; }));
    EXPECT_EQ(bob.client.refusal(), hall::ACC_NO_REPLAY) << bob.client.refusal_text();

    // A guest has no games.
    {
        Raw_Client guest(serve.port);
        const hall::Acc_Guest g{0};
        guest.send_frame(hall::MDM_ACCOUNT, hall::SUB_A_GUEST, &g, sizeof g);
        const hall::Lobby_Replays_Ask ask{20};
        guest.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_REPLAYS_ASK, &ask, sizeof ask);
        for (int i = 0; i < 3000 && guest.count(hall::MDM_ACCOUNT, hall::SUB_L_REPLAYS) == 0; ++i) {
            ::usleep(2000);
            guest.read();
        }
        ASSERT_EQ(guest.count(hall::MDM_ACCOUNT, hall::SUB_L_REPLAYS), 1u);
        for (const Sent& s : guest.frames) {
            if (s.sub == hall::SUB_L_REPLAYS && s.main == hall::MDM_ACCOUNT) {
                EXPECT_EQ(s.bytes.size(), sizeof(hall::Lobby_Replays)) << "a guest's list has no games";
            }
        }
    }

    // A file of 3 MiB to a reader that takes nothing for a second and a
    // half: the server sends as the output drains, never past the
    // connection's 1 MiB cap, and every byte comes down in order.
    {
        std::string big = "THUMPRPL\x01";
        std::mt19937 noise(7);
        while (big.size() < (3u << 20))
            big.push_back(static_cast<char>(noise()));
        std::FILE* f = std::fopen((replays + "/table-009-big.replay").c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(big.data(), 1, big.size(), f);
        std::fclose(f);
        const std::int64_t id = index_by_hand(scratch.file("t.db"), "table-009-big.replay");
        ASSERT_GT(id, 0);
        Raw_Client slow(serve.port, nullptr, 16 * 1024);
        hall::Acc_Login r{};
        std::snprintf(r.szName, sizeof r.szName, "Ada");
        std::snprintf(r.szPassword, sizeof r.szPassword, "correct horse");
        slow.send_frame(hall::MDM_ACCOUNT, hall::SUB_A_LOGIN, &r, sizeof r);
        for (int i = 0; i < 5000 && slow.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME) == 0; ++i) {
            ::usleep(2000);
            slow.read();
        }
        ASSERT_EQ(slow.count(hall::MDM_ACCOUNT, hall::SUB_A_WELCOME), 1u);
        const hall::Lobby_Replay_Get want{static_cast<DWORD>(id)};
        slow.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_REPLAY_GET, &want, sizeof want);
        ::usleep(1500000);
        std::string got;
        bool ended = false;
        std::size_t seen = 0, pieces = 0;
        for (int i = 0; i < 10000 && !ended && !slow.closed; ++i) {
            slow.read();
            for (; seen < slow.frames.size(); ++seen) {
                const Sent& s = slow.frames[seen];
                ASSERT_FALSE(s.main == hall::MDM_ACCOUNT && s.sub == hall::SUB_A_REFUSE);
                if (s.main != hall::MDM_ACCOUNT || s.sub != hall::SUB_L_REPLAY_DATA)
                    continue;
                hall::Lobby_Replay_Data head;
                std::memcpy(&head, s.bytes.data(), sizeof head);
                ASSERT_EQ(head.dwOffset, got.size());
                ASSERT_EQ(head.dwTotal, big.size());
                got.append(reinterpret_cast<const char*>(s.bytes.data()) + sizeof head, head.wSize);
                ended = head.wSize == 0;
                ++pieces;
            }
            ::usleep(1000);
        }
        EXPECT_FALSE(slow.closed) << file_text(serve.out);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(got == big);
        EXPECT_GT(pieces, big.size() / hall::Lobby_Replay_Chunk);

        // Past the cap, a file is not sent at all.
        ASSERT_EQ(::truncate((replays + "/table-009-big.replay").c_str(), 17 << 20), 0);
        const std::size_t before = slow.frames.size();
        slow.send_frame(hall::MDM_ACCOUNT, hall::SUB_L_REPLAY_GET, &want, sizeof want);
        int reason = 0;
        for (int i = 0; i < 3000 && reason == 0; ++i) {
            ::usleep(2000);
            slow.read();
            for (std::size_t k = before; k < slow.frames.size(); ++k)
                if (slow.frames[k].main == hall::MDM_ACCOUNT && slow.frames[k].sub == hall::SUB_A_REFUSE)
                    reason = reinterpret_cast<const hall::Acc_Refuse*>(slow.frames[k].bytes.data())->nReason;
        }
        EXPECT_EQ(reason, hall::ACC_REPLAY_TOO_BIG);
        std::remove((replays + "/table-009-big.replay").c_str());
    }

    // Damaged files: one whose records are broken comes down and is refused
    // by the reader with its offset; one that is no replay at all is not
    // handed out; one that is gone is no longer listed.
    const long size = static_cast<long>(file_text(files[0]).size());
    poke(files[0], size / 2, std::string(8, '\x5a'));
    ASSERT_TRUE(ada.fetch.download(game.id));
    ASSERT_TRUE(ada.until([&] { return ada.fetch.state() != hall::Replay_Fetch::State::downloading; }));
    EXPECT_EQ(ada.fetch.state(), hall::Replay_Fetch::State::failed);
    EXPECT_NE(ada.fetch.why().find("damaged"), std::string::npos) << ada.fetch.why();
    EXPECT_NE(ada.fetch.why().find("at byte"), std::string::npos) << ada.fetch.why();

    poke(files[0], 0, "XHUMP");
    ASSERT_TRUE(ada.fetch.download(game.id));
    ASSERT_TRUE(ada.until([&] { return ada.fetch.state() != hall::Replay_Fetch::State::downloading; }));
    EXPECT_EQ(ada.fetch.state(), hall::Replay_Fetch::State::failed);
    EXPECT_EQ(ada.client.refusal(), hall::ACC_REPLAY_GONE) << ada.fetch.why();

    std::remove(files[0].c_str());
    ada.fetch.ask_list();
    ASSERT_TRUE(ada.until([&] { return ada.fetch.state() == hall::Replay_Fetch::State::listed; }));
    EXPECT_TRUE(ada.fetch.games().empty());
}
