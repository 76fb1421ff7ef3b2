// A stand-in hall for the channel's tests: it owns the shared block and a
// message window, records every packet the game sends and builds the hall's
// packets byte by byte. Used in the test process and by the peer program.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "GlobalField.h"
#include "Platform/KiveMessageWindow.h"
#include "Platform/KiveSharedMemory.h"

namespace hall_test {

using Bytes = std::vector<unsigned char>;
namespace kp = kive::platform;

// Plays the hall's side of the protocol: it publishes a shared block that names its window, logs
// the packets arriving there and sends packets back. The static builders produce only the data
// part; send puts the 10-byte header in front and hands the result to send_raw, which changes
// nothing. The hall learns the game's window from the first packet it receives, so unless set_game
// was called, the game has to speak first. Structures are appended as their raw memory, so their
// layout is the wire layout.
template <typename T>
void append(Bytes& to, const T& value)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
    to.insert(to.end(), bytes, bytes + sizeof(T));
}

inline void append(Bytes& to, const void* data, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    to.insert(to.end(), bytes, bytes + size);
}

// Holds the message as it arrived, header included, so tests can compare exact bytes as well as
// decoded fields.
struct Packet
{
    kp::Window_Handle sender = 0;
    std::uint32_t dwData = 0;
    Bytes bytes;

    IPC_Header head() const
    {
        // Starts as zeros and copies no more than is there, so a packet shorter than the header
        // reads as 0 in its missing fields.
        IPC_Header h{};
        std::memcpy(&h, bytes.data(), bytes.size() < sizeof h ? bytes.size() : sizeof h);
        return h;
    }
    // A packet of exactly 10 bytes, the header alone, gives empty data.
    Bytes data() const { return bytes.size() > 10 ? Bytes(bytes.begin() + 10, bytes.end()) : Bytes(); }
    std::string ids() const
    {
        IPC_Header h = head();
        return std::to_string(h.wMainCmdID) + "/" + std::to_string(h.wSubCmdID);
    }
};

// Owns its window and block for its whole life. Call ok() after construction, as a failed
// constructor reports nothing else.
class Fake_Hall
{
public:
    // The real and the declared block size are separate, so a test can make a block that is too
    // short or one that merely says so.
    explicit Fake_Hall(const std::string& token, WORD tag = 0x1234, std::size_t block_size = 20,
                       WORD declared_size = 20)
        : token_(token)
    {
        // The window comes first because its handle is written into the block.
        window_ = kp::create_message_window(&Fake_Hall::procedure, this);
        if (!window_ || !block_.create(token.c_str(), block_size))
            return;
        Hall_Share_Block block{};
        block.wBlockSize = declared_size;
        block.hHallWindow = window_;
        block.wHallTag = tag;
        // Copies only what fits: a 10-byte block gets the first 10 bytes of the structure and
        // nothing is written past its end.
        std::memcpy(block_.data(), &block, block_size < sizeof block ? block_size : sizeof block);
        ok_ = true;
    }
    ~Fake_Hall()
    {
        if (window_)
            kp::destroy_message_window(window_);
    }
    // The window procedure holds this object's address and the destructor destroys the window; a
    // copy would destroy the same window again.
    Fake_Hall(const Fake_Hall&) = delete;
    Fake_Hall& operator=(const Fake_Hall&) = delete;

    bool ok() const { return ok_; }
    kp::Window_Handle window() const { return window_; }
    kp::Window_Handle game() const { return game_; }
    void set_game(kp::Window_Handle game) { game_ = game; }
    const std::string& token() const { return token_; }

    // Takes the hall's window down, the way a hall that quits does.
    void close_window()
    {
        if (window_)
            kp::destroy_message_window(window_);
        // Reset so that the destructor does not destroy the window a second time.
        window_ = 0;
    }

    bool send(WORD main, WORD sub, const Bytes& data = Bytes(), WORD version = IPC_VERSION)
    {
        Bytes packet;
        // The size counts the header: 4 data bytes give 14. The tag 0x77 is unrelated to the one
        // in the block.
        IPC_Header head{version, 0x77, static_cast<WORD>(10 + data.size()), main, sub};
        append(packet, head);
        packet.insert(packet.end(), data.begin(), data.end());
        return send_raw(1, packet);
    }

    bool send_raw(std::uint32_t dwData, const Bytes& bytes)
    {
        // Sends the bytes unchecked, which lets tests pass on broken packets. The target is 0
        // until the game is known.
        return kp::send_copy_data(game_, window_, dwData, bytes.data(),
                                  static_cast<std::uint32_t>(bytes.size()));
    }

    std::vector<Packet> received;

    // Room data (main 2 / sub 1).
    static Bytes server_info(DWORD user, WORD table, WORD chair, WORD chair_count, BYTE hide_table,
                             const char* room)
    {
        IPC_GF_ServerInfo info;
        // Fields not set below go out as zeros, so equal arguments give equal bytes.
        std::memset(&info, 0, sizeof info);
        info.dwUserID = user;
        info.wTableID = table;
        info.wChairID = chair;
        info.wChairCount = chair_count;
        info.cbHideTable = hide_table;
        // Fills the name to its last byte with no closing zero, to make the receiver end it.
        std::memset(info.szGameName, 'G', sizeof info.szGameName);
        std::size_t length = std::strlen(room);
        // A longer name is cut to the field and then has no closing zero either; a shorter one is
        // ended by the zeros from above.
        std::memcpy(info.szRoomName, room, length < sizeof info.szRoomName ? length : sizeof info.szRoomName);
        Bytes out;
        append(out, info);
        return out;
    }

    // A user record head (main 3 / sub 1) without extension items.
    static tagUserInfoHead user_head(DWORD user, WORD table, WORD chair, BYTE status)
    {
        tagUserInfoHead head;
        std::memset(&head, 0, sizeof head);
        head.dwUserID = user;
        head.wTableID = table;
        head.wChairID = chair;
        head.cbUserStatus = status;
        return head;
    }

    static void add_item(Bytes& to, WORD kind, const void* data, std::size_t size)
    {
        // The size covers the data only, not this describing head, and comes before the kind.
        tagDataDescribe item{static_cast<WORD>(size), kind};
        append(to, item);
        append(to, data, size);
    }

    static Bytes user_record(DWORD user, WORD table, WORD chair, BYTE status, const char* nick = nullptr)
    {
        Bytes out;
        append(out, user_head(user, table, chair, status));
        // The closing zero is part of the item, so "me" is sent as 3 bytes. Without a nickname the
        // record is the head alone.
        if (nick)
            add_item(out, DTP_NICK_NAME, nick, std::strlen(nick) + 1);
        return out;
    }

    static Bytes user_status(DWORD user, BYTE status)
    {
        IPC_UserStatus record{user, 0, status, 0};
        Bytes out;
        append(out, record);
        return out;
    }

    // A server message relayed to the game (main 1 / sub 2 data).
    static Bytes relayed(WORD main, WORD sub, const Bytes& payload = Bytes())
    {
        Bytes out;
        CMD_Command command{main, sub};
        append(out, command);
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

private:
    static std::intptr_t procedure(kp::Window_Handle, std::uint32_t msg, std::uintptr_t wparam,
                                   std::intptr_t lparam, void* user_data)
    {
        Fake_Hall* hall = static_cast<Fake_Hall*>(user_data);
        if (msg != kp::Msg_Copy_Data)
            return 0;
        const kp::Copy_Data* data = reinterpret_cast<const kp::Copy_Data*>(lparam);
        Packet packet;
        packet.sender = static_cast<kp::Window_Handle>(wparam);
        packet.dwData = data->dwData;
        const unsigned char* bytes = static_cast<const unsigned char*>(data->lpData);
        // The bytes are copied out, so the packet does not depend on the message's buffer after
        // this call.
        packet.bytes.assign(bytes, bytes + data->cbData);
        // Only an unknown game is filled in. A later packet with sender 0, sent after the game's
        // window is gone, does not replace the known handle.
        if (!hall->game_)
            hall->game_ = packet.sender;
        hall->received.push_back(std::move(packet));
        return 0;
    }

    std::string token_;
    kp::Window_Handle window_ = 0;
    kp::Window_Handle game_ = 0;
    kp::Shared_Memory block_;
    bool ok_ = false;
};

} // namespace hall_test
