// The game records on the wire: every record survives an encode/decode round
// trip, reserved bytes go out as zero, and messages of the wrong size or with
// out-of-range indexes are refused without touching the output.
#include "CMD_Game_Codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace game_codec;

namespace {

// Fills a record with 0x5A in every byte, reserved ones included, before a test sets the fields it
// cares about. A reserved byte copied out by encode, or a field that decode left alone, then shows
// up as 0x5A instead of passing as zero. T must be a plain record, since memset writes straight
// over it.
template <class T>
T poisoned()
{
    T rec;
    std::memset(&rec, 0x5A, sizeof(rec));
    return rec;
}

// Compares reserved bytes as well as fields, so both records must start from a known fill, such as
// {} or poisoned().
template <class T>
bool same_bytes(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

} // namespace

TEST(GameProtocol, MoleUpRoundTripIsLittleEndianWithZeroReserved)
{
    CMD_S_MoleUp up = poisoned<CMD_S_MoleUp>();
    up.wChairID = 3;
    up.nHole = 8;
    up.dwMoleKind = 5;
    const std::vector<uint8_t> bytes = encode(up);
    // The chair takes two bytes and is followed by two reserved ones, then hole and kind take four
    // each with the low byte first. The reserved pair was 0x5A in the record and has to leave as
    // 0.
    const std::vector<uint8_t> expect = {3, 0, 0, 0, 8, 0, 0, 0, 5, 0, 0, 0};
    EXPECT_EQ(bytes, expect);

    CMD_S_MoleUp back{};
    ASSERT_EQ(decode(bytes.data(), bytes.size(), back), Refusal::none);
    EXPECT_EQ(back.wChairID, 3);
    EXPECT_EQ(back.nHole, 8);
    EXPECT_EQ(back.dwMoleKind, 5u);
}

TEST(GameProtocol, FixedRecordsRoundTrip)
{
    CMD_S_MoleGone gone{}; gone.wChairID = 1; gone.nHole = 4;
    CMD_S_MoleGone gone2{};
    // The vector returned by encode lives until the end of the whole expression, so its data()
    // stays valid during the decode. The literal 8 also pins the size on the wire: had encode
    // produced another length, this line would still demand 8.
    ASSERT_EQ(decode(encode(gone).data(), 8, gone2), Refusal::none);
    EXPECT_TRUE(same_bytes(gone, gone2));

    CMD_S_ActChange act = poisoned<CMD_S_ActChange>(); act.cbAct = 15;
    const auto act_bytes = encode(act);
    // The act sits at offset 2, between reserved bytes that were poisoned and must come out as
    // zero.
    EXPECT_EQ(act_bytes, (std::vector<uint8_t>{0, 0, 15, 0}));

    // This gold value is above the largest signed 32-bit number, so it comes back intact only if
    // the field is treated as unsigned all the way.
    CMD_S_GoldRage gr{}; gr.wChairID = 2; gr.dwGold = 0xFFFFFFF0u; gr.nRage = 100;
    CMD_S_GoldRage gr2{};
    ASSERT_EQ(decode(encode(gr).data(), 12, gr2), Refusal::none);
    EXPECT_EQ(gr2.dwGold, 0xFFFFFFF0u);
    EXPECT_EQ(gr2.nRage, 100);

    CMD_S_Error err{}; err.nErrorCode = -5;
    CMD_S_Error err2{};
    ASSERT_EQ(decode(encode(err).data(), 4, err2), Refusal::none);
    EXPECT_EQ(err2.nErrorCode, -5);

    CMD_S_AutoPlay ap{}; ap.dwDuration = 30000;
    CMD_S_AutoPlay ap2{};
    ASSERT_EQ(decode(encode(ap).data(), 4, ap2), Refusal::none);
    EXPECT_EQ(ap2.dwDuration, 30000u);

    CMD_S_HammerLevel hl = poisoned<CMD_S_HammerLevel>(); hl.wChairID = 0; hl.cbLevel = HAMMER_LEVEL_NONE;
    const auto hl_bytes = encode(hl);
    // HAMMER_LEVEL_NONE travels as 255. It lies outside the levels 0 to 5, yet the decode below
    // must accept it.
    EXPECT_EQ(hl_bytes, (std::vector<uint8_t>{0, 0, 0, 0, 255, 0, 0, 0}));
    CMD_S_HammerLevel hl2{};
    EXPECT_EQ(decode(hl_bytes.data(), hl_bytes.size(), hl2), Refusal::none);

    CMD_C_HammerLevel req{}; req.nLevel = 5;
    CMD_C_HammerLevel req2{};
    ASSERT_EQ(decode(encode(req).data(), 4, req2), Refusal::none);
    EXPECT_EQ(req2.nLevel, 5);

    // No field is set because the message carries no information: all four bytes are reserved and
    // go out as zero.
    CMD_C_ActEnd end = poisoned<CMD_C_ActEnd>();
    EXPECT_EQ(encode(end), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(GameProtocol, GameSceneRoundTrip)
{
    CMD_S_GameScene scene = poisoned<CMD_S_GameScene>();
    scene.cbAct = 3;
    scene.nKept = -42;
    scene.dwAutoPlayDuration = 60000;
    const uint8_t levels[GAME_PLAYER] = {0, 5, HAMMER_LEVEL_NONE, 2};
    // The second seat's gold needs more than 32 bits, so a codec that cut it to four bytes would
    // fail here. The third seat is empty in both arrays, level and gold alike.
    const int64_t gold[GAME_PLAYER] = {0, 123456789012LL, SEAT_GOLD_NONE, 7};
    std::memcpy(scene.cbHammerLevel, levels, sizeof(levels));
    std::memcpy(scene.lGold, gold, sizeof(gold));
    const auto bytes = encode(scene);
    ASSERT_EQ(bytes.size(), 48u);
    EXPECT_EQ(bytes[1], 0);  // reserved
    // Levels start at offset 12 with one byte per seat, and gold starts at 16 with eight bytes per
    // seat. Seat 2 therefore has its level at 14 and its gold at 32 to 39, and four seats end at
    // 16 + 32 = 48.
    EXPECT_EQ(bytes[12 + 2], 255);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[16 + 2 * 8 + i], 0xFF) << "empty seat's gold has all bits set";

    CMD_S_GameScene back{};
    ASSERT_EQ(decode(bytes.data(), bytes.size(), back), Refusal::none);
    EXPECT_EQ(back.cbAct, 3);
    EXPECT_EQ(back.nKept, -42);
    EXPECT_EQ(back.lGold[1], 123456789012LL);
    EXPECT_EQ(back.lGold[2], SEAT_GOLD_NONE);
}

TEST(GameProtocol, StrikeRecordCarriesOnlyItsHoles)
{
    CMD_C_Strike strike = poisoned<CMD_C_Strike>();
    strike.nKind = STRIKE_KIND_THUNDER;
    strike.cbCount = 3;
    strike.nHoles[0] = 0; strike.nHoles[1] = 4; strike.nHoles[2] = 8;
    const auto bytes = encode(strike);
    // Four bytes of kind, one of count, three reserved and nine holes of four bytes make 44.
    // Unlike a strike result, this message keeps its full length however few holes are used.
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(bytes[4], 3);
    EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
    EXPECT_EQ(bytes[8 + 4 * 2], 8);
    // Three holes fill offsets 8 to 19. The other six are still 0x5A in the record, so encode must
    // write zeros from 20 to 43 instead of copying them.
    for (std::size_t i = 8 + 4 * 3; i < 44; ++i)
        EXPECT_EQ(bytes[i], 0) << "unused hole bytes are zero, offset " << i;

    CMD_C_Strike back{};
    ASSERT_EQ(decode(bytes.data(), bytes.size(), back), Refusal::none);
    EXPECT_EQ(back.nHoles[1], 4);
}

TEST(GameProtocol, StrikeResultLengthFollowsItsEntries)
{
    CMD_S_StrikeResult single{};
    // cbCount stays 0 on purpose: a hammer strike carries exactly one entry whatever the count
    // says, so its size is 12 + 16 = 28.
    single.wChairID = 1;
    single.nKind = STRIKE_KIND_HAMMER;
    single.Entries[0] = {6, 4, 250, 3, {}};
    EXPECT_EQ(encoded_size(single), 28u);

    CMD_S_StrikeResult thunder{};
    thunder.wChairID = 0;
    thunder.nKind = STRIKE_KIND_THUNDER;
    thunder.cbCount = 9;
    for (int i = 0; i < 9; ++i)
        thunder.Entries[i] = {i, i % 6, 10 * i, 5, {}};
    // The head is 12 bytes and each entry 16, so nine entries give 12 + 144 = 156, the longest
    // result allowed.
    EXPECT_EQ(encoded_size(thunder), 156u);

    CMD_S_StrikeResult none{};
    none.nKind = STRIKE_KIND_THUNDER;
    none.cbCount = 0;
    // A thunder strike that hit nothing is just the head, with no entries after it.
    EXPECT_EQ(encoded_size(none), 12u);

    for (const CMD_S_StrikeResult* rec : {&single, &thunder, &none}) {
        const auto bytes = encode(*rec);
        // The output starts poisoned and is compared whole, so decode has to clear the entries the
        // message did not carry. For the record without entries that means all nine.
        CMD_S_StrikeResult back = poisoned<CMD_S_StrikeResult>();
        ASSERT_EQ(decode(bytes.data(), bytes.size(), back), Refusal::none);
        EXPECT_TRUE(same_bytes(*rec, back)) << "entries past the used ones come back zeroed";
    }

    // A server that always sends the full record is accepted as well.
    CMD_S_StrikeResult full = single;
    // The struct is handed over as raw memory, so this relies on its layout being the same as the
    // wire's. Its count is 0 and its kind is hammer, so one entry is used and the other eight are
    // surplus that must not cause a refusal.
    CMD_S_StrikeResult back{};
    EXPECT_EQ(decode(&full, sizeof(full), back), Refusal::none);
    EXPECT_EQ(back.Entries[0].nGold, 250);
}

// One row of the message tables below: sub picks the record type in decode_server, and what is
// printed when the row fails.
struct Refusal_Case {
    const char* what;
    uint16_t sub;
    std::vector<uint8_t> bytes;
    Refusal expect;
};

// The frame scene shares its sub command number with a game message; the
// tables name it by this stand-in.
constexpr uint16_t SCENE = 0xFFFF;

// Decodes a message by its sub command, as the receiving side does.
Refusal decode_server(uint16_t sub, const std::vector<uint8_t>& b)
{
    // An empty message is passed as a null pointer with size 0, so each decoder has to check the
    // size before it reads anything.
    const void* p = b.empty() ? nullptr : b.data();
    // Commands of both directions share this switch, which compiles only while their numbers all
    // differ. That is why the scene needs a number of its own here.
    switch (sub) {
    case SUB_S_MOLE_UP: { CMD_S_MoleUp r{}; return decode(p, b.size(), r); }
    case SUB_S_MOLE_GONE: { CMD_S_MoleGone r{}; return decode(p, b.size(), r); }
    case SUB_S_ACT_CHANGE: { CMD_S_ActChange r{}; return decode(p, b.size(), r); }
    case SUB_S_STRIKE_RESULT: { CMD_S_StrikeResult r{}; return decode(p, b.size(), r); }
    case SUB_S_ERROR: { CMD_S_Error r{}; return decode(p, b.size(), r); }
    case SUB_S_GOLD_RAGE: { CMD_S_GoldRage r{}; return decode(p, b.size(), r); }
    case SUB_S_AUTO_PLAY: { CMD_S_AutoPlay r{}; return decode(p, b.size(), r); }
    case SUB_S_HAMMER_LEVEL: { CMD_S_HammerLevel r{}; return decode(p, b.size(), r); }
    case SCENE: { CMD_S_GameScene r{}; return decode(p, b.size(), r); }
    case SUB_C_STRIKE: { CMD_C_Strike r{}; return decode(p, b.size(), r); }
    case SUB_C_HAMMER_LEVEL: { CMD_C_HammerLevel r{}; return decode(p, b.size(), r); }
    case SUB_C_ACT_END: { CMD_C_ActEnd r{}; return decode(p, b.size(), r); }
    }
    // Any other number is answered with wrong_size as well, so a table row that expects wrong_size
    // proves something only if its sub command has a case above.
    return Refusal::wrong_size;
}

std::vector<uint8_t> strike_result_bytes(int32_t kind, uint8_t count, std::size_t size,
                                         int32_t hole = 0, uint8_t level = 0)
{
    // Builds a result by hand, without encode, so that it can hold values and lengths encode would
    // not produce. The chair stays 0, the kind goes to offset 4 and the count to offset 8. The
    // size must be at least 9 for these writes to stay inside the vector.
    std::vector<uint8_t> b(size, 0);
    // The kind and the holes are copied in the machine's own byte order, which matches the wire on
    // a little-endian machine.
    std::memcpy(&b[4], &kind, 4);
    b[8] = count;
    // Only entries that fit whole are filled, each with the same hole and level. A size of 157
    // gives nine entries and one stray byte, and a size of 12 gives none.
    for (std::size_t off = 12; off + 16 <= size; off += 16) {
        std::memcpy(&b[off], &hole, 4);
        b[off + 12] = level;
    }
    return b;
}

std::vector<uint8_t> scene_bytes(uint8_t act, uint8_t level)
{
    // 48 bytes is the full scene. Only the act and the first seat's level are set, and the zeros
    // elsewhere are valid values, so a refusal can come only from these two.
    std::vector<uint8_t> b(48, 0);
    b[0] = act;
    b[12] = level;
    return b;
}

TEST(GameProtocol, RefusesBadMessages)
{
    // The bad values sit just past the tables: chair 4, hole 9, kind 6, act 16 and level 6. A
    // thunder result of 3 entries needs 12 + 48 = 60 bytes, so 44 is too short. Sizes are written
    // with parentheses because std::vector<uint8_t>(11) is eleven zero bytes, while braces would
    // make a single byte of value 11.
    const std::vector<Refusal_Case> cases = {
        {"mole up short", SUB_S_MOLE_UP, std::vector<uint8_t>(11), Refusal::wrong_size},
        {"mole up long", SUB_S_MOLE_UP, std::vector<uint8_t>(13), Refusal::wrong_size},
        {"mole up empty", SUB_S_MOLE_UP, {}, Refusal::wrong_size},
        {"mole up chair 4", SUB_S_MOLE_UP, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Refusal::bad_chair},
        {"mole up hole 9", SUB_S_MOLE_UP, {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}, Refusal::bad_hole},
        {"mole up hole -1", SUB_S_MOLE_UP, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, Refusal::bad_hole},
        {"mole up kind 6", SUB_S_MOLE_UP, {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0}, Refusal::bad_kind},
        {"mole gone hole 9", SUB_S_MOLE_GONE, {0, 0, 0, 0, 9, 0, 0, 0}, Refusal::bad_hole},
        {"mole gone chair 0xFFFF", SUB_S_MOLE_GONE, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, Refusal::bad_chair},
        {"mole gone 12 bytes", SUB_S_MOLE_GONE, std::vector<uint8_t>(12), Refusal::wrong_size},
        {"act 16", SUB_S_ACT_CHANGE, {0, 0, 16, 0}, Refusal::bad_act},
        {"act 5 bytes", SUB_S_ACT_CHANGE, std::vector<uint8_t>(5), Refusal::wrong_size},
        {"error 3 bytes", SUB_S_ERROR, std::vector<uint8_t>(3), Refusal::wrong_size},
        {"gold 8 bytes", SUB_S_GOLD_RAGE, std::vector<uint8_t>(8), Refusal::wrong_size},
        {"gold chair 4", SUB_S_GOLD_RAGE, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Refusal::bad_chair},
        {"auto play 0 bytes", SUB_S_AUTO_PLAY, {}, Refusal::wrong_size},
        {"hammer level 6", SUB_S_HAMMER_LEVEL, {0, 0, 0, 0, 6, 0, 0, 0}, Refusal::bad_level},
        {"hammer chair 9", SUB_S_HAMMER_LEVEL, {9, 0, 0, 0, 1, 0, 0, 0}, Refusal::bad_chair},
        {"result over 156", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 9, 157), Refusal::wrong_size},
        {"result head only, single", SUB_S_STRIKE_RESULT, strike_result_bytes(0, 0, 12), Refusal::wrong_size},
        {"result under head", SUB_S_STRIKE_RESULT, std::vector<uint8_t>(11), Refusal::wrong_size},
        {"thunder misses entries", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 3, 12 + 32), Refusal::wrong_size},
        {"thunder count 10", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 10, 156), Refusal::bad_count},
        {"result hole 9", SUB_S_STRIKE_RESULT, strike_result_bytes(0, 1, 28, 9), Refusal::bad_hole},
        {"result level 6", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 2, 44, 0, 6), Refusal::bad_level},
        {"scene 47 bytes", SCENE, std::vector<uint8_t>(47), Refusal::wrong_size},
        {"scene act 16", SCENE, scene_bytes(16, 0), Refusal::bad_act},
        {"scene level 7", SCENE, scene_bytes(0, 7), Refusal::bad_level},
        {"strike 43 bytes", SUB_C_STRIKE, std::vector<uint8_t>(43), Refusal::wrong_size},
        {"strike kind 2", SUB_C_STRIKE, {2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         Refusal::bad_kind},
        {"hammer strike count 0", SUB_C_STRIKE, std::vector<uint8_t>(44), Refusal::bad_count},
        {"request level 6", SUB_C_HAMMER_LEVEL, {6, 0, 0, 0}, Refusal::bad_level},
        {"act end 0 bytes", SUB_C_ACT_END, {}, Refusal::wrong_size},
    };
    // The message is decoded again only to put the actual answer into the failure text, and the
    // streamed part runs only when the comparison fails.
    for (const Refusal_Case& c : cases)
        EXPECT_EQ(decode_server(c.sub, c.bytes), c.expect) << c.what << ": " << refusal_text(decode_server(c.sub, c.bytes));
}

// The receiver's reading keeps a thunder result and a game scene whose
// entries or seats hold values outside the tables: those are dropped, the
// record stays, so the player is never left waiting for it.
TEST(GameProtocol, ReceiverKeepsRecordsWithBadEntries)
{
    // kept and dropped count entries and are looked at only where expect is none.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        Refusal expect;
        int kept;
        int dropped;
    };
    // Only bad values inside the entries of a thunder result are forgiven. A length that does not
    // fit the count, or a count above 9, still refuses the record, and so does a bad hole in a
    // single strike, whose one entry is all it has. Level 255 is dropped too: it may stand for an
    // empty seat, but not in an entry.
    const std::vector<Case> cases = {
        {"thunder, hole 9 in every entry", strike_result_bytes(1, 3, 12 + 48, 9), Refusal::none, 0, 3},
        {"thunder, hole -1", strike_result_bytes(1, 2, 12 + 32, -1), Refusal::none, 0, 2},
        {"thunder, level 6", strike_result_bytes(1, 2, 12 + 32, 0, 6), Refusal::none, 0, 2},
        {"thunder, level 255", strike_result_bytes(1, 1, 12 + 16, 0, 255), Refusal::none, 0, 1},
        {"thunder, good entries", strike_result_bytes(1, 2, 12 + 32, 8, 5), Refusal::none, 2, 0},
        {"thunder misses entries", strike_result_bytes(1, 3, 12 + 32), Refusal::wrong_size, 0, 0},
        {"thunder count 10", strike_result_bytes(1, 10, 156), Refusal::bad_count, 0, 0},
        {"single strike, hole 9", strike_result_bytes(0, 1, 28, 9), Refusal::bad_hole, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CMD_S_StrikeResult back{};
        // Starting at -1 shows that the decoder sets the number itself, including the 0 for a
        // record with nothing dropped.
        int dropped = -1;
        EXPECT_EQ(decode_keeping_good_entries(c.bytes.data(), c.bytes.size(), back, dropped), c.expect);
        if (c.expect != Refusal::none)
            continue;
        // The count in the record is rewritten to the entries that remain: three entries with hole
        // 9 come back as cbCount 0 with 3 dropped.
        EXPECT_EQ(back.cbCount, c.kept);
        EXPECT_EQ(dropped, c.dropped);
    }

    // One seat's bad level becomes "no hammer"; the rest of the scene holds.
    std::vector<uint8_t> scene = scene_bytes(3, 7);
    // Offset 13 is the second seat's level. It is valid and has to survive next to the first
    // seat's 7, which becomes HAMMER_LEVEL_NONE.
    scene[13] = 2;
    CMD_S_GameScene back{};
    int dropped = -1;
    ASSERT_EQ(decode_keeping_good_seats(scene.data(), scene.size(), back, dropped), Refusal::none);
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(back.cbAct, 3);
    EXPECT_EQ(back.cbHammerLevel[0], HAMMER_LEVEL_NONE);
    EXPECT_EQ(back.cbHammerLevel[1], 2);
    // The act belongs to the whole scene rather than to one seat, so a bad one still refuses the
    // record.
    EXPECT_EQ(decode_keeping_good_seats(scene_bytes(16, 0).data(), 48, back, dropped), Refusal::bad_act);
}

TEST(GameProtocol, AcceptsEdgeValues)
{
    // These rows use the highest values allowed, such as act 15, and the special ones. The single
    // strike has count 0 and 60 bytes, that is 12 + 3 * 16: its first entry is used and the other
    // two are tolerated. The bytes FB FF FF FF are -5 with the low byte first.
    const std::vector<Refusal_Case> cases = {
        {"thunder count 0 for me", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 0, 12), Refusal::none},
        {"thunder count 0 with a full record", SUB_S_STRIKE_RESULT, strike_result_bytes(1, 0, 156), Refusal::none},
        {"single strike with extra zero entries", SUB_S_STRIKE_RESULT, strike_result_bytes(0, 0, 60, 8, 5), Refusal::none},
        {"hammer level none", SUB_S_HAMMER_LEVEL, {3, 0, 0, 0, 255, 0, 0, 0}, Refusal::none},
        {"act 15", SUB_S_ACT_CHANGE, {0, 0, 15, 0}, Refusal::none},
        {"scene empty seat", SCENE, scene_bytes(15, 255), Refusal::none},
        {"negative error code", SUB_S_ERROR, {0xFB, 0xFF, 0xFF, 0xFF}, Refusal::none},
    };
    for (const Refusal_Case& c : cases)
        EXPECT_EQ(decode_server(c.sub, c.bytes), c.expect) << c.what << ": " << refusal_text(decode_server(c.sub, c.bytes));
}

TEST(GameProtocol, RefusalLeavesOutputUntouched)
{
    // Zeros would hide a decoder that writes before it has checked everything. Here the chair in
    // the message is a valid 0 and only the hole is bad, so copying the chair early would replace
    // 0x5A bytes and be noticed.
    CMD_S_MoleUp out = poisoned<CMD_S_MoleUp>();
    const CMD_S_MoleUp before = out;
    const std::vector<uint8_t> bad_hole = {0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(decode(bad_hole.data(), bad_hole.size(), out), Refusal::bad_hole);
    EXPECT_TRUE(same_bytes(out, before));

    CMD_S_StrikeResult res = poisoned<CMD_S_StrikeResult>();
    const CMD_S_StrikeResult res_before = res;
    // Five entries need 12 + 80 = 92 bytes and only 76 are there. Four of them could be read, but
    // none may reach the output.
    const auto bytes = strike_result_bytes(1, 5, 12 + 16 * 4);
    EXPECT_EQ(decode(bytes.data(), bytes.size(), res), Refusal::wrong_size);
    EXPECT_TRUE(same_bytes(res, res_before));
}

TEST(GameProtocol, EncodeRefusesSmallBuffer)
{
    CMD_S_GoldRage gr{};
    // The record takes 12 bytes. With one byte less encode answers 0 instead of writing a part;
    // otherwise it answers the number of bytes written.
    std::array<uint8_t, 11> small{};
    EXPECT_EQ(encode(gr, small.data(), small.size()), 0u);
    std::array<uint8_t, 12> fits{};
    EXPECT_EQ(encode(gr, fits.data(), fits.size()), 12u);
}
