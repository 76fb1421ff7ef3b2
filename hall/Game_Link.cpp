/*
 * Ties the hall to a game that runs behind another window. The hall publishes its own window
 * handle in a shared block named by a token, and the two sides then exchange copy-data packets.
 * Incoming packets are tested, logged and turned into handler calls; outgoing ones get a header,
 * are logged and go to the game's window. That window is unknown until the game's start packet
 * arrives, so sending fails before then and again after the game's close packet.
 */
#include "Game_Link.h"

#include <cstring>

namespace hall {

Game_Link::Game_Link(Game_Link_Handler& handler, Packet_Log& log) : handler_(handler), log_(log) {}

Game_Link::~Game_Link() { close(); }

bool Game_Link::open(const std::string& token, WORD hall_tag)
{
    // Runs before the token is tested, so a refused token also ends the earlier link.
    close();
    if (!kive::platform::valid_shared_token(token.c_str()))
        return false;
    window_ = kive::platform::create_message_window(&Game_Link::procedure, this);
    if (window_ == 0)
        return false;
    if (!block_.create(token.c_str(), sizeof(Hall_Share_Block))) {
        kive::platform::destroy_message_window(window_);
        window_ = 0;
        return false;
    }
    // The window has to exist by now, since its handle is what the game reads from the block.
    Hall_Share_Block block{};
    block.wBlockSize = sizeof(Hall_Share_Block);
    block.hHallWindow = window_;
    block.wHallTag = hall_tag;
    std::memcpy(block_.data(), &block, sizeof block);
    token_ = token;
    tag_ = hall_tag;
    return true;
}

void Game_Link::close()
{
    if (window_ != 0)
        kive::platform::destroy_message_window(window_);
    // The zeroed handle lets close run again, from open or the destructor, without destroying a
    // window twice.
    window_ = 0;
    game_window_ = 0;
    block_.close();
}

std::intptr_t Game_Link::procedure(Window_Handle, std::uint32_t msg, std::uintptr_t wparam,
                                   std::intptr_t lparam, void* user_data)
{
    auto* link = static_cast<Game_Link*>(user_data);
    if (link && msg == kive::platform::Msg_Copy_Data && lparam)
        link->receive(static_cast<Window_Handle>(wparam),
                      *reinterpret_cast<const kive::platform::Copy_Data*>(lparam));
    return 0;
}

void Game_Link::receive(Window_Handle sender, const kive::platform::Copy_Data& copy)
{
    // The same tests the game applies to the hall's packets.
    if (copy.dwData != IPC_COPY_DATA_KIND || copy.cbData < IPC_HEADER_SIZE || copy.cbData > IPC_PACKET_SIZE ||
        !copy.lpData) {
        ++refused_;
        log_.note("refused copy-data kind=%u size=%u", copy.dwData, copy.cbData);
        return;
    }
    IPC_Header head;
    std::memcpy(&head, copy.lpData, sizeof head);
    if (head.wVersion != IPC_VERSION || head.wPacketSize != copy.cbData) {
        ++refused_;
        log_.note("refused packet version=%u size=%u cbData=%u", head.wVersion, head.wPacketSize, copy.cbData);
        return;
    }
    // Before a start packet game_window_ is 0 and any sender gets through; afterwards only the
    // window that sent it does.
    if (game_window_ != 0 && sender != game_window_) {
        ++refused_;
        log_.note("refused packet from window %08x", sender);
        return;
    }
    const auto* data = static_cast<const std::uint8_t*>(copy.lpData) + IPC_HEADER_SIZE;
    const WORD size = static_cast<WORD>(copy.cbData - IPC_HEADER_SIZE);
    log_.ipc(Hop::game_to_hall, head.wMainCmdID, head.wSubCmdID, data, size);

    if (head.wMainCmdID == IPC_MAIN_CONTROL) {
        if (head.wSubCmdID == IPC_SUB_START) {
            // Set before the handler is called, so that game_hello can already send packets.
            game_window_ = sender;
            handler_.game_hello();
        } else if (head.wSubCmdID == IPC_SUB_CLOSE) {
            // The handler hears of it while the window is still known; once it is zeroed,
            // send_packet returns false.
            handler_.game_closed();
            game_window_ = 0;
        }
        return;
    }
    if (head.wMainCmdID == IPC_MAIN_SOCKET && head.wSubCmdID == IPC_SUB_SOCKET_SEND) {
        if (size < sizeof(CMD_Command)) {
            ++refused_;
            log_.note("refused relay of %u bytes", size);
            return;
        }
        CMD_Command cmd;
        std::memcpy(&cmd, data, sizeof cmd);
        // A body of exactly 4 bytes is a bare command and gives null and 0; one of 10 bytes gives
        // data + 4 and 6.
        handler_.game_message(cmd.wMainCmdID, cmd.wSubCmdID, size > 4 ? data + 4 : nullptr,
                              static_cast<WORD>(size - 4));
        return;
    }
    ++refused_;
}

bool Game_Link::send_packet(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (game_window_ == 0 || size > IPC_PACKET_DATA || (size > 0 && !data))
        return false;
    std::uint8_t packet[IPC_PACKET_SIZE];
    IPC_Header head{IPC_VERSION, tag_, static_cast<WORD>(IPC_HEADER_SIZE + size), main, sub};
    std::memcpy(packet, &head, sizeof head);
    if (size > 0)
        std::memcpy(packet + IPC_HEADER_SIZE, data, size);
    log_.ipc(Hop::hall_to_game, main, sub, data, size);
    return kive::platform::send_copy_data(game_window_, window_, IPC_COPY_DATA_KIND, packet,
                                          static_cast<std::uint32_t>(IPC_HEADER_SIZE + size));
}

bool Game_Link::send_server_message(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (size > SOCKET_PACKET_DATA || (size > 0 && !data))
        return false;
    std::uint8_t body[sizeof(CMD_Command) + SOCKET_PACKET_DATA];
    CMD_Command cmd{main, sub};
    std::memcpy(body, &cmd, sizeof cmd);
    if (size > 0)
        std::memcpy(body + sizeof cmd, data, size);
    // The command becomes the first 4 bytes of the packet's data, so a 10-byte message travels as
    // 14, and send_packet tests that sum against its own limit.
    return send_packet(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, body, sizeof cmd + size);
}

} // namespace hall
