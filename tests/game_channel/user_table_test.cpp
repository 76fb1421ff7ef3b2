// The table's users: records with their extension items, players and
// watchers coming and going, status, score and face changes, rounds.
#include "channel_fixture.h"

using namespace hall_test;

namespace {

using Calls = std::vector<std::string>;

} // namespace

TEST_F(Channel_Test, AUserRecordIsCopiedFieldByField)
{
    connect();
    // User 9 at table 4, chair 1 is named as the own user, so the record delivered below must also
    // become own_user().
    deliver(2, 1, Fake_Hall::server_info(9, 4, 1, 4, 0, "Room"));

    tagUserInfoHead head = Fake_Hall::user_head(9, 4, 1, 2);
    unsigned char raw[224];
    // The bytes run from 1 to 224, so none is zero: a field that was not copied reads as 0, and
    // one copied from the wrong place shows other values.
    for (int i = 0; i < 224; ++i)
        raw[i] = static_cast<unsigned char>(i + 1);
    std::memcpy(&head, raw, sizeof head);
    // The pattern would be refused as a table and a chair, so the fields the channel checks or
    // acts on get valid values after the copy.
    head.dwUserID = 9;
    head.wTableID = 4;
    head.wChairID = 1;
    head.cbUserStatus = 2;
    Bytes record;
    append(record, head);
    sink.calls.clear();
    deliver(3, 1, record);
    ASSERT_EQ(sink.users_seen.size(), 1u);
    const tagUserData& user = sink.users_seen[0];
    // The record is looked at as raw bytes, because the test fixes offsets and widths and not
    // merely member names.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&user);

    // Head offset -> record offset, width.
    struct Copy
    {
        int from, to, width;
    };
    // The order is not the same on both sides: {12, 16, 4} and {16, 12, 4} swap two neighbouring
    // fields, and the three 8-byte values from 40, 64 and 72 land at 208, 200 and 192.
    const Copy copies[] = {{0, 0, 1},      {2, 2, 2},      {4, 4, 4},      {8, 8, 4},     {12, 16, 4},
                           {16, 12, 4},    {20, 20, 4},    {24, 24, 1},    {28, 28, 4},   {32, 264, 2},
                           {34, 266, 2},   {36, 268, 1},   {40, 208, 8},   {64, 200, 8},  {72, 192, 8},
                           {84, 224, 20},  {140, 270, 1},  {144, 272, 4},  {160, 280, 60}};
    // Compares with the head as it was sent, the replaced fields included, not with the raw
    // pattern.
    for (const Copy& c : copies)
        EXPECT_EQ(std::memcmp(bytes + c.to, reinterpret_cast<const unsigned char*>(&head) + c.from, c.width), 0)
            << "head offset " << c.from;
    // Everything else stays zero, names included (a record of exactly 224 bytes).
    const int zero_ranges[][2] = {{1, 1}, {25, 3}, {32, 160}, {216, 8}, {244, 20}, {269, 1}, {271, 1},
                                  {276, 4}, {340, 20}};
    for (const auto& range : zero_ranges)
        for (int i = range[0]; i < range[0] + range[1]; ++i)
            EXPECT_EQ(bytes[i], 0) << "record offset " << i;
    EXPECT_EQ(kernel.own_user(), kernel.user_by_chair(1));
    // The two spaces after "enter 9" surround an empty nickname: a record of the bare head carries
    // no extension items.
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/1 size=224 own", "enter 9  chair=1 lookon=0"}));
}

TEST_F(Channel_Test, ExtensionItemsFillTheirFieldsAndNeverOverrun)
{
    connect();
    deliver(2, 1, Fake_Hall::server_info(1, 4, 0, 4, 0, "Room"));

    // One sequence of items and the fields the record should hold afterwards. A null report means
    // that the sequence must be read without any check failing.
    struct Case
    {
        const char* what;
        Bytes items;
        std::string name, nick, group, underwrite;
        int companion;
        const char* report;
    };
    // Joins kind and data pairs into one run of items, adding no NUL to the texts.
    auto items = [](std::initializer_list<std::pair<WORD, std::string>> list) {
        Bytes out;
        for (const auto& item : list)
            Fake_Hall::add_item(out, item.first, item.second.data(), item.second.size());
        return out;
    };
    Bytes past_end = items({{DTP_NICK_NAME, "ok"}});
    // The describe claims 40 bytes of data while 2 follow. Reading stops there, and the nickname
    // before it is kept.
    tagDataDescribe runaway{40, DTP_USER_ACCOUNTS};
    append(past_end, runaway);
    past_end.insert(past_end.end(), {'a', 'b'});
    // Kind 0 marks the end even though it carries data here, so the nickname behind it is never
    // read.
    Bytes after_end = items({{DTP_NULL, "zz"}, {DTP_NICK_NAME, "late"}});
    Bytes cut_describe = items({{DTP_NICK_NAME, "ok"}});
    // Two bytes of a 4-byte describe: too few to read a size and a kind.
    cut_describe.insert(cut_describe.end(), {3, 0});
    // An empty nickname is reported, yet the account after it is still read.
    Bytes empty_item = items({{DTP_NICK_NAME, ""}, {DTP_USER_ACCOUNTS, "acc"}});

    // The names hold 32 bytes, the motto 64 and the companion 1. Text that fills its buffer
    // exactly loses its last byte to the NUL, so 32 n become 31. Text one byte longer is skipped
    // whole, not shortened, and the next item is still read: after a 33-byte nickname the account
    // "acc" arrives.
    const Case cases[] = {
        {"all kinds", items({{3, "acc"}, {9, "motto"}, {11, "nick"}, {301, "group"}, {304, "\x05"}}),
         "acc", "nick", "group", "motto", 5, nullptr},
        {"32-byte nick keeps 31", items({{11, std::string(32, 'n')}}), "", std::string(31, 'n'), "", "", 0,
         nullptr},
        {"33-byte nick skipped, next read", items({{11, std::string(33, 'n')}, {3, "acc"}}), "acc", "", "",
         "", 0, "DataDescribe.wDataSize<=sizeof(UserData.szNickName)"},
        {"64-byte motto keeps 63", items({{9, std::string(64, 'm')}}), "", "", "", std::string(63, 'm'), 0,
         nullptr},
        {"65-byte motto skipped", items({{9, std::string(65, 'm')}}), "", "", "", "", 0,
         "DataDescribe.wDataSize<=sizeof(UserData.szUnderWrite)"},
        {"33-byte account skipped", items({{3, std::string(33, 'a')}}), "", "", "", "", 0,
         "DataDescribe.wDataSize<=sizeof(UserData.szName)"},
        {"33-byte group skipped", items({{301, std::string(33, 'g')}}), "", "", "", "", 0,
         "DataDescribe.wDataSize<=sizeof(UserData.szGroupName)"},
        {"2-byte companion skipped", items({{304, "ab"}}), "", "", "", "", 0,
         "DataDescribe.wDataSize<=sizeof(UserData.cbCompanion)"},
        {"unknown kind skipped", items({{77, "xyz"}, {11, "nick"}}), "", "nick", "", "", 0, nullptr},
        {"item running past the end", past_end, "", "ok", "", "", 0,
         "(m_wDataPos+sizeof(tagDataDescribe)+DataDescribe.wDataSize)<=m_wDataSize"},
        {"kind 0 ends the sequence", after_end, "", "", "", "", 0, nullptr},
        {"describe cut short", cut_describe, "", "ok", "", "", 0,
         "(m_wDataPos+sizeof(tagDataDescribe))<=m_wDataSize"},
        {"known kind without data", empty_item, "acc", "", "", "", 0, "pDataBuffer!=0"},
    };
    // A new id per case keeps the cases apart: a repeated id would replace the earlier record and
    // add a report of its own.
    DWORD id = 100;
    for (const Case& c : cases) {
        check_reports().clear();
        sink.users_seen.clear();
        Bytes record;
        // Status 4 makes these users watchers, so they can share chair 1 without the report for an
        // occupied chair.
        append(record, Fake_Hall::user_head(++id, 4, 1, 4));
        record.insert(record.end(), c.items.begin(), c.items.end());
        deliver(3, 1, record);
        // The user must enter whatever its items look like, and the index below needs the entry.
        ASSERT_EQ(sink.users_seen.size(), 1u) << c.what;
        const tagUserData& user = sink.users_seen[0];
        EXPECT_EQ(user.szName, c.name) << c.what;
        EXPECT_EQ(user.szNickName, c.nick) << c.what;
        EXPECT_EQ(user.szGroupName, c.group) << c.what;
        EXPECT_EQ(user.szUnderWrite, c.underwrite) << c.what;
        EXPECT_EQ(user.cbCompanion, c.companion) << c.what;
        if (c.report) {
            // The reader's own bounds checks mention m_wDataPos and report from
            // Include/GlobalField. The size checks per field report from ClientKernel.
            const char* source = std::string(c.report).find("m_wDataPos") != std::string::npos
                                     ? "Include/GlobalField"
                                     : "ClientKernel";
            EXPECT_TRUE(reported(c.report, source)) << c.what;
        } else {
            // The streamed text is evaluated on failure alone, so front() is not called on the
            // empty list.
            EXPECT_TRUE(check_reports().empty()) << c.what << ": " << check_reports().front();
        }
    }
    // All the cases left their user at the table: a bad item costs a field, never the user.
    EXPECT_EQ(kernel.lookon_count(), static_cast<int>(sizeof cases / sizeof cases[0]));
}

TEST_F(Channel_Test, PlayersAndWatchersComeAndGo)
{
    connect();
    seat_own_user();
    EXPECT_EQ(kernel.own_chair(), 0);
    EXPECT_FALSE(kernel.is_lookon());
    ASSERT_NE(kernel.own_user(), nullptr);
    EXPECT_STREQ(kernel.own_user()->szNickName, "me");

    // The arguments are id, table, chair, status and nickname. Status 2 seats a player; status 4
    // adds a watcher, who is kept in a list apart from the chairs.
    deliver(3, 1, Fake_Hall::user_record(2, 4, 2, 2, "bob"));
    deliver(3, 1, Fake_Hall::user_record(3, 4, 1, 4, "eve"));
    EXPECT_EQ(kernel.user_by_chair(2)->dwUserID, 2u);
    EXPECT_EQ(kernel.user_by_chair(1), nullptr); // the watcher has no chair
    EXPECT_EQ(kernel.user_by_chair(4), nullptr);
    // 0xFFFF is the value for "no chair", and looking it up answers null instead of reaching past
    // the seats.
    EXPECT_EQ(kernel.user_by_chair(0xFFFF), nullptr);
    EXPECT_EQ(kernel.lookon_count(), 1);
    // find_user searches the watchers as well as the chairs.
    EXPECT_EQ(kernel.find_user(3), kernel.lookon_user(0));

    sink.calls.clear();
    sink.consume_ipc = false;
    // Status 0 and status 1 both take a user from the table, a player and a watcher alike. The
    // sink still gets the name, chair and look-on flag of the one who left.
    deliver(3, 2, Fake_Hall::user_status(2, 0));
    deliver(3, 2, Fake_Hall::user_status(3, 1));
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/2 size=8 own", "leave 2 bob chair=2 lookon=0", "ipc 3/2 size=8 own",
                                 "leave 3 eve chair=1 lookon=1"}));
    EXPECT_EQ(kernel.user_by_chair(2), nullptr);
    EXPECT_EQ(kernel.lookon_count(), 0);
    EXPECT_EQ(kernel.find_user(2), nullptr);

    // A released record is handed out again first.
    tagUserData* reused = nullptr;
    deliver(3, 1, Fake_Hall::user_record(5, 4, 3, 2, "new"));
    reused = kernel.user_by_chair(3);
    // Without this, two null pointers would compare equal at the end of the test.
    ASSERT_NE(reused, nullptr);
    deliver(3, 2, Fake_Hall::user_status(5, 0));
    deliver(3, 1, Fake_Hall::user_record(6, 4, 3, 2, "newer"));
    // The address is the same although the user is another one: the record of user 5 went back to
    // the pool and was the last released. A pointer kept past a leave can therefore show a
    // different user.
    EXPECT_EQ(kernel.user_by_chair(3), reused);
}

TEST_F(Channel_Test, TheOwnUserLeavingEmptiesTheWholeTable)
{
    connect();
    seat_own_user();
    deliver(3, 1, Fake_Hall::user_record(2, 4, 1, 2, "bob"));
    deliver(3, 1, Fake_Hall::user_record(3, 4, 1, 4, "eve"));
    sink.calls.clear();

    // The own user is id 1. Its leaving gives one "reset" and no "leave" for bob or eve, so a sink
    // has to clear the whole table on reset.
    deliver(3, 2, Fake_Hall::user_status(1, 1));
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/2 size=8 own", "reset"}));
    // The seat, the table and the own user are back to "none". With no own user the channel counts
    // as looking on, and the game status returns to 1.
    EXPECT_EQ(kernel.own_chair(), 0xFFFF);
    EXPECT_EQ(kernel.own_table(), 0xFFFF);
    EXPECT_EQ(kernel.own_user(), nullptr);
    EXPECT_TRUE(kernel.is_lookon());
    EXPECT_EQ(kernel.game_status(), 1);
    EXPECT_EQ(kernel.user_by_chair(0), nullptr);
    EXPECT_EQ(kernel.user_by_chair(1), nullptr);
    EXPECT_EQ(kernel.lookon_count(), 0);
    // The others are gone by id as well as by chair.
    EXPECT_EQ(kernel.find_user(2), nullptr);
    EXPECT_EQ(kernel.find_user(3), nullptr);
}

TEST_F(Channel_Test, AnOwnWatcherLeavingAlsoEmptiesTheTable)
{
    connect();
    deliver(2, 1, Fake_Hall::server_info(8, 4, 2, 4, 0, "Room"));
    deliver(3, 1, Fake_Hall::user_record(8, 4, 2, 4, "me"));
    EXPECT_TRUE(kernel.is_lookon());
    EXPECT_EQ(kernel.own_chair(), 2);
    // A watcher who is the own user is found through the look-on list, not through a chair.
    EXPECT_EQ(kernel.own_user(), kernel.lookon_user(0));

    sink.calls.clear();
    // Status 0 does here what status 1 did for the player above.
    deliver(3, 2, Fake_Hall::user_status(8, 0));
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/2 size=8 own", "reset"}));
}

TEST_F(Channel_Test, RefusedUserRecords)
{
    connect();
    // The table has 4 chairs, so the valid chair numbers are 0 to 3.
    deliver(2, 1, Fake_Hall::server_info(1, 4, 0, 4, 0, "Room"));
    sink.calls.clear();

    Bytes short_head = Fake_Hall::user_record(2, 4, 1, 2);
    // One byte less than the 224-byte head.
    short_head.resize(223);
    deliver(3, 1, short_head);
    EXPECT_TRUE(reported("wDataSize>=sizeof(tagUserInfoHead)"));
    deliver(3, 1, Fake_Hall::user_record(2, 0xFFFF, 1, 2));
    EXPECT_TRUE(reported("pUserData->wTableID!=((WORD)(0xFFFF))"));
    // Chair 4 is the first number past the last seat.
    deliver(3, 1, Fake_Hall::user_record(2, 4, 4, 2));
    EXPECT_TRUE(reported("pUserData->wChairID<m_ServerAttribute.wChairCount"));
    EXPECT_EQ(kernel.find_user(2), nullptr);
    // A refused record is still offered to the sink as a raw packet, but no "enter" may follow.
    // rfind with position 0 tests whether the call starts with "ipc".
    for (const std::string& call : sink.calls)
        EXPECT_EQ(call.rfind("ipc", 0), 0u) << call;

    // Two users on one chair: reported, and the newcomer takes it.
    deliver(3, 1, Fake_Hall::user_record(2, 4, 1, 2, "first"));
    // After the clash the first user can be found neither on the chair nor by id.
    deliver(3, 1, Fake_Hall::user_record(3, 4, 1, 2, "second"));
    EXPECT_TRUE(reported("m_pUserItem[pUserData->wChairID]==0"));
    EXPECT_STREQ(kernel.user_by_chair(1)->szNickName, "second");
    EXPECT_EQ(kernel.find_user(2), nullptr);
}

TEST_F(Channel_Test, StatusScoreFaceAndRounds)
{
    connect();
    seat_own_user();
    deliver(3, 1, Fake_Hall::user_record(2, 4, 3, 2, "bob"));
    sink.calls.clear();

    // Status 4 turns the look-on flag on while the user keeps chair 3, and status 3 turns it off
    // again.
    deliver(3, 2, Fake_Hall::user_status(2, 4));
    deliver(3, 2, Fake_Hall::user_status(2, 3));
    deliver(3, 2, Fake_Hall::user_status(99, 5)); // nobody: nothing happens
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/2 size=8 own", "status 2 bob chair=3 lookon=1 value=4",
                                 "ipc 3/2 size=8 own", "status 2 bob chair=3 lookon=0 value=3",
                                 "ipc 3/2 size=8 own"}));

    IPC_UserScore score;
    // Zeroes the fields that are not set below and the padding, as the whole structure is sent as
    // bytes.
    std::memset(&score, 0, sizeof score);
    score.dwScore28 = 0xCAFE;
    score.dwUserID = 2;
    // A value beyond 32 bits, so a score narrowed on the way would show.
    score.UserScore.lScore = -123456789012LL;
    score.UserScore.lScore24 = 24;
    score.UserScore.lScore32 = 32;
    // Five different values, 440 to 444, so a shifted copy would show.
    for (int i = 0; i < 5; ++i)
        score.UserScore.dwScore44[i] = 440 + i;
    // These bytes are filled with 0xEE to show that they are not taken over: cbZero216 must still
    // be 0 after the update.
    std::memset(score.UserScore.cbUnread8, 0xEE, sizeof score.UserScore.cbUnread8);
    Bytes data;
    append(data, score);
    sink.calls.clear();
    deliver(3, 3, data);
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/3 size=104 own", "score 2 bob chair=3 lookon=0 score=-123456789012"}));
    const tagUserData* bob = kernel.user_by_chair(3);
    // dwScore28 is stored in the field that the user record fills from its head at offset 28, so a
    // score update overwrites it.
    EXPECT_EQ(bob->dwHead28, 0xCAFEu);
    EXPECT_EQ(bob->lScore24, 24);
    EXPECT_EQ(bob->lScore32, 32);
    EXPECT_EQ(bob->dwScore44[4], 444u);
    EXPECT_EQ(bob->cbZero216[0], 0);
    // 103 of 104 bytes: refused and reported.
    data.pop_back();
    deliver(3, 3, data);
    EXPECT_TRUE(reported("wDataSize>=sizeof(IPC_UserScore)"));

    sink.calls.clear();
    // The packet names no user and carries no data. It sets both seated players to status 5, told
    // to the sink in chair order; 3/5 below sets them to 2.
    deliver(3, 4);
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/4 size=0 own", "status 1 me chair=0 lookon=0 value=5",
                                 "status 2 bob chair=3 lookon=0 value=5"}));
    sink.calls.clear();
    deliver(3, 5);
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/5 size=0 own", "status 1 me chair=0 lookon=0 value=2",
                                 "status 2 bob chair=3 lookon=0 value=2"}));

    // A face packet carries no user id and applies to the own user; bob's face stays 0.
    Bytes face;
    append(face, IPC_UpdateFace{42});
    deliver(3, 6, face);
    EXPECT_EQ(kernel.own_user()->dwFaceID, 42u);
    EXPECT_EQ(kernel.user_by_chair(3)->dwFaceID, 0u);
    // 3 bytes where a face needs 4, and below 7 where a status needs 8.
    deliver(3, 6, Bytes{1, 2, 3});
    EXPECT_TRUE(reported("wDataSize>=sizeof(IPC_UpdateFace)"));
    deliver(3, 2, Bytes{1, 2, 3, 4, 5, 6, 7});
    EXPECT_TRUE(reported("wDataSize>=sizeof(IPC_UserStatus)"));
}

// A second record with an id already at the table replaces the first: its
// old seat is cleared, and later updates reach the new record.
TEST_F(Channel_Test, ASecondRecordForAUserReplacesTheFirst)
{
    connect();
    seat_own_user();
    deliver(3, 1, Fake_Hall::user_record(2, 4, 2, 2, "bob"));
    sink.calls.clear();
    check_reports().clear();
    // The same id on another chair. The size is 224 + 4 + 5 = 233, "bob2" with its NUL being 5
    // bytes.
    deliver(3, 1, Fake_Hall::user_record(2, 4, 3, 2, "bob2"));
    EXPECT_TRUE(reported("find_user(pUserData->dwUserID)==0"));
    // The old record leaves before the new one enters, so a sink never holds two users with one
    // id.
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/1 size=233 own", "leave 2 bob chair=2 lookon=0",
                                 "enter 2 bob2 chair=3 lookon=0"}));
    EXPECT_EQ(kernel.user_by_chair(2), nullptr);
    ASSERT_NE(kernel.user_by_chair(3), nullptr);
    EXPECT_EQ(kernel.find_user(2), kernel.user_by_chair(3));
    sink.calls.clear();
    // An update by id must find the new record; the name bob2 in the call proves it.
    deliver(3, 2, Fake_Hall::user_status(2, 4));
    EXPECT_EQ(sink.calls, (Calls{"ipc 3/2 size=8 own", "status 2 bob2 chair=3 lookon=1 value=4"}));

    // The own user sent again stays the own user, in its new record.
    deliver(3, 1, Fake_Hall::user_record(1, 4, 1, 2, "me again"));
    // own_user() must not go on pointing at the replaced record: it is now the user on chair 1,
    // and chair 0 is empty.
    ASSERT_NE(kernel.own_user(), nullptr);
    EXPECT_EQ(kernel.own_user(), kernel.user_by_chair(1));
    EXPECT_EQ(kernel.user_by_chair(0), nullptr);
    EXPECT_EQ(kernel.own_chair(), 1);
}
