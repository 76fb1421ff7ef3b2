// Table_Server: the game server. One table of four chairs, played by the
// Game_Table rules; halls connect over TCP (a kivn Poll_Select with a
// Socket_Listen) and speak the Hall_Wire framing, bots sit in-process.
//
// A hall sends a join; the server seats it (a bot gives its chair up when
// the table is full of bots), tells it its seat and everyone at the table,
// tells the others about it, and from then on relays the game's messages
// between the hall and the table. A connection that breaks the framing,
// sends something before joining, or stops reading is dropped alone; the
// table and the other halls go on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Bot_Player.h"
#include "Frame_Stream.h"
#include "Game_Table.h"
#include "KivnFunction.h"
#include "KivnPollSelect.h"
#include "KivnSocketListen.h"

namespace hall {

// Sees every message the table sends, for logs and tests.
class Table_Observer
{
public:
    virtual ~Table_Observer() = default;
    virtual void table_message(int chair, WORD main, WORD sub, const void* data, WORD size) = 0;
};

class Table_Server : public Table_Output,
                     public Frame_Handler,
                     public kive::function_base2<void, kivn::Socket, kivn::Socket_Address&>
{
public:
    static constexpr unsigned Max_Connections = 64;

    // bots: how many chairs bots take at once (0..4), from chair 3 down.
    Table_Server(const Table_Rules& rules, int bots);
    ~Table_Server() override;

    // Listens on host:port; port 0 picks a free one on loopback.
    bool listen(const std::string& host, WORD port);
    WORD port() const { return listener_.get_port(); }

    // One round: network (waiting at most wait_us), then the table's clock,
    // the bots, and the removal of dead connections.
    void run_once(long wait_us, std::uint64_t now);

    Game_Table& table() { return table_; }
    Bot_Player* bot_at(int chair);
    int humans() const;
    unsigned connections() const;
    std::uint64_t dropped() const { return dropped_; }
    void set_bots_active(bool on);
    void set_observer(Table_Observer* observer) { observer_ = observer; }

    // Table_Output
    void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override;
    // Frame_Handler
    bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) override;
    // Incoming connection from the listener.
    void operator()(kivn::Socket socket, kivn::Socket_Address& peer) override;

private:
    struct Connection
    {
        std::unique_ptr<Frame_Stream> stream;
        int chair = -1; // -1: not seated yet
        DWORD user_id = 0;
        std::uint64_t bad_messages = 0;
    };

    struct Chair
    {
        enum Kind { empty, human, robot } kind = empty;
        DWORD user_id = 0;
        std::string nick_gbk;
        Connection* connection = nullptr;
        std::unique_ptr<Bot_Player> bot;
    };

    bool join(Connection& c, const Frame_Reader::Frame& frame);
    void seat_bot(int chair);
    void unseat(int chair);
    void send_user(Connection& to, int chair);
    void broadcast_user(int chair, Connection* except);
    void reap();
    Connection* find(Frame_Stream& stream);

    Game_Table table_;
    kivn::Poll_Select poll_;
    kivn::Socket_Listen listener_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<unsigned> free_ids_;
    Chair chairs_[GAME_PLAYER];
    int bots_wanted_;
    DWORD next_user_id_ = 10001;
    std::uint64_t now_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint32_t bot_seed_;
    Table_Observer* observer_ = nullptr;
};

} // namespace hall
