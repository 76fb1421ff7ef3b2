// The channel under test wired to an in-process fake hall and a sink that
// writes every call down as one line of text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "channel/ClientKernel.h"
#include "KiveCheck.h"
#include "fake_hall.h"
#include "../platform/private_runtime_dir.h"

namespace hall_test {

// Wires a channel to an in-process fake hall and turns each sink callback into a line of text, so
// a test can compare whole call sequences in order. A fixture test first calls connect, which
// builds the hall, runs init and attaches the sink; deliver then carries one packet through the
// window, the queue and the sink. The sink's flags decide what the callbacks return, and so how
// far a packet travels. Failed checks go to one process-wide list, which SetUp empties before the
// test body runs.
struct Recording_Sink : ClientKernelSink
{
    std::vector<std::string> calls;
    bool consume_ipc = false;
    bool consume_socket = false;
    bool scene_result = true;
    std::vector<tagUserData> users_seen;
    Bytes last_data;
    CClientKernel* kernel = nullptr;
    bool close_kernel_on_close = false;

    static std::string text(const tagUserData* user)
    {
        return std::to_string(user->dwUserID) + " " + std::string(user->szNickName);
    }
    void keep(const void* data, WORD size)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        last_data.assign(bytes, bytes + size);
    }

    void on_reset() override { calls.push_back("reset"); }
    void on_close(int reason) override
    {
        // The line is recorded before the nested close, so it stays in the log whatever closing
        // the kernel from inside its own callback does.
        calls.push_back("close " + std::to_string(reason));
        if (close_kernel_on_close && kernel)
            kernel->close();
    }
    bool on_socket_message(const CMD_Command* command, const void* data, WORD size) override
    {
        calls.push_back("socket " + std::to_string(command->wMainCmdID) + "/" +
                        std::to_string(command->wSubCmdID) + " size=" + std::to_string(size) +
                        (data ? "" : " null"));
        // A message without data leaves last_data from an earlier call in place; the " null" in
        // the line tells the two cases apart.
        if (data)
            keep(data, size);
        return consume_socket;
    }
    bool on_ipc_packet(const IPC_Header* head, const void*, WORD size, Window_Handle window) override
    {
        // The window is compared with the kernel's at the time of the call, so " own" also shows
        // that the window still has its handle. Without a kernel pointer the line says " other".
        calls.push_back("ipc " + std::to_string(head->wMainCmdID) + "/" + std::to_string(head->wSubCmdID) +
                        " size=" + std::to_string(size) +
                        (kernel && window == kernel->own_window() ? " own" : " other"));
        return consume_ipc;
    }
    bool on_game_scene(BYTE status, BYTE lookon, const void* data, WORD size) override
    {
        calls.push_back("scene status=" + std::to_string(status) + " lookon=" + std::to_string(lookon) +
                        " size=" + std::to_string(size));
        if (data)
            keep(data, size);
        return scene_result;
    }
    void on_lookon_changed(int reason, const void* data, WORD size) override
    {
        calls.push_back("lookon_changed " + std::to_string(reason) + (data ? " data" : " null") + " " +
                        std::to_string(size));
    }
    void on_user_enter(tagUserData* user, WORD chair, BYTE lookon) override
    {
        // Copies the whole record, so a test can still examine it after the user has changed or
        // left.
        users_seen.push_back(*user);
        calls.push_back("enter " + text(user) + " chair=" + std::to_string(chair) +
                        " lookon=" + std::to_string(lookon));
    }
    void on_user_leave(tagUserData* user, WORD chair, BYTE lookon) override
    {
        calls.push_back("leave " + text(user) + " chair=" + std::to_string(chair) +
                        " lookon=" + std::to_string(lookon));
    }
    void on_user_score(tagUserData* user, WORD chair, BYTE lookon) override
    {
        calls.push_back("score " + text(user) + " chair=" + std::to_string(chair) +
                        " lookon=" + std::to_string(lookon) + " score=" + std::to_string(user->lScore));
    }
    void on_user_status(tagUserData* user, WORD chair, BYTE lookon) override
    {
        calls.push_back("status " + text(user) + " chair=" + std::to_string(chair) +
                        " lookon=" + std::to_string(lookon) +
                        " value=" + std::to_string(user->cbUserStatus));
    }
    void on_system_message(const char* text) override { calls.push_back(std::string("system ") + text); }
};

// Failed checks, as "condition (source)".
inline std::vector<std::string>& check_reports()
{
    // Outlives the single test, because the check handler is a plain function with no object to
    // write to.
    static std::vector<std::string> reports;
    return reports;
}

inline void record_check(const char* condition, const char* source)
{
    check_reports().push_back(std::string(condition) + " (" + source + ")");
}

inline std::string unique_token()
{
    // The process id separates test processes running side by side, the counter separates halls
    // within one process: process 812 gets kive-hall-812-1, then kive-hall-812-2.
    static int count = 0;
    return "kive-hall-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

inline void pump_all()
{
    // Handling a message may send another, so one round is not enough. The loop ends at the first
    // round that reports nothing, or after 20 rounds if windows keep answering each other.
    for (int i = 0; i < 20 && kp::pump_message_windows(); ++i) {
    }
}

class Channel_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(Private_Runtime_Dir::path().empty());
        check_reports().clear();
        // The handler is process-wide; the old one is kept so that TearDown can put it back.
        previous_handler_ = kive::set_check_report_handler(&record_check);
        sink.kernel = &kernel;
        kernel.set_caption_writer(&Channel_Test::write_caption, this);
    }
    void TearDown() override { kive::set_check_report_handler(previous_handler_); }

    static void write_caption(const char* caption, void* self)
    {
        static_cast<Channel_Test*>(self)->captions.push_back(caption);
    }

    // Starts the channel on a fresh hall and completes the handshake.
    void connect()
    {
        // The hall must exist before init, which looks up the shared block by the token on the
        // command line.
        hall = std::make_unique<Fake_Hall>(unique_token());
        ASSERT_TRUE(hall->ok());
        std::string line = "thumpit.exe /RoomToken:" + hall->token() + " /Other";
        ASSERT_TRUE(kernel.init(line.c_str()));
        pump_all();
        // The start packet also gives the fake hall the game's window, without which it has no
        // target to send to. It is then cleared so that tests count packets from zero.
        ASSERT_EQ(hall->received.size(), 1u);
        ASSERT_EQ(hall->received[0].ids(), "0/1");
        hall->received.clear();
        kernel.set_sink(&sink);
    }

    // Sends packets, lets them arrive and drains them.
    void deliver(WORD main, WORD sub, const Bytes& data = Bytes())
    {
        ASSERT_TRUE(hall->send(main, sub, data));
        // The first pump only brings the packet into the kernel's queue, the drain handles it, and
        // the second pump carries answers back to the hall.
        pump_all();
        kernel.drain_packets();
        pump_all();
    }

    // Seats the own user (id 1, chair 0) at table 4 of a 4-chair room.
    void seat_own_user()
    {
        // Room data goes first because it sets the own user id that the following record carries.
        deliver(2, 1, Fake_Hall::server_info(1, 4, 0, 4, 0, "Room"));
        deliver(3, 1, Fake_Hall::user_record(1, 4, 0, 2, "me"));
    }

    // The match is exact, source included: "pData!=0" finds only the entry "pData!=0
    // (ClientKernel)".
    bool reported(const std::string& condition, const char* source = "ClientKernel") const
    {
        std::string wanted = condition + " (" + source + ")";
        for (const std::string& report : check_reports())
            if (report == wanted)
                return true;
        return false;
    }

    CClientKernel kernel;
    Recording_Sink sink;
    std::unique_ptr<Fake_Hall> hall;
    std::vector<std::string> captions;
    kive::Check_Report_Handler previous_handler_ = nullptr;
};

} // namespace hall_test
