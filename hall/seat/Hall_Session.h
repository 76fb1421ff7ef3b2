// Hall_Session: one seat at a table, as a hall holds it. It connects to the
// game server (its own in-process Table_Server with bots by default, or a
// shared one), says who the player is (an account's login or resume token,
// or a guest's join), joins the table, offers the game its shared block and
// window, and then relays: room data and users to the game as they become
// known, the game's messages to the server and the server's back. A refused
// or failed connection is retried after 1, 2, 4 ... 30 s, the reason
// printed each time; a refusal no retry can mend (a wrong password) ends
// the session. A script, an exit timer and the hall's own quit request ride
// on the same loop.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "wire/Frame_Stream.h"
#include "seat/Game_Link.h"
#include "wire/Hall_Records.h"
#include "tools/Hall_Script.h"
#include "KivnPollSelect.h"
#include "tools/Packet_Log.h"
#include "KivnPollFactory.h"
#include "server/Table_Server.h"

namespace hall {

struct Hall_Config
{
    std::string server_host = "127.0.0.1";
    WORD server_port = 0;    // 0: run the server in this process
    int bots = 3;            // bots of the in-process server
    Table_Rules rules;
    std::string nick = "锤子手"; // UTF-8
    std::string room = "欢乐草原"; // UTF-8
    std::string game_name = "打地鼠";
    std::string token;       // empty: made up from the pid
    std::string log_path;    // packet log; empty: none
    std::string script_path; // scripted server moves (in-process server only)
    double exit_after_s = 0; // > 0: end the game this long after the hall started it
    std::string build;       // the packet log's first note (the program's version); empty: none
    kivn::Poll_Kind poll = kivn::Poll_Kind::best; // --poll: the game server's and load players' loop
    // An account on a shared server (empty: a guest). The password comes
    // from a file or the environment, never from the command line.
    std::string login;
    std::string password;
    bool register_account = false; // make the account first
    std::string token_file;        // where the resume token is kept; empty: not kept
    std::FILE* console = stderr;   // where refusals and retries are told; null: nowhere
    // How long a hall whose connection dropped tries to get back to its
    // chair (the server holds it as long) before it ends the game.
    std::uint32_t rejoin_ms = 60000;
    // A login made elsewhere (the lobby window): its 32-byte resume token,
    // tried before any password, and the chair chosen there (-1: quick seat).
    std::string resume_token;
    int sit_table = -1;
    int sit_chair = -1;
    // Watch a chair of a shared server instead of sitting (--watch): the
    // game starts as a look-on user of that chair.
    bool watch = false;
    int watch_table = 0;
    int watch_chair = 0;
};

class Hall_Session : public Game_Link_Handler, public Frame_Handler, public Script_Target
{
public:
    // Server messages kept for a game that has not said hello yet.
    static constexpr std::size_t Max_Pending = 256;
    // A window's datagram queue is short (net.unix.max_dgram_qlen, often
    // 10): a sender past it waits for the reader, so a backlog goes out a
    // few packets per round, between the game's reads.
    static constexpr int Pending_Batch = 4;

    explicit Hall_Session(const Hall_Config& config);
    ~Hall_Session() override;

    // Server, connection, join, shared block and window. False with a reason.
    // A shared server that cannot be reached is not an error: it is tried
    // again with the back-off.
    bool start(std::string& error);
    // The last resume token the server gave (32 bytes), empty for none.
    std::string resume_token() const
    {
        return have_token_ ? std::string(reinterpret_cast<const char*>(token_bytes_), sizeof token_bytes_) : std::string();
    }
    // The server has given the hall its chair: from here the game may start.
    bool seated() const { return own_chair_ >= 0; }
    // A refusal that retrying cannot mend; the reason in failure().
    bool failed() const { return !failure_.empty(); }
    const std::string& failure() const { return failure_; }
    // Seconds the next retry waits (1, 2, 4 ... 30); 0 when none is due.
    int backoff_s() const { return retry_at_ ? backoff_s_ : 0; }
    int attempts() const { return attempts_; }
    // The connection dropped while seated: the hall tries to get back to
    // its chair (within the config's rejoin_ms), the game playing on.
    bool rejoining() const { return rejoining_; }
    // A watcher whose connection dropped looking at his chair again.
    bool rewatching() const { return rewatching_; }
    // One loop round, waiting at most wait_us for the network.
    void run_once(long wait_us);
    // Releases the window, the block and the connection; safe to repeat.
    void close();
    // Gives the chair up at a shared server (a game that ended as it
    // should), so that it is not held for a return; close() alone, as when
    // the hall is killed, leaves the server to hold it.
    void leave_table();

    // Asks the game to end (hall control 4/2). False when the game's window
    // is not known (yet) or the packet was not taken.
    bool request_quit();

    const std::string& token() const { return config_.token; }
    Window_Handle window() const { return link_.window(); }
    bool game_known() const { return link_.game_window() != 0; }
    // The game's main scene is up: it answered hall control 4/1.
    bool game_ready() const { return ready_; }
    bool channel_closed() const { return closed_; }
    bool quit_sent() const { return quit_sent_; }
    // --exit-after's time has come (the quit is sent if the game is up).
    bool exit_due() const { return exit_due_; }
    bool server_lost() const { return server_lost_; }
    int own_chair() const { return own_chair_; }
    // Watching: own_chair() is the watched chair; nothing the game sends
    // leaves for the server. watch_delay_ms() is the server's delay.
    bool watching() const { return watching_; }
    std::uint32_t watch_delay_ms() const { return watch_delay_ms_; }
    std::uint64_t refused_packets() const { return link_.refused(); }
    const Game_Link& link() const { return link_; }
    std::size_t pending_messages() const { return pending_.size(); }
    Table_Server* server() { return server_.get(); }
    Packet_Log& log() { return log_; }
    std::uint64_t now() const;

    // Game_Link_Handler
    void game_hello() override;
    void game_message(WORD main, WORD sub, const void* data, WORD size) override;
    void game_closed() override;
    // Frame_Handler (the server connection)
    bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) override;
    // Script_Target
    void script_mole(int hole, int kind) override;
    void script_gone(int hole) override;
    void script_rage(int rage) override;
    void script_gold(std::uint32_t gold) override;
    void script_act(int act) override;
    void script_autoplay(std::uint32_t ms) override;
    void script_message(const std::string& utf8) override;
    void script_raw(int main, int sub, const std::vector<std::uint8_t>& bytes) override;
    void script_moles(bool on) override;
    void script_bots(bool on) override;
    void script_note(const std::string& text) override;
    void script_quit() override;
    std::uint64_t script_sent(int sub) const override;

private:
    struct Pending
    {
        WORD main;
        WORD sub;
        std::vector<std::uint8_t> bytes;
    };

    void greet_game();
    bool connect_server();
    void identify();
    void retry_later(const std::string& why, std::uint32_t at_least_ms = 0);
    void fail(const std::string& why);
    void say(const char* format, ...);
    bool account_frame(const Frame_Reader::Frame& frame);
    void save_token();
    void flush_pending();
    void lose_server(const std::string& why);
    void start_rejoin(const std::string& why);
    void tell_game(const std::string& utf8);
    void send_user(const User_Entry& user);
    void to_game(WORD main, WORD sub, const void* data, std::size_t size);

    Hall_Config config_;
    Packet_Log log_;
    Game_Link link_;
    std::unique_ptr<Table_Server> server_;
    kivn::Poll_Select poll_;
    std::unique_ptr<Frame_Stream> stream_;
    Hall_Script script_;
    bool scripted_ = false;

    DWORD own_user_ = 0;
    int own_chair_ = -1;
    std::vector<User_Entry> users_;
    std::deque<Pending> pending_; // server messages that arrived before the game
    bool hello_ = false;   // the game has said 0/1
    bool greeted_ = false; // room data and users are out
    bool ready_ = false;
    bool exit_due_ = false;
    bool closed_ = false;
    bool quit_sent_ = false;
    bool server_lost_ = false;
    std::uint64_t ready_at_ = 0;
    std::string host_;
    WORD port_ = 0;
    std::uint64_t retry_at_ = 0; // when the next connection is tried; 0: none due
    int backoff_s_ = 1;
    int attempts_ = 0;
    std::string failure_;
    bool rejoining_ = false;
    bool rewatching_ = false;
    bool left_ = false;
    std::uint64_t lost_at_ = 0;
    bool identified_ = false;
    bool watching_ = false;
    std::uint32_t watch_delay_ms_ = 0;
    bool have_token_ = false;
    std::uint8_t token_bytes_[32] = {};
    std::uint64_t sent_[1024] = {};
    std::uint64_t start_ms_ = 0;
};

} // namespace hall
