// Hall_Records: the hall's records for the game, built byte for byte: the room
// data (2/1), a user joining the table (3/1, a head and its tagged extension
// items), a user's status (3/2) and a system text (the frame message 101/300
// with the 0x2000 bit).
#include "wire/Hall_Records.h"

#include "wire/Hall_Wire.h"

#include <cstring>

namespace hall {

namespace {

// Turns game data into packed payloads, returned as byte vectors the caller owns. Fixed-size
// records are filled in as zeroed structs and copied out whole, so a field that no builder sets
// goes out as zero. The user packet starts that way and then grows by tagged text items, while the
// system text is laid out by hand because its length varies. No frame header is added here, and
// nothing is kept between calls.
template <class T>
std::vector<std::uint8_t> bytes_of(const T& rec)
{
    std::vector<std::uint8_t> out(sizeof rec);
    std::memcpy(out.data(), &rec, sizeof rec);
    return out;
}

// Adds a descriptor and then the text with its NUL; an empty text adds neither. "abc" gives a
// descriptor with length 4, followed by 4 bytes.
void append_item(std::vector<std::uint8_t>& out, WORD kind, const std::string& text, std::size_t field)
{
    if (text.empty())
        return;
    char buffer[64];
    // The smaller of the two sizes keeps the copy inside buffer even if a field is wider than 64
    // bytes.
    copy_gbk_field(buffer, field < sizeof buffer ? field : sizeof buffer, text.c_str());
    // Measured after the cut, so the descriptor's length matches the bytes that follow it.
    const std::size_t len = std::strlen(buffer) + 1;
    tagDataDescribe d{static_cast<WORD>(len), kind};
    const auto* p = reinterpret_cast<const std::uint8_t*>(&d);
    out.insert(out.end(), p, p + sizeof d);
    out.insert(out.end(), buffer, buffer + len);
}

} // namespace

std::vector<std::uint8_t> build_server_info(DWORD user_id, WORD table, WORD chair, WORD chair_count,
                                            bool hide_table, const std::string& game_gbk,
                                            const std::string& room_gbk)
{
    IPC_GF_ServerInfo info{};
    info.dwUserID = user_id;
    info.wTableID = table;
    info.wChairID = chair;
    info.wChairCount = chair_count;
    info.cbHideTable = hide_table ? 1 : 0;
    copy_gbk_field(info.szGameName, sizeof info.szGameName, game_gbk.c_str());
    copy_gbk_field(info.szRoomName, sizeof info.szRoomName, room_gbk.c_str());
    return bytes_of(info);
}

std::vector<std::uint8_t> build_user_packet(const User_Entry& user)
{
    tagUserInfoHead head{};
    head.dwFaceID = user.face_id;
    head.dwUserID = user.user_id;
    head.wTableID = user.table;
    head.wChairID = user.chair;
    head.cbUserStatus = user.status;
    head.UserScore.lScore = user.score;
    std::vector<std::uint8_t> out = bytes_of(head);
    append_item(out, DTP_USER_ACCOUNTS, user.name_gbk, sizeof(tagUserData::szName));
    append_item(out, DTP_NICK_NAME, user.nick_gbk, sizeof(tagUserData::szNickName));
    return out;
}

std::vector<std::uint8_t> build_user_status(DWORD user_id, BYTE status)
{
    IPC_UserStatus rec{};
    rec.dwUserID = user_id;
    rec.cbUserStatus = status;
    return bytes_of(rec);
}

std::vector<std::uint8_t> build_system_text(const std::string& text_gbk)
{
    std::vector<std::uint8_t> bytes(4);
    const std::string text = text_gbk.substr(0, 1000);
    // Counts the NUL: a text of 1500 bytes is cut to 1000, gives length 1001 and makes a record of
    // 1005 bytes.
    const WORD length = static_cast<WORD>(text.size() + 1);
    const WORD type = SMT_SYSTEM_TEXT;
    std::memcpy(bytes.data(), &type, 2);
    std::memcpy(bytes.data() + 2, &length, 2);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace hall
