// A game's side of the hall link for tests: the game's own channel with a
// sink that records what reaches the game (events, messages, the scene).
#pragma once

#include "CMD_Game.h"
#include "channel/ClientKernel.h"
#include "wire/Hall_Text.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hall_test {

// Turns a ClientKernel's callbacks into plain records that a test can inspect after draining
// packets. Nothing here locks or clears the fields, so draining and reading belong on one thread,
// and a test that wants only new traffic empties a list first.
struct Sink : ClientKernelSink
{
    std::vector<std::string> events;
    std::vector<std::pair<WORD, WORD>> messages;
    // A count, not a flag, so a repeated close shows up as 2.
    int closes = 0;
    std::vector<std::uint8_t> scene;
    BYTE scene_status = 0;
    BYTE scene_lookon = 0;

    void on_reset() override { events.push_back("reset"); }
    void on_close(int) override { ++closes; }
    bool on_socket_message(const CMD_Command* c, const void*, WORD) override
    {
        // Recorded before the main ID is checked, so commands reported as unhandled below are
        // listed too.
        messages.push_back({c->wMainCmdID, c->wSubCmdID});
        return c->wMainCmdID == MDM_GAME;
    }
    bool on_ipc_packet(const IPC_Header*, const void*, WORD, Window_Handle) override { return false; }
    bool on_game_scene(BYTE status, BYTE lookon, const void* data, WORD size) override
    {
        scene_status = status;
        scene_lookon = lookon;
        // Copies the bytes, replacing any earlier scene; a zero size leaves it empty, which
        // waiting tests read as not yet arrived.
        scene.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return true;
    }
    void on_lookon_changed(int, const void*, WORD) override {}
    void on_user_enter(tagUserData* u, WORD chair, BYTE) override
    {
        // Chair 3 with nickname 金锄头 gives "enter 3 金锄头"; converting from GBK lets tests compare
        // with UTF-8 literals.
        events.push_back("enter " + std::to_string(chair) + " " + hall::gbk_to_utf8(u->szNickName));
    }
    void on_user_leave(tagUserData*, WORD chair, BYTE) override { events.push_back("leave " + std::to_string(chair)); }
    void on_user_score(tagUserData*, WORD, BYTE) override {}
    void on_user_status(tagUserData*, WORD, BYTE) override {}
    void on_system_message(const char* text) override { events.push_back("system " + hall::gbk_to_utf8(text)); }
};

} // namespace hall_test
