// Hall_Records: the hall's records for the game, built byte for byte: the
// room data (2/1), a user joining the table (3/1, a head and its tagged
// extension items), a user's status (3/2) and a system text (the frame
// message 101/300 with the 0x2000 bit). Texts go in as GBK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GlobalField.h"

namespace hall {

std::vector<std::uint8_t> build_server_info(DWORD user_id, WORD table, WORD chair, WORD chair_count,
                                            bool hide_table, const std::string& game_gbk,
                                            const std::string& room_gbk);

struct User_Entry
{
    DWORD user_id = 0;
    WORD table = 0;
    WORD chair = 0;
    BYTE status = US_SIT;
    LONGLONG score = 0;
    DWORD face_id = 0;
    std::string nick_gbk;
    std::string name_gbk; // account name
};

std::vector<std::uint8_t> build_user_packet(const User_Entry& user);
std::vector<std::uint8_t> build_user_status(DWORD user_id, BYTE status);
// Type, length (with the NUL), the text (cut at 1000 bytes), the NUL.
std::vector<std::uint8_t> build_system_text(const std::string& text_gbk);

} // namespace hall
