// Game_Link: the hall's side of the link to one game process. It creates the
// shared block named by the room token (giving the game the hall's window
// and tag) and the hall's message window, checks every packet the game sends
// (copy-data kind 1, version 5, a size that matches), and sends the game its
// packets: room data, users, relayed server messages, hall control.
//
// Sending never waits: a game that stops reading (stopped, busy, swapped
// out) must not stall the hall and its table. What the game's window does
// not take now waits in a bounded queue that flush() sends on as room comes;
// past the bound the oldest relayed game message is dropped, counted and
// logged as dropped, and once the queue has drained the game is told in a
// system text how many it lost.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "GlobalField.h"
#include "tools/Packet_Log.h"
#include "Platform/KiveMessageWindow.h"
#include "Platform/KiveSharedMemory.h"

namespace hall {

using kive::platform::Window_Handle;

class Game_Link_Handler
{
public:
    virtual ~Game_Link_Handler() = default;
    // The game has read the shared block (control 0/1 from its window).
    virtual void game_hello() = 0;
    // A message for the game server (1/1): its command and payload.
    virtual void game_message(WORD main, WORD sub, const void* data, WORD size) = 0;
    // The game closed its channel (control 0/3).
    virtual void game_closed() = 0;
};

class Game_Link
{
public:
    Game_Link(Game_Link_Handler& handler, Packet_Log& log);
    ~Game_Link();
    Game_Link(const Game_Link&) = delete;
    Game_Link& operator=(const Game_Link&) = delete;

    // Creates the block "/"+token and the hall window. False when either
    // cannot be had (nothing is left behind then).
    bool open(const std::string& token, WORD hall_tag);
    // Destroys the window and removes the block; safe to call twice.
    void close();
    bool is_open() const { return window_ != 0; }

    Window_Handle window() const { return window_; }
    Window_Handle game_window() const { return game_window_; }
    const std::string& token() const { return token_; }
    std::uint64_t refused() const { return refused_; }

    // Packets a stalled game may fall behind by before messages are lost.
    static constexpr std::size_t Max_Queued = 1024;

    // A raw packet to the game: header and data, sent now or queued behind
    // what waits already. False when the game's window is not known or
    // gone, or the data is too large.
    bool send_packet(WORD main, WORD sub, const void* data, std::size_t size);
    // Sends what waits, as far as the game's window takes it.
    void flush();
    std::size_t queued() const { return queue_.size(); }
    std::uint64_t dropped() const { return dropped_total_; }
    bool send_control(WORD main, WORD sub) { return send_packet(main, sub, nullptr, 0); }
    // A server message to the game (1/2 with its command head).
    bool send_server_message(WORD main, WORD sub, const void* data, std::size_t size);

    // Hands one copy-data to the link as its window procedure would.
    void receive(Window_Handle sender, const kive::platform::Copy_Data& copy);

private:
    struct Queued
    {
        WORD main;
        WORD sub;
        std::vector<std::uint8_t> packet; // header and data as sent
    };
    kive::platform::Send_Status deliver(const Queued& q);
    void tell_losses();

    static std::intptr_t procedure(Window_Handle window, std::uint32_t msg, std::uintptr_t wparam,
                                   std::intptr_t lparam, void* user_data);

    Game_Link_Handler& handler_;
    Packet_Log& log_;
    kive::platform::Shared_Memory block_;
    Window_Handle window_ = 0;
    Window_Handle game_window_ = 0;
    WORD tag_ = 0;
    std::string token_;
    std::uint64_t refused_ = 0;
    std::deque<Queued> queue_;
    std::uint64_t dropped_ = 0;       // lost since the game was last told
    std::uint64_t dropped_total_ = 0;
};

} // namespace hall
