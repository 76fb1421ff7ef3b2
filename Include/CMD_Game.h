// CMD_Game: the whack-a-mole game's own messages, carried between the game
// client and the game server inside the hall's relay (main command 100), plus
// the game scene record of frame message 101/101. Every record is a packed
// little-endian structure whose size is fixed by the wire format; the static
// checks below keep the layouts honest. Both the game and the reference game
// server include this file, so there is only one definition of the wire.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "game records are copied as they lie in memory; the wire is little-endian");

// Table geometry shared by the client and the server.
constexpr int GAME_PLAYER = 4;     // seats at a table, chairs 0..3
constexpr int MAX_HOLE = 9;        // holes per player, 0..8
constexpr int MAX_ACT = 16;        // scenery acts, 0..15
constexpr int MAX_HAMMER_LEVEL = 6; // hammer levels 0..5
constexpr int MAX_MOLE_KIND = 6;   // mole kinds 0..5

// Main commands.
constexpr uint16_t MDM_GAME = 100;          // the game's own messages
constexpr uint16_t MDM_GAME_FRAME = 101;    // frame messages of the hall's game frame
constexpr uint16_t SUB_GAME_FRAME_SCENE = 101; // frame sub command carrying the game scene

// Client to server sub commands (main command 100).
constexpr uint16_t SUB_C_STRIKE = 200;
constexpr uint16_t SUB_C_HAMMER_LEVEL = 201;
constexpr uint16_t SUB_C_ACT_END = 202;

// Server to client sub commands (main command 100).
constexpr uint16_t SUB_S_MOLE_UP = 100;
constexpr uint16_t SUB_S_MOLE_GONE = 101;
constexpr uint16_t SUB_S_ACT_CHANGE = 102;
constexpr uint16_t SUB_S_STRIKE_RESULT = 103;
constexpr uint16_t SUB_S_ERROR = 104;
constexpr uint16_t SUB_S_GOLD_RAGE = 105;
constexpr uint16_t SUB_S_AUTO_PLAY = 106;
constexpr uint16_t SUB_S_HAMMER_LEVEL = 107;

// Strike kinds (record 200) and strike result kinds (record 103).
constexpr int32_t STRIKE_KIND_HAMMER = 0;
constexpr int32_t STRIKE_KIND_THUNDER = 1;

// Error codes of record 104 that the client tells apart.
constexpr int32_t GAME_ERROR_HAMMER = -5;  // the strike was refused (not enough gold)
constexpr int32_t GAME_ERROR_SILENT = -7;  // the server's own bookkeeping; nothing to show

// "No value" markers of the seat fields.
constexpr uint8_t HAMMER_LEVEL_NONE = 255;
constexpr int64_t SEAT_GOLD_NONE = -1;     // all bits set
constexpr int32_t RAGE_FULL = 100;

#pragma pack(push, 1)

// 200: a strike that finished a mole (one hole) or a thunder strike (every risen hole).
struct CMD_C_Strike {
    int32_t nKind;                // STRIKE_KIND_HAMMER or STRIKE_KIND_THUNDER
    uint8_t cbCount;              // holes listed: 1 for a hammer strike, 0..9 for thunder
    uint8_t cbReserved[3];
    int32_t nHoles[MAX_HOLE];     // first cbCount entries used, the rest zero
};

// 201: the player asks for another hammer; the answer is 107.
struct CMD_C_HammerLevel {
    int32_t nLevel;
};

// 202: the act-change transition has ended on this client.
struct CMD_C_ActEnd {
    uint8_t cbReserved[4];
};

// 100: a mole rises in one of a player's holes.
struct CMD_S_MoleUp {
    uint16_t wChairID;
    uint8_t cbReserved[2];
    int32_t nHole;
    uint32_t dwMoleKind;          // 0..5; kinds 0..2 take one hit, 3..5 two
};

// 101: a mole leaves its hole.
struct CMD_S_MoleGone {
    uint16_t wChairID;
    uint8_t cbReserved[2];
    int32_t nHole;
};

// 102: the scenery changes to another act.
struct CMD_S_ActChange {
    uint8_t cbReserved0[2];
    uint8_t cbAct;
    uint8_t cbReserved1;
};

// One finished mole in a strike result.
struct tagStrikeEntry {
    int32_t nHole;
    int32_t nMoleKind;
    int32_t nGold;                // the reward for this mole
    uint8_t cbHammerLevel;        // the hammer that earned it
    uint8_t cbReserved[3];
};

// 103: what a strike earned. A single strike uses entry 0; a thunder result
// lists cbCount entries. The message may stop after the last entry used.
struct CMD_S_StrikeResult {
    uint16_t wChairID;
    uint8_t cbReserved0[2];
    int32_t nKind;                // STRIKE_KIND_THUNDER, anything else a single strike
    uint8_t cbCount;
    uint8_t cbReserved1[3];
    tagStrikeEntry Entries[MAX_HOLE];
};

// 104: the server refused something.
struct CMD_S_Error {
    int32_t nErrorCode;
};

// 105: a player's whole gold and rage.
struct CMD_S_GoldRage {
    uint16_t wChairID;
    uint8_t cbReserved[2];
    uint32_t dwGold;
    int32_t nRage;                // RAGE_FULL or more unlocks the thunder strike
};

// 106: how long auto play lasts.
struct CMD_S_AutoPlay {
    uint32_t dwDuration;          // milliseconds
};

// 107: a player's hammer level changed.
struct CMD_S_HammerLevel {
    uint16_t wChairID;
    uint8_t cbReserved0[2];
    uint8_t cbLevel;              // 0..5, HAMMER_LEVEL_NONE hides the hammer
    uint8_t cbReserved1[3];
};

// Frame 101/101: the table's state when the client joins.
struct CMD_S_GameScene {
    uint8_t cbAct;
    uint8_t cbReserved[3];
    int32_t nKept;                // carried along, without effect on the client
    uint32_t dwAutoPlayDuration;  // milliseconds
    uint8_t cbHammerLevel[GAME_PLAYER]; // HAMMER_LEVEL_NONE = empty seat
    int64_t lGold[GAME_PLAYER];         // SEAT_GOLD_NONE = empty seat
};

#pragma pack(pop)

static_assert(sizeof(CMD_C_Strike) == 44, "strike record is 44 bytes");
static_assert(offsetof(CMD_C_Strike, nHoles) == 8, "strike holes start at 8");
static_assert(sizeof(CMD_C_HammerLevel) == 4, "hammer level request is 4 bytes");
static_assert(sizeof(CMD_C_ActEnd) == 4, "act end is 4 bytes");
static_assert(sizeof(CMD_S_MoleUp) == 12, "mole up is 12 bytes");
static_assert(offsetof(CMD_S_MoleUp, nHole) == 4 && offsetof(CMD_S_MoleUp, dwMoleKind) == 8,
              "mole up layout");
static_assert(sizeof(CMD_S_MoleGone) == 8, "mole gone is 8 bytes");
static_assert(sizeof(CMD_S_ActChange) == 4 && offsetof(CMD_S_ActChange, cbAct) == 2,
              "act change layout");
static_assert(sizeof(tagStrikeEntry) == 16 && offsetof(tagStrikeEntry, cbHammerLevel) == 12,
              "strike entry layout");
static_assert(offsetof(CMD_S_StrikeResult, Entries) == 12, "strike result entries start at 12");
static_assert(sizeof(CMD_S_StrikeResult) == 156, "strike result is at most 156 bytes");
static_assert(sizeof(CMD_S_Error) == 4, "error is 4 bytes");
static_assert(sizeof(CMD_S_GoldRage) == 12 && offsetof(CMD_S_GoldRage, nRage) == 8,
              "gold and rage layout");
static_assert(sizeof(CMD_S_AutoPlay) == 4, "auto play is 4 bytes");
static_assert(sizeof(CMD_S_HammerLevel) == 8 && offsetof(CMD_S_HammerLevel, cbLevel) == 4,
              "hammer level layout");
static_assert(sizeof(CMD_S_GameScene) == 48 && offsetof(CMD_S_GameScene, lGold) == 16 &&
                  offsetof(CMD_S_GameScene, cbHammerLevel) == 12,
              "game scene layout");
