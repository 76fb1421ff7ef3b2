// Lobby_Client: the lobby window's own connection to a shared game server.
// It logs in (or registers, or resumes with a kept token), keeps the table
// list as the server pushes it, asks for the ranking, and says what went
// wrong in words the window shows. It never blocks: the connect is begun
// without waiting and looked at again by poll(), which reads and writes
// what the socket has, with no wait, once per frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wire/Frame_Stream.h"
#include "wire/Hall_Records.h"
#include "KivnPollSelect.h"

namespace hall {

struct Lobby_Seat_View
{
    int kind = 0; // 0 free, 1 player, 2 bot, 3 held
    std::uint32_t user = 0;
    std::int64_t gold = 0;
    std::string nick; // UTF-8
};

struct Lobby_Table_View
{
    int table = 0;
    int watchers = 0;
    bool no_watchers = false; // the table takes no watchers
    Lobby_Seat_View chairs[TABLE_CHAIRS];
};

struct Lobby_Rank_View
{
    std::uint32_t user = 0;
    std::int64_t gold = 0;
    std::string nick;
};

class Lobby_Client : public Frame_Handler
{
public:
    // unreachable: the connect failed or was not answered in time.
    enum class State { idle, connecting, asking, in, refused, lost, unreachable };

    // How long a connect may go unanswered before the server counts as
    // unreachable (a host that drops the handshake would otherwise keep the
    // player waiting until the system gives up, minutes later).
    static constexpr std::uint64_t Connect_Timeout_Ms = 10000;
    void set_connect_timeout(std::uint64_t ms) { connect_timeout_ms_ = ms; }

    Lobby_Client();
    ~Lobby_Client() override;

    // Begins the connect and, once it is made, asks: register, log in, or
    // resume with a 32-byte token (password empty). False when the address
    // or the socket cannot even be had; a server that does not answer shows
    // as State::unreachable from poll().
    bool start(const std::string& host, std::uint16_t port, const std::string& name, const std::string& password,
               bool register_account, const std::string& token);
    void close();
    // One round with no wait.
    void poll();
    void ask_ranking();
    // The replay records (2/18, 2/20) and every refusal go to this hook
    // too (Replay_Fetch reads them); send_record sends one of main id 2.
    using Record_Hook = std::function<bool(WORD sub, const void* data, std::size_t size)>;
    void set_replay_hook(Record_Hook hook) { replay_hook_ = std::move(hook); }
    void send_record(WORD sub, const void* data, std::size_t size) { send(sub, data, size); }

    State state() const { return state_; }
    // Milliseconds the connect under way may still take (0 when none).
    std::uint64_t connect_left_ms() const;
    // The last refusal: its reason (0: none) and the server's words.
    int refusal() const { return refusal_; }
    const std::string& refusal_text() const { return refusal_text_; }
    const std::string& lost_why() const { return lost_why_; }
    const std::string& nick() const { return nick_; }
    std::uint32_t user() const { return user_; }
    std::int64_t gold() const { return gold_; }
    const std::string& token() const { return token_; }
    bool guest() const { return guest_; }
    const std::vector<Lobby_Table_View>& tables() const { return tables_; }
    int total_tables() const { return total_tables_; }
    // A count that grows with every change of the list or the ranking.
    std::uint64_t changes() const { return changes_; }
    const std::vector<Lobby_Rank_View>& top() const { return top_; }
    std::uint32_t own_rank() const { return own_rank_; }
    std::uint32_t ranked() const { return ranked_; }

    bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) override;

private:
    void send(WORD sub, const void* data, std::size_t size);
    // The connect under way has ended one way or the other.
    void connect_round();
    void table_frame(const Frame_Reader::Frame& frame);

    kivn::Poll_Select poll_;
    std::unique_ptr<Frame_Stream> stream_;
    kivn::Socket connecting_;
    std::uint64_t connect_until_ = 0;
    std::uint64_t connect_timeout_ms_ = Connect_Timeout_Ms;
    WORD ask_sub_ = 0;
    std::string ask_; // the record sent once connected; wiped after
    State state_ = State::idle;
    int refusal_ = 0;
    std::string refusal_text_;
    std::string lost_why_;
    std::string nick_;
    std::uint32_t user_ = 0;
    std::int64_t gold_ = 0;
    std::string token_;
    bool guest_ = false;
    std::vector<Lobby_Table_View> tables_;
    int total_tables_ = 0;
    std::uint64_t changes_ = 0;
    std::vector<Lobby_Rank_View> top_;
    std::vector<Lobby_Rank_View> top_next_;
    std::uint32_t own_rank_ = 0;
    std::uint32_t ranked_ = 0;
    Record_Hook replay_hook_;
};

} // namespace hall
