// Hall_Wire: the framing between a hall and the game server.
//
// A TCP stream carries frames: a little-endian u16 length, then that many
// bytes, which are a CMD_Command (main, sub) and the message's payload. A
// length below 4 or above 4 + 4000 is a broken stream: the peer is dropped.
// Main ids 100 and 101 are the game's own messages and travel unchanged;
// main id 1 is the table's seating traffic between hall and server; main
// id 2 is who the player is (accounts, guests, resuming) and the lobby.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GlobalField.h"

namespace hall {

constexpr std::size_t Frame_Length_Size = 2;
constexpr std::size_t Frame_Min_Body = sizeof(CMD_Command);
constexpr std::size_t Frame_Max_Payload = SOCKET_PACKET_DATA; // 4000
constexpr std::size_t Frame_Max_Body = Frame_Min_Body + Frame_Max_Payload;

// Seating traffic (main id 1).
constexpr WORD MDM_TABLE = 1;
constexpr WORD SUB_T_JOIN = 1;   // hall -> server: Tbl_Join
constexpr WORD SUB_T_SEAT = 2;   // server -> hall: Tbl_Seat, the hall's own seat
constexpr WORD SUB_T_ENTER = 3;  // server -> hall: Tbl_User, someone sits at the table
constexpr WORD SUB_T_LEAVE = 4;  // server -> hall: Tbl_Leave
constexpr WORD SUB_T_REFUSE = 5; // server -> hall: Tbl_Refuse, then the server closes
// Both ways, no payload: the server asks a seated hall that has been
// silent for a while whether it is still there, and the hall answers with
// the same record, so a player away from his keyboard keeps his chair.
constexpr WORD SUB_T_HEARTBEAT = 6;

constexpr WORD TABLE_CHAIRS = 4;

#pragma pack(push, 1)

struct Tbl_Join
{
    char szNickName[32]; // GBK, NUL-terminated
    DWORD dwFaceID;
};

struct Tbl_Seat
{
    DWORD dwUserID;
    WORD wTableID;
    WORD wChairID;
};

struct Tbl_User
{
    DWORD dwUserID;
    WORD wTableID;
    WORD wChairID;
    LONGLONG lScore;
    BYTE cbIsBot;
    BYTE cbReserved[3];
    char szNickName[32]; // GBK
};

struct Tbl_Leave
{
    DWORD dwUserID;
    WORD wChairID;
    WORD wReserved;
};

// Why the server refused or released a hall (Tbl_Refuse::nReason).
enum Refuse_Reason : int
{
    REFUSE_FULL = 1,          // every chair and the waiting room are taken
    REFUSE_BAD_JOIN = 2,      // a malformed join record
    REFUSE_ADDRESS_WAITING = 3, // too many halls of this address wait for a seat
    REFUSE_ADDRESS_SEATS = 4, // this address holds as many chairs as it may
    REFUSE_ADDRESS_JOINS = 5, // this address joins too often; try again later
    REFUSE_IDLE = 6,          // the chair was silent too long and went to a bot
    REFUSE_FLOOD = 7,         // the connection kept sending past its rate
    REFUSE_SERVER_CLOSING = 8, // the server is shutting down
    REFUSE_ADDRESS_CONNECTS = 9, // this address opens connections too often
};

// The last record before the server closes a hall: a reason code, how long
// the hall should wait before it tries again (0: trying again will not
// help, as for a bad join), and a GBK text the hall prints as it is. A hall
// reads records of 4 bytes (the reason alone) too.
struct Tbl_Refuse
{
    int nReason;
    DWORD dwRetryMs;
    char szText[64]; // GBK, NUL-terminated
};

#pragma pack(pop)

static_assert(sizeof(Tbl_Join) == 36, "join record");
static_assert(sizeof(Tbl_Seat) == 8, "seat record");
static_assert(sizeof(Tbl_User) == 52, "user record");
static_assert(sizeof(Tbl_Leave) == 8, "leave record");
static_assert(sizeof(Tbl_Refuse) == 72, "refusal record");

// Accounts and the lobby (main id 2). Texts of these records are UTF-8,
// NUL-terminated; names the game shows stay GBK.
constexpr WORD MDM_ACCOUNT = 2;
constexpr WORD SUB_A_REGISTER = 1;  // hall -> server: Acc_Login, a new account
constexpr WORD SUB_A_LOGIN = 2;     // hall -> server: Acc_Login
constexpr WORD SUB_A_GUEST = 3;     // hall -> server: Acc_Guest
constexpr WORD SUB_A_RESUME = 4;    // hall -> server: Acc_Resume, a token of an earlier login
constexpr WORD SUB_A_WELCOME = 5;   // server -> hall: Acc_Welcome, who the hall is now
constexpr WORD SUB_A_REFUSE = 6;    // server -> hall: Acc_Refuse; the connection stays open
constexpr WORD SUB_L_SIT = 7;       // hall -> server: Lobby_Sit, a chosen table and chair
constexpr WORD SUB_L_LEAVE = 8;     // hall -> server: (no payload) stand up, back to the lobby
constexpr WORD SUB_L_WATCH = 9;     // hall -> server: Lobby_Watch, table list pushes on or off
constexpr WORD SUB_L_TABLES = 10;   // server -> hall: Lobby_Tables header + Lobby_Table entries
constexpr WORD SUB_L_TOP_ASK = 11;  // hall -> server: (no payload) the ranking
constexpr WORD SUB_L_TOP = 12;      // server -> hall: Lobby_Top header + Lobby_Rank_Entry entries
constexpr WORD SUB_L_RANK = 13;     // server -> hall: Lobby_Rank, the hall's own place
constexpr WORD SUB_L_QUICK = 14;    // hall -> server: (no payload) quick seat, as Tbl_Join
constexpr WORD SUB_L_LOOK = 15;     // hall -> server: Lobby_Look, watch a table's chair
constexpr WORD SUB_L_LOOKING = 16;  // server -> hall: Lobby_Looking, the watch begins
constexpr WORD SUB_L_REPLAYS_ASK = 17; // hall -> server: Lobby_Replays_Ask, the player's recent games
constexpr WORD SUB_L_REPLAYS = 18;     // server -> hall: Lobby_Replays header + Lobby_Replay entries
constexpr WORD SUB_L_REPLAY_GET = 19;  // hall -> server: Lobby_Replay_Get, one game's file
constexpr WORD SUB_L_REPLAY_DATA = 20; // server -> hall: Lobby_Replay_Data + its bytes, then the end

// Why an account record was refused (Acc_Refuse::nReason).
enum Account_Refusal : int {
    ACC_OK = 0,
    ACC_WRONG_PASSWORD = 1,
    ACC_UNKNOWN_NAME = 2,
    ACC_NAME_TAKEN = 3,
    ACC_BAD_NAME = 4,      // empty, too long for GBK, control or invisible characters
    ACC_BAD_PASSWORD = 5,  // shorter than 8 or longer than 127 bytes
    ACC_SLOWED = 6,        // too many wrong passwords from this address: wait
    ACC_TOKEN_UNKNOWN = 7, // expired or never given
    ACC_SEATED_ELSEWHERE = 8,
    ACC_NO_ACCOUNTS = 9,   // this server keeps no accounts (guests only)
    ACC_BUSY = 10,         // the server cannot take more logins now
    ACC_STORE_FAILED = 11, // the database failed
    ACC_ALREADY = 12,      // the connection is already somebody
    ACC_NO_SEAT = 13,      // the table or chair asked for is not free
    ACC_NOT_IDENTIFIED = 14,
    ACC_FULL = 15,          // every table is full
    ACC_NOBODY_THERE = 16,  // no one sits at the chair asked to watch
    ACC_NO_WATCHERS = 17,   // the table refuses watchers
    ACC_WATCHERS_FULL = 18, // the server takes no more watchers
    ACC_NO_REPLAY = 19,     // no such game of yours on this server (or you are a guest)
    ACC_REPLAY_GONE = 20,   // the game's file is gone, unreadable or not a replay
    ACC_REPLAY_TOO_BIG = 21,
    ACC_REPLAY_BUSY = 22, // one list or download of this connection is under way
};

constexpr std::size_t Acc_Name_Size = 64;
constexpr std::size_t Acc_Password_Size = 128;
constexpr WORD LOBBY_NO_CHAIR = 0xFFFF;

#pragma pack(push, 1)

struct Acc_Login
{
    char szName[Acc_Name_Size];         // UTF-8
    char szPassword[Acc_Password_Size]; // UTF-8, never logged
    DWORD dwFaceID;
};

struct Acc_Guest
{
    DWORD dwFaceID;
};

struct Acc_Resume
{
    BYTE cbToken[32];
    DWORD dwFaceID;
};

struct Acc_Welcome
{
    DWORD dwUserID;
    LONGLONG lGold;
    BYTE cbGuest;    // 1: a guest, gold not kept
    BYTE cbHeld;     // 1: a held chair is waiting (wTableID, wChairID)
    WORD wTableID;
    WORD wChairID;   // LOBBY_NO_CHAIR when nothing is held
    BYTE cbToken[32]; // resumes this player within the token's life; zero for guests
    char szNickName[32]; // GBK, as the game shows it
};

struct Acc_Refuse
{
    int nReason;     // Account_Refusal
    char szText[124]; // UTF-8, for the player
};

struct Lobby_Sit
{
    WORD wTableID;
    WORD wChairID;
};

// The chair a watcher follows (the same layout as a sit).
using Lobby_Look = Lobby_Sit;

struct Lobby_Looking {
    DWORD dwUserID; // the watcher's own id at that table
    WORD wTableID;
    WORD wChairID;
    DWORD dwDelayMs; // everything the chair hears reaches the watcher this much later
};

struct Lobby_Watch
{
    BYTE cbOn;
};

struct Lobby_Tables
{
    WORD wTotal; // tables on the server
    WORD wCount; // Lobby_Table entries that follow
};

struct Lobby_Chair
{
    DWORD dwUserID;  // 0: free
    LONGLONG lGold;
    BYTE cbKind;     // 0 free, 1 player, 2 bot, 3 held for a dropped player
    char szNickName[32]; // GBK
};

struct Lobby_Table
{
    WORD wTableID;
    WORD wWatchers;
    Lobby_Chair Chairs[TABLE_CHAIRS];
    BYTE cbNoWatchers; // 1: the table refuses watchers
};

struct Lobby_Top
{
    WORD wFirst; // rank of the first entry (1: the richest)
    WORD wCount; // Lobby_Rank_Entry entries that follow
    WORD wTotal; // entries of the whole list (at most 100)
};

struct Lobby_Rank_Entry
{
    DWORD dwUserID;
    LONGLONG lGold;
    char szNickName[32]; // GBK
};

struct Lobby_Rank
{
    DWORD dwRank;    // 0: not ranked (a guest)
    DWORD dwPlayers; // accounts ranked
    LONGLONG lGold;
};

struct Lobby_Replays_Ask {
    WORD wCount; // games wanted, at most Lobby_Replays_Max
};

struct Lobby_Replays {
    WORD wCount; // Lobby_Replay entries that follow
};

struct Lobby_Replay {
    DWORD dwReplayID;
    WORD wTableID;
    LONGLONG lStart; // Unix seconds
    DWORD dwLengthMs;
    BYTE cbKinds[TABLE_CHAIRS];     // per chair: 0 nobody, 1 player, 2 bot, 3 guest
    char szNames[TABLE_CHAIRS][32]; // GBK, who sat there (the player's own account first)
    BYTE cbChair;                   // the asker's chair
};

struct Lobby_Replay_Get {
    DWORD dwReplayID;
};

// A piece of a replay file: wSize bytes at dwOffset of dwTotal follow. The
// last record has wSize 0 and dwOffset == dwTotal: the file is complete.
struct Lobby_Replay_Data {
    DWORD dwReplayID;
    DWORD dwOffset;
    DWORD dwTotal;
    WORD wSize;
};

#pragma pack(pop)

static_assert(sizeof(Lobby_Replay) == 151, "replay list entry");
static_assert(sizeof(Lobby_Replay_Data) == 14, "replay data header");

static_assert(sizeof(Acc_Login) == 196, "login record");
static_assert(sizeof(Acc_Resume) == 36, "resume record");
static_assert(sizeof(Acc_Welcome) == 82, "welcome record");
static_assert(sizeof(Acc_Refuse) == 128, "account refusal record");
static_assert(sizeof(Lobby_Chair) == 45, "lobby chair");
static_assert(sizeof(Lobby_Table) == 185, "lobby table");
static_assert(sizeof(Lobby_Looking) == 12, "look-on record");
static_assert(sizeof(Lobby_Rank_Entry) == 44, "ranking entry");
static_assert(sizeof(Lobby_Rank) == 16, "own rank record");

// Tables per Lobby_Tables frame and ranking entries per Lobby_Top frame.
constexpr std::size_t Lobby_Tables_Per_Frame = (Frame_Max_Payload - sizeof(Lobby_Tables)) / sizeof(Lobby_Table);
constexpr std::size_t Lobby_Ranks_Per_Frame = 50;
// Games one list holds (one frame), the bytes of one data record, and the
// largest replay file the server hands out.
constexpr std::size_t Lobby_Replays_Max = 20;
constexpr std::size_t Lobby_Replay_Chunk = Frame_Max_Payload - sizeof(Lobby_Replay_Data);
constexpr std::uint32_t Lobby_Replay_Max_Bytes = 16u << 20;
static_assert(sizeof(Lobby_Replays) + Lobby_Replays_Max * sizeof(Lobby_Replay) <= Frame_Max_Payload,
              "a replay list fits one frame");

// Appends one frame to out. False (nothing appended) for a payload above
// Frame_Max_Payload or a size without data.
bool append_frame(std::vector<std::uint8_t>& out, WORD main, WORD sub, const void* data,
                  std::size_t size);

// A refusal record with its reason, retry delay and text (UTF-8 here, GBK
// on the wire, cut to fit).
Tbl_Refuse make_refuse(int reason, std::uint32_t retry_ms, const char* text_utf8);
// Reads a refusal of either size; false for any other size. The text is
// NUL-terminated (empty for the short record).
bool read_refuse(const void* data, std::size_t size, Tbl_Refuse& out);
// A refusal as a person reads it, UTF-8: "reason N: text (retry in S s)".
std::string describe_refuse(const Tbl_Refuse& refuse);

// Cuts frames out of a byte stream. feed() takes what arrived; next() gives
// one whole frame at a time. A bad length poisons the reader for good: the
// stream can no longer be trusted to be in step.
class Frame_Reader
{
public:
    enum class Result { frame, need_more, broken };

    struct Frame
    {
        WORD main = 0;
        WORD sub = 0;
        const std::uint8_t* data = nullptr; // null when size is 0
        WORD size = 0;
    };

    void feed(const void* bytes, std::size_t size);
    // The frame stays valid until the next feed() or next().
    Result next(Frame& frame);
    bool broken() const { return broken_; }
    std::size_t buffered() const { return pending_.size() - start_; }

private:
    std::vector<std::uint8_t> pending_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

// Copies a GBK text into a fixed field, cut on a character boundary and
// always NUL-terminated.
void copy_gbk_field(char* field, std::size_t field_size, const char* text);

} // namespace hall
