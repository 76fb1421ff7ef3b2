// Hall_Wire: the framing between a hall and the game server.
//
// A TCP stream carries frames: a little-endian u16 length, then that many
// bytes, which are a CMD_Command (main, sub) and the message's payload. A
// length below 4 or above 4 + 4000 is a broken stream: the peer is dropped.
// Main ids 100 and 101 are the game's own messages and travel unchanged;
// main id 1 is the table's seating traffic between hall and server.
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
