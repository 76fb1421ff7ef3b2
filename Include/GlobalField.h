// GlobalField: the records the game shares with the hall.
//
// Every record is laid out byte for byte as the hall writes it: little-endian,
// with the field offsets of a 32-bit desktop build (WORD on even offsets,
// DWORD and 64-bit fields on multiples of four), padding spelled out. The
// records are packed to byte alignment so that they can be laid over any
// position of a packet buffer; the offset checks below pin the layout.
// Text fields are single-byte GBK strings, NUL-terminated within their size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "KiveCheck.h"

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
#ifdef _WIN32
typedef unsigned long DWORD; // the desktop's own, also 32 bits
#else
typedef std::uint32_t DWORD;
#endif
typedef std::int64_t LONGLONG;
typedef char TCHAR;

#pragma pack(push, 1)

// The shared block named by the room token.
struct Hall_Share_Block
{
    WORD wBlockSize;          // 0
    BYTE cbUnread2[10];       // 2
    DWORD hHallWindow;        // 12
    WORD wHallTag;            // 16
    BYTE cbUnread18[2];       // 18
};

// The header of every IPC packet.
struct IPC_Header
{
    WORD wVersion;            // 0: always IPC_VERSION
    WORD wHallTag;            // 2
    WORD wPacketSize;         // 4: header + data (on the game's queue: data only)
    WORD wMainCmdID;          // 6
    WORD wSubCmdID;           // 8
};

// The head of every server message relayed in main id 1.
struct CMD_Command
{
    WORD wMainCmdID;          // 0
    WORD wSubCmdID;           // 2
};

// Frame message 101/100.
struct CMD_GF_Option
{
    BYTE cbGameStatus;        // 0
    BYTE cbAllowLookon;       // 1: not used
};

// Frame message 101/3.
struct CMD_GF_LookonControl
{
    DWORD dwUserID;           // 0
    BYTE cbAllowLookon;       // 4
    BYTE cbPadding[3];        // 5
};

// Frame message 101/300. Only 4 + wMessageLength bytes are present; the
// content array is as large as the largest packet could carry.
struct CMD_GF_Message
{
    WORD wMessageType;        // 0: bit 0x2000 = system text
    WORD wMessageLength;      // 2: text bytes including the NUL
    TCHAR szContent[4092];    // 4
};

// Room and own-seat data, main 2 / sub 1.
struct IPC_GF_ServerInfo
{
    DWORD dwUserID;           // 0
    WORD wTableID;            // 4
    WORD wChairID;            // 6
    WORD wUnused8[3];         // 8
    WORD wUnread14;           // 14
    WORD wChairCount;         // 16
    BYTE cbHideTable;         // 18
    BYTE cbUnread19;          // 19
    DWORD dwUnused20;         // 20
    BYTE cbUnread24;          // 24
    TCHAR szGameName[32];     // 25: not used
    TCHAR szRoomName[32];     // 57
    BYTE cbPadding[3];        // 89
};

// A user's score, found in tagUserInfoHead and IPC_UserScore.
struct User_Score_Block
{
    LONGLONG lScore;          // 0
    BYTE cbUnread8[16];       // 8
    LONGLONG lScore24;        // 24
    LONGLONG lScore32;        // 32
    BYTE cbUnread40[4];       // 40
    DWORD dwScore44[5];       // 44
    BYTE cbUnread64[32];      // 64
};

// The fixed head of a user record, main 3 / sub 1; extension items follow.
struct tagUserInfoHead
{
    BYTE cbHead0;             // 0
    BYTE cbPadding1;          // 1
    WORD wHead2;              // 2
    DWORD dwFaceID;           // 4
    DWORD dwUserID;           // 8
    DWORD dwHead12;           // 12 -> record 16
    DWORD dwHead16;           // 16 -> record 12
    DWORD dwHead20;           // 20
    BYTE cbHead24;            // 24
    BYTE cbPadding25[3];      // 25
    DWORD dwHead28;           // 28
    WORD wTableID;            // 32
    WORD wChairID;            // 34
    BYTE cbUserStatus;        // 36
    BYTE cbPadding37[3];      // 37
    User_Score_Block UserScore; // 40
    BYTE cbUnread136[4];      // 136
    BYTE cbHead140;           // 140
    BYTE cbPadding141[3];     // 141
    DWORD dwHead144;          // 144
    BYTE cbUnread148[12];     // 148
    DWORD dwHead160[15];      // 160
    BYTE cbUnread220[4];      // 220
};

// One extension item's describe; wDataSize data bytes follow it.
struct tagDataDescribe
{
    WORD wDataSize;           // 0
    WORD wDataKind;           // 2: 0 ends the sequence
};

// The record the channel keeps per user.
struct tagUserData
{
    BYTE cbHead0;             // 0
    BYTE cbPadding1;          // 1
    WORD wHead2;              // 2
    DWORD dwFaceID;           // 4
    DWORD dwUserID;           // 8
    DWORD dwHead16;           // 12 <- head 16
    DWORD dwHead12;           // 16 <- head 12
    DWORD dwHead20;           // 20
    BYTE cbHead24;            // 24
    BYTE cbPadding25[3];      // 25
    DWORD dwHead28;           // 28
    TCHAR szName[32];         // 32
    TCHAR szNickName[32];     // 64
    TCHAR szGroupName[32];    // 96
    TCHAR szUnderWrite[64];   // 128
    LONGLONG lScore32;        // 192 <- score 32
    LONGLONG lScore24;        // 200 <- score 24
    LONGLONG lScore;          // 208 <- score 0
    BYTE cbZero216[8];        // 216
    DWORD dwScore44[5];       // 224 <- score 44..63
    BYTE cbZero244[20];       // 244
    WORD wTableID;            // 264
    WORD wChairID;            // 266
    BYTE cbUserStatus;        // 268
    BYTE cbPadding269;        // 269
    BYTE cbHead140;           // 270
    BYTE cbPadding271;        // 271
    DWORD dwHead144;          // 272
    BYTE cbCompanion;         // 276
    BYTE cbPadding277[3];     // 277
    DWORD dwHead160[15];      // 280
    BYTE cbZero340[20];       // 340
};

// Main 3 / sub 2.
struct IPC_UserStatus
{
    DWORD dwUserID;           // 0
    WORD wUnused4;            // 4
    BYTE cbUserStatus;        // 6
    BYTE cbPadding7;          // 7
};

// Main 3 / sub 3.
struct IPC_UserScore
{
    DWORD dwScore28;          // 0 -> record 28
    DWORD dwUserID;           // 4
    User_Score_Block UserScore; // 8
};

// Main 3 / sub 6.
struct IPC_UpdateFace
{
    DWORD dwFaceID;           // 0
};

#pragma pack(pop)

// Packet limits and ids.
constexpr WORD IPC_VERSION = 5;
constexpr std::size_t IPC_HEADER_SIZE = sizeof(IPC_Header);
constexpr std::size_t IPC_PACKET_DATA = 4096;
constexpr std::size_t IPC_PACKET_SIZE = IPC_HEADER_SIZE + IPC_PACKET_DATA;
constexpr std::size_t SOCKET_PACKET_DATA = 4096 - 96;
constexpr DWORD IPC_COPY_DATA_KIND = 1;

constexpr WORD IPC_MAIN_CONTROL = 0;
constexpr WORD IPC_SUB_START = 1;
constexpr WORD IPC_SUB_START_ACK = 2;
constexpr WORD IPC_SUB_CLOSE = 3;
constexpr WORD IPC_MAIN_SOCKET = 1;
constexpr WORD IPC_SUB_SOCKET_SEND = 1;
constexpr WORD IPC_SUB_SOCKET_RECV = 2;
constexpr WORD IPC_MAIN_CONFIG = 2;
constexpr WORD IPC_SUB_SERVER_INFO = 1;
constexpr WORD IPC_MAIN_USER = 3;
constexpr WORD IPC_SUB_USER_COME = 1;
constexpr WORD IPC_SUB_USER_STATUS = 2;
constexpr WORD IPC_SUB_USER_SCORE = 3;
constexpr WORD IPC_SUB_GAME_START = 4;
constexpr WORD IPC_SUB_GAME_FINISH = 5;
constexpr WORD IPC_SUB_UPDATE_FACE = 6;
constexpr WORD IPC_SUB_USER_IGNORED = 7;
constexpr WORD IPC_MAIN_HALL_CONTROL = 4;
constexpr WORD IPC_SUB_ALLOW_LOOKON = 1;
constexpr WORD IPC_SUB_KILL_GAME = 2;

constexpr WORD MDM_GF_FRAME = 101;
constexpr WORD SUB_GF_INFO = 1;
constexpr WORD SUB_GF_LOOKON_CONTROL = 3;
constexpr WORD SUB_GF_OPTION = 100;
constexpr WORD SUB_GF_SCENE = 101;
constexpr WORD SUB_GF_USER_CHAT = 200;
constexpr WORD SUB_GF_MESSAGE = 300;
constexpr WORD MDM_GF_GAME = 100;

constexpr WORD SMT_SYSTEM_TEXT = 0x2000;

// Extension item kinds of a user record.
constexpr WORD DTP_NULL = 0;
constexpr WORD DTP_USER_ACCOUNTS = 3;
constexpr WORD DTP_UNDER_WRITE = 9;
constexpr WORD DTP_NICK_NAME = 11;
constexpr WORD DTP_USER_GROUP_NAME = 301;
constexpr WORD DTP_USER_COMPANION = 304;

// User status values.
constexpr BYTE US_LEFT_BELOW = 2; // below this the user has left
constexpr BYTE US_SIT = 2;
constexpr BYTE US_LOOKON = 4;
constexpr BYTE US_PLAY = 5;

constexpr WORD INVALID_TABLE = 0xFFFF;
constexpr WORD INVALID_CHAIR = 0xFFFF;

// Reads the extension items that follow a record head. Each call yields the
// next item's describe and the address of its data; a describe of {0, 0}
// ends the sequence, whether by a kind-0 item, by the end of the data or by
// an item that would run past it.
class CRecvPacketHelper
{
public:
    CRecvPacketHelper(const void* pBuffer, WORD wDataSize)
        : m_wDataPos(0), m_wDataSize(pBuffer ? wDataSize : 0),
          m_pBuffer(static_cast<const BYTE*>(pBuffer))
    {
    }
    virtual ~CRecvPacketHelper() = default;

    const void* get_data(tagDataDescribe& DataDescribe)
    {
        DataDescribe.wDataSize = 0;
        DataDescribe.wDataKind = 0;
        if (m_wDataPos >= m_wDataSize) {
            kive::check(m_wDataPos == m_wDataSize, "m_wDataPos==m_wDataSize", Source);
            return nullptr;
        }
        if (!kive::check(m_wDataPos + sizeof(tagDataDescribe) <= m_wDataSize,
                         "(m_wDataPos+sizeof(tagDataDescribe))<=m_wDataSize", Source))
            return nullptr;
        std::memcpy(&DataDescribe, m_pBuffer + m_wDataPos, sizeof(tagDataDescribe));
        if (!kive::check(m_wDataPos + sizeof(tagDataDescribe) + DataDescribe.wDataSize <= m_wDataSize,
                         "(m_wDataPos+sizeof(tagDataDescribe)+DataDescribe.wDataSize)<=m_wDataSize",
                         Source)) {
            DataDescribe.wDataSize = 0;
            DataDescribe.wDataKind = 0;
            return nullptr;
        }
        const BYTE* data = DataDescribe.wDataSize > 0 ? m_pBuffer + m_wDataPos + sizeof(tagDataDescribe)
                                                      : nullptr;
        m_wDataPos = static_cast<WORD>(m_wDataPos + sizeof(tagDataDescribe) + DataDescribe.wDataSize);
        return data;
    }

    WORD data_pos() const { return m_wDataPos; }
    WORD data_size() const { return m_wDataSize; }

private:
    static constexpr const char* Source = "Include/GlobalField";

    WORD m_wDataPos;
    WORD m_wDataSize;
    const BYTE* m_pBuffer;
};

// The layout the hall writes, checked field by field.
static_assert(sizeof(Hall_Share_Block) == 20, "Hall_Share_Block");
static_assert(offsetof(Hall_Share_Block, hHallWindow) == 12, "Hall_Share_Block");
static_assert(offsetof(Hall_Share_Block, wHallTag) == 16, "Hall_Share_Block");

static_assert(sizeof(IPC_Header) == 10, "IPC_Header");
static_assert(offsetof(IPC_Header, wPacketSize) == 4, "IPC_Header");
static_assert(offsetof(IPC_Header, wMainCmdID) == 6, "IPC_Header");
static_assert(offsetof(IPC_Header, wSubCmdID) == 8, "IPC_Header");

static_assert(sizeof(CMD_Command) == 4, "CMD_Command");
static_assert(sizeof(CMD_GF_Option) == 2, "CMD_GF_Option");
static_assert(sizeof(CMD_GF_LookonControl) == 8, "CMD_GF_LookonControl");
static_assert(offsetof(CMD_GF_LookonControl, cbAllowLookon) == 4, "CMD_GF_LookonControl");
static_assert(offsetof(CMD_GF_Message, szContent) == 4, "CMD_GF_Message");
static_assert(sizeof(CMD_GF_Message) - sizeof(CMD_GF_Message::szContent) == 4, "CMD_GF_Message");

static_assert(sizeof(IPC_GF_ServerInfo) == 92, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, wTableID) == 4, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, wChairID) == 6, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, wChairCount) == 16, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, cbHideTable) == 18, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, szGameName) == 25, "IPC_GF_ServerInfo");
static_assert(offsetof(IPC_GF_ServerInfo, szRoomName) == 57, "IPC_GF_ServerInfo");

static_assert(sizeof(User_Score_Block) == 96, "User_Score_Block");
static_assert(offsetof(User_Score_Block, lScore24) == 24, "User_Score_Block");
static_assert(offsetof(User_Score_Block, lScore32) == 32, "User_Score_Block");
static_assert(offsetof(User_Score_Block, dwScore44) == 44, "User_Score_Block");
static_assert(offsetof(User_Score_Block, cbUnread64) == 64, "User_Score_Block");

static_assert(sizeof(tagUserInfoHead) == 224, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, dwFaceID) == 4, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, dwUserID) == 8, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, cbHead24) == 24, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, dwHead28) == 28, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, wTableID) == 32, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, wChairID) == 34, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, cbUserStatus) == 36, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, UserScore) == 40, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, cbHead140) == 140, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, dwHead144) == 144, "tagUserInfoHead");
static_assert(offsetof(tagUserInfoHead, dwHead160) == 160, "tagUserInfoHead");

static_assert(sizeof(tagDataDescribe) == 4, "tagDataDescribe");

static_assert(sizeof(tagUserData) == 360, "tagUserData");
static_assert(offsetof(tagUserData, dwFaceID) == 4, "tagUserData");
static_assert(offsetof(tagUserData, dwUserID) == 8, "tagUserData");
static_assert(offsetof(tagUserData, dwHead16) == 12, "tagUserData");
static_assert(offsetof(tagUserData, dwHead12) == 16, "tagUserData");
static_assert(offsetof(tagUserData, dwHead28) == 28, "tagUserData");
static_assert(offsetof(tagUserData, szName) == 32, "tagUserData");
static_assert(offsetof(tagUserData, szNickName) == 64, "tagUserData");
static_assert(offsetof(tagUserData, szGroupName) == 96, "tagUserData");
static_assert(offsetof(tagUserData, szUnderWrite) == 128, "tagUserData");
static_assert(offsetof(tagUserData, lScore32) == 192, "tagUserData");
static_assert(offsetof(tagUserData, lScore24) == 200, "tagUserData");
static_assert(offsetof(tagUserData, lScore) == 208, "tagUserData");
static_assert(offsetof(tagUserData, dwScore44) == 224, "tagUserData");
static_assert(offsetof(tagUserData, wTableID) == 264, "tagUserData");
static_assert(offsetof(tagUserData, wChairID) == 266, "tagUserData");
static_assert(offsetof(tagUserData, cbUserStatus) == 268, "tagUserData");
static_assert(offsetof(tagUserData, cbHead140) == 270, "tagUserData");
static_assert(offsetof(tagUserData, dwHead144) == 272, "tagUserData");
static_assert(offsetof(tagUserData, cbCompanion) == 276, "tagUserData");
static_assert(offsetof(tagUserData, dwHead160) == 280, "tagUserData");
static_assert(offsetof(tagUserData, cbZero340) == 340, "tagUserData");

static_assert(sizeof(IPC_UserStatus) == 8, "IPC_UserStatus");
static_assert(offsetof(IPC_UserStatus, cbUserStatus) == 6, "IPC_UserStatus");
static_assert(sizeof(IPC_UserScore) == 104, "IPC_UserScore");
static_assert(offsetof(IPC_UserScore, dwUserID) == 4, "IPC_UserScore");
static_assert(offsetof(IPC_UserScore, UserScore) == 8, "IPC_UserScore");
static_assert(sizeof(IPC_UpdateFace) == 4, "IPC_UpdateFace");
