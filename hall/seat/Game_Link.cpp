// Game_Link: the hall's side of the link to one game process.
#include "seat/Game_Link.h"

#include "wire/Hall_Records.h"
#include "wire/Hall_Text.h"

#include <cstdio>
#include <cstring>

namespace hall {

Game_Link::Game_Link(Game_Link_Handler& handler, Packet_Log& log) : handler_(handler), log_(log) {}

Game_Link::~Game_Link() { close(); }

// Reopening drops the old link first. The window is made before the block because the block
// carries its handle. token_ and tag_ change only once everything has succeeded.
bool Game_Link::open(const std::string& token, WORD hall_tag)
{
    close();
    if (!kive::platform::valid_shared_token(token.c_str()))
        return false;
    window_ = kive::platform::create_message_window(&Game_Link::procedure, this);
    if (window_ == 0)
        return false;
    if (!block_.create(token.c_str(), sizeof(Hall_Share_Block))) {
        // Undoes the first step, so is_open() stays false after a failed open.
        kive::platform::destroy_message_window(window_);
        window_ = 0;
        return false;
    }
    Hall_Share_Block block{};
    block.wBlockSize = sizeof(Hall_Share_Block);
    block.hHallWindow = window_;
    block.wHallTag = hall_tag;
    std::memcpy(block_.data(), &block, sizeof block);
    token_ = token;
    tag_ = hall_tag;
    return true;
}

// Packets still waiting are discarded, not sent. Zeroing the handles makes a second call harmless
// and makes send_packet refuse until a game says hello again. token() keeps its last value.
void Game_Link::close()
{
    queue_.clear();
    if (window_ != 0)
        kive::platform::destroy_message_window(window_);
    window_ = 0;
    game_window_ = 0;
    block_.close();
}

// user_data is the link that open() passed when it made the window. For copy-data, wparam is the
// sending window and lparam points to the Copy_Data; other messages are ignored.
std::intptr_t Game_Link::procedure(Window_Handle, std::uint32_t msg, std::uintptr_t wparam,
                                   std::intptr_t lparam, void* user_data)
{
    auto* link = static_cast<Game_Link*>(user_data);
    if (link && msg == kive::platform::Msg_Copy_Data && lparam)
        link->receive(static_cast<Window_Handle>(wparam),
                      *reinterpret_cast<const kive::platform::Copy_Data*>(lparam));
    return 0;
}

// Checks a packet from the outside in: copy-data frame, header, sender, then command. Each test
// makes the next read possible, so their order matters.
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
    // The size in the header must equal the size that arrived. The lower bound tested above keeps
    // the subtraction of the header size below from wrapping.
    if (head.wVersion != IPC_VERSION || head.wPacketSize != copy.cbData) {
        ++refused_;
        log_.note("refused packet version=%u size=%u cbData=%u", head.wVersion, head.wPacketSize, copy.cbData);
        return;
    }
    // Once a game window has said hello, only that window is heard until it closes its channel.
    // Before that any sender gets through, since the hello itself has to.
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
            if (sender != game_window_)
                queue_.clear(); // a new game window starts afresh
            // Set before the handler is called, so that game_hello() can already send packets to
            // the game.
            game_window_ = sender;
            handler_.game_hello();
        } else if (head.wSubCmdID == IPC_SUB_CLOSE) {
            // The handler runs while the window is still known and may send a last packet.
            // Whatever is still queued afterwards is thrown away.
            handler_.game_closed();
            game_window_ = 0;
            queue_.clear();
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
        // The payload follows the 4-byte command head: a relay of 12 bytes gives 8 bytes at data +
        // 4, and one of exactly 4 gives null and size 0. The pointer leads into the sender's
        // copy-data, so a handler that needs the bytes later must copy them.
        handler_.game_message(cmd.wMainCmdID, cmd.wSubCmdID, size > 4 ? data + 4 : nullptr,
                              static_cast<WORD>(size - 4));
        return;
    }
    // A command the hall does not know is counted only; it was already logged above.
    ++refused_;
}

// Tries one packet without touching the queue. The caller decides what full or failed means for
// it.
kive::platform::Send_Status Game_Link::deliver(const Queued& q)
{
    const kive::platform::Send_Status status = kive::platform::send_copy_data_now(
        game_window_, window_, IPC_COPY_DATA_KIND, q.packet.data(), static_cast<std::uint32_t>(q.packet.size()));
    // Logged only once the game's window has it.
    if (status == kive::platform::Send_Status::sent)
        log_.ipc(Hop::hall_to_game, q.main, q.sub, q.packet.data() + IPC_HEADER_SIZE,
                 q.packet.size() - IPC_HEADER_SIZE);
    return status;
}

// True means sent or queued, not that the game has it. The data is copied into the packet, so the
// caller's buffer may go once this returns.
bool Game_Link::send_packet(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (game_window_ == 0 || size > IPC_PACKET_DATA || (size > 0 && !data))
        return false;
    Queued q{main, sub, std::vector<std::uint8_t>(IPC_HEADER_SIZE + size)};
    IPC_Header head{IPC_VERSION, tag_, static_cast<WORD>(IPC_HEADER_SIZE + size), main, sub};
    std::memcpy(q.packet.data(), &head, sizeof head);
    if (size > 0)
        std::memcpy(q.packet.data() + IPC_HEADER_SIZE, data, size);
    // Sent directly only when nothing waits; otherwise the new packet would overtake older ones. A
    // full window falls through to the queue, while a failed one is reported at once and nothing
    // is queued.
    if (queue_.empty()) {
        const kive::platform::Send_Status status = deliver(q);
        if (status == kive::platform::Send_Status::sent)
            return true;
        if (status == kive::platform::Send_Status::failed) {
            log_.note("hall>game %u/%u not delivered: the game's window is gone", main, sub);
            return false;
        }
    }
    if (queue_.size() >= Max_Queued) {
        // The oldest relayed game message goes first; frame and control
        // packets (option, scene, texts, quit) are what the game needs most.
        auto victim = queue_.begin();
        for (auto it = queue_.begin(); it != queue_.end(); ++it)
            if (it->main == IPC_MAIN_SOCKET) {
                victim = it;
                break;
            }
        log_.note("hall>game %u/%u dropped: the game is %u packets behind", victim->main, victim->sub,
                  static_cast<unsigned>(queue_.size()));
        queue_.erase(victim);
        ++dropped_;
        ++dropped_total_;
    }
    queue_.push_back(std::move(q));
    return true;
}

// The only place where waiting packets are sent, so the owner has to keep calling it: once one
// packet waits, send_packet queues everything behind it.
void Game_Link::flush()
{
    while (!queue_.empty() && game_window_ != 0) {
        const kive::platform::Send_Status status = deliver(queue_.front());
        // The front packet stays in place, and the next call starts with it again, in order.
        if (status == kive::platform::Send_Status::full)
            return;
        if (status == kive::platform::Send_Status::failed)
            log_.note("hall>game %u/%u not delivered: the game's window is gone", queue_.front().main,
                      queue_.front().sub);
        // Reached after a failure too, so a vanished window empties the queue instead of blocking
        // it. Such packets do not count as dropped.
        queue_.pop_front();
    }
    if (queue_.empty())
        tell_losses();
}

// A game that was behind and caught up learns that it missed messages:
// its moles and gold may be out of step until the next updates.
void Game_Link::tell_losses()
{
    if (dropped_ == 0 || game_window_ == 0)
        return;
    char text[160];
    // The text tells the player that the game responded too slowly and lost this many server
    // messages. It is written in UTF-8 and converted to GBK below for the game.
    std::snprintf(text, sizeof text, "游戏响应过慢，丢失了 %llu 条服务器消息", static_cast<unsigned long long>(dropped_));
    log_.note("the game caught up after losing %llu packets; told it", static_cast<unsigned long long>(dropped_));
    // Only the count since the last notice is cleared; dropped_total_ runs on. If the window is
    // full again the notice itself waits in the queue, and the next flush sends it without making
    // a second one.
    dropped_ = 0;
    const std::vector<std::uint8_t> body = build_system_text(utf8_to_gbk(text));
    send_server_message(MDM_GF_FRAME, SUB_GF_MESSAGE, body.data(), body.size());
}

// Wraps the message twice: the command head goes before the data here, and send_packet adds the
// packet header. Ten bytes of data make a body of 14. The size test also keeps the copy within the
// stack buffer. Sent under IPC_MAIN_SOCKET, these are the packets a full queue gives up first.
bool Game_Link::send_server_message(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (size > SOCKET_PACKET_DATA || (size > 0 && !data))
        return false;
    std::uint8_t body[sizeof(CMD_Command) + SOCKET_PACKET_DATA];
    CMD_Command cmd{main, sub};
    std::memcpy(body, &cmd, sizeof cmd);
    if (size > 0)
        std::memcpy(body + sizeof cmd, data, size);
    return send_packet(IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV, body, sizeof cmd + size);
}

} // namespace hall
