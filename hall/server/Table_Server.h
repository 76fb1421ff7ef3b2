// Table_Server: the game server. It holds any number of tables of four
// chairs, each played by the Game_Table rules; halls connect over TCP (a
// kivn poll chosen at run time, io_uring or epoll by default, with a
// Socket_Listen, so thousands of connections are watched) and speak the Hall_Wire framing, bots sit in-process.
//
// A hall sends a join; the server seats it at the first table with a free
// chair (a bot gives its chair up when every table is full), tells it its
// seat and everyone at the table, tells the others about it, and from then
// on relays the game's messages between the hall and its table. The server
// trusts no hall: a connection that breaks the framing, sends a malformed
// record or anything before joining, does not join in time, floods, or
// stops reading is dropped alone; the tables and the other halls go on.
// No source address may hold more than its share (Address_Limits), and
// every round serves each address at most its share of the round's frames,
// so one address with many connections cannot starve the others. A seated
// hall that goes silent is asked for a heartbeat, and its chair goes after
// a longer silence. What one round sends a connection leaves in one write.
// Closes and refusals are logged within a total budget (Server_Log); the
// counters are printed on request.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "server/Address_Limits.h"
#include "server/Bot_Player.h"
#include "server/Server_Log.h"
#include "wire/Frame_Stream.h"
#include "server/Game_Table.h"
#include "server/Lobby_Service.h"
#include "KivnFunction.h"
#include "KivnPollFactory.h"
#include "KivnSocketListen.h"

namespace hall {

// Sees every message a table sends, for logs and tests.
class Table_Observer
{
public:
    virtual ~Table_Observer() = default;
    virtual void table_message(int chair, WORD main, WORD sub, const void* data, WORD size) = 0;
};

struct Server_Limits
{
    // A connection that has not joined this long after it came is closed.
    std::uint32_t join_timeout_ms = 5000;
    // What one connection may send: a bucket of this many frames, refilled
    // at frames_per_second. Frames past it are dropped; a connection that
    // keeps sending past it is closed.
    std::uint32_t frame_burst = 60;
    std::uint32_t frames_per_second = 30;
    // Dropped frames close a connection once this many are counted; the
    // count falls by flood_forgive_per_second, so an honest connection
    // that drops a frame now and then over hours stays.
    std::uint32_t flood_drops_to_close = 200;
    std::uint32_t flood_forgive_per_second = 1;
    // Refusals logged per connection (all are counted), and lines the
    // server logs a minute in all.
    std::uint32_t logged_refusals = 5;
    std::uint32_t log_lines_per_minute = 120;
    // Per source address.
    Address_Settings address;
    // Frames one round serves in all, shared evenly among the addresses
    // that send (each at least round_share_min); a connection past its
    // address's share waits for the next round.
    std::uint32_t round_budget = 4096;
    std::uint32_t round_share_min = 64;
    // A seated hall silent this long is sent a heartbeat; silent this long
    // in all, it loses its chair.
    std::uint32_t heartbeat_ms = 10000;
    std::uint32_t idle_ms = 30000;
    // A peer that takes none of its output for this long is dropped (and
    // at once when its output passes Frame_Stream::Out_Limit).
    std::uint32_t slow_reader_ms = 15000;
    // TCP keep-alive on every connection: idle seconds, probe interval,
    // probes.
    int keep_alive_idle_s = 20;
    int keep_alive_interval_s = 5;
    int keep_alive_probes = 4;
    // Connections accepted per round at most; the listen backlog is the
    // connection slots (at least 128).
    std::uint32_t accepts_per_round = 8;
    // What one round sends a connection leaves in one write (false: each
    // frame is written as it is sent, for measuring the difference).
    bool batch_output = true;
    // How long the chair of a player with an account waits for him after
    // his connection dropped or went silent (his gold, rage, hammer kept;
    // no bot sits).
    std::uint32_t hold_ms = 60000;
    // Watchers: how many the server takes in all; how long after a chair
    // hears a message its watchers hear it (every table's delay at first,
    // at most Max_Watch_Delay_Ms); how often each chair's starting picture
    // for watchers who come later is taken. A watcher whose output has
    // waited watch_slow_ms, or holds watch_backlog_bytes, is dropped: a
    // watcher is never waited for.
    std::uint32_t watchers = 1024;
    std::uint32_t watch_delay_ms = 30000;
    std::uint32_t watch_picture_ms = 5000;
    std::uint32_t watch_slow_ms = 3000;
    std::uint32_t watch_backlog_bytes = 256 * 1024;
    // A watcher hears the chair in steps of this much (never sooner than
    // the delay): what a chair said within a step goes to all its watchers
    // as one shared block, in one write each. The step grows with the
    // crowd so that the server writes to its watchers at most
    // watch_writes_per_second times in all (each write costs the same
    // whatever it carries): 100 ms for up to 2,000 watchers, about a
    // second for 20,000. Serving watchers takes at most watch_slice_us of
    // a round (a few writes), after the players' output has gone; the rest
    // goes next round, which then does not wait for the network. A short
    // slice and many rounds: a strike that comes meanwhile waits for a few
    // writes, never for a crowd's.
    std::uint32_t watch_step_ms = 100;
    std::uint32_t watch_writes_per_second = 20000;
    std::uint32_t watch_slice_us = 20;
};

// What the server has done, for its operator.
struct Server_Counters
{
    std::uint64_t frames_in = 0;
    std::uint64_t frames_out = 0;
    std::uint64_t writes = 0;
    std::uint64_t held = 0; // connections held back for the round's share
    std::map<std::string, std::uint64_t> refused; // by reason
    std::map<std::string, std::uint64_t> closed;  // by reason
};

// The listener, its accepts put off to the end of a round: the poll only
// says that connections wait, and the server takes them after the round's
// players have been served and their answers written, so a flood of new
// connections never stands between a strike and its result.
class Deferred_Listen : public kivn::Socket_Listen
{
public:
    bool event_read() override
    {
        due_ = true;
        return true;
    }
    // Accepts what waits (up to the accept limit); false when nothing was due.
    bool accept_due()
    {
        if (!due_)
            return false;
        due_ = false;
        return kivn::Socket_Listen::event_read();
    }

private:
    bool due_ = false;
};

class Table_Server : public Frame_Handler,
                     public kive::function_base2<void, kivn::Socket, kivn::Socket_Address&>,
                     public Lobby_Host
{
public:
    // bots: how many chairs of every table bots take at once (0..4), from
    // chair 3 down. tables: how many tables the server holds (at least 1).
    // poll: the back end (the best there is unless asked otherwise).
    Table_Server(const Table_Rules& rules, int bots, int tables = 1, const Server_Limits& limits = Server_Limits(),
                 kivn::Poll_Kind poll = kivn::Poll_Kind::best);
    ~Table_Server() override;

    // Listens on host:port; port 0 picks a free one on loopback.
    bool listen(const std::string& host, WORD port);
    WORD port() const { return listener_.get_port(); }
    // The poll back end it runs on ("uring", "epoll" or "select").
    const char* poll_name() const { return poll_->name(); }

    // One round: network (waiting at most wait_us), then the tables' clock,
    // the bots, the join deadlines and the removal of dead connections.
    void run_once(long wait_us, std::uint64_t now);

    // The first table (the only one unless more were asked for).
    Game_Table& table() { return table_at(0); }
    Game_Table& table_at(int index);
    int tables() const { return static_cast<int>(tables_.size()); }
    Bot_Player* bot_at(int chair, int table = 0);
    int humans() const;
    unsigned connections() const;
    // Connections the server takes at once: every chair plus as many
    // halls again waiting for their seat (and, beside them, the watchers).
    unsigned max_connections() const { return max_connections_; }
    std::uint64_t dropped() const { return dropped_; }
    std::uint64_t refusals() const { return refusals_; }
    std::uint64_t flood_drops() const { return flood_drops_; }
    const Server_Counters& counters() const { return counters_; }
    int waiting() const { return static_cast<int>(waiting_); }
    // One block of lines with the counters, cpu_seconds the server's CPU
    // time so far (never dropped from the log).
    void report(double cpu_seconds);
    // Addresses the per-address limits do not apply to (dotted text);
    // false for text that is not an address.
    bool exempt_address(const std::string& address);
    void set_bots_active(bool on);
    void set_observer(Table_Observer* observer) { observer_ = observer; }
    // Watching: whether a table takes watchers and its delay (ms, clamped
    // to Max_Watch_Delay_Ms). Watchers of a table that stops taking them
    // are let go.
    static constexpr std::uint32_t Max_Watch_Delay_Ms = 300000;
    void set_watching(int table, bool allowed, std::uint32_t delay_ms);
    unsigned watchers() const { return watcher_count_; }
    unsigned watchers_at(int table) const;
    // Bytes the tables hold for their watchers' delay.
    std::size_t feed_bytes() const;
    // Records games: a table's game starts when its first person sits down
    // (from the table's state then) and ends when its last one leaves. The
    // function makes the recorder for a new game (null: not recorded).
    using Record_Start =
        std::function<std::unique_ptr<Table_Recorder>(int table, const std::string& state, std::uint64_t now)>;
    void set_recording(Record_Start start) { record_start_ = std::move(start); }
    // Ends every game being recorded, into the index (at the server's end,
    // while its directory is still there).
    void end_records();
    // Where the recorded games lie: players download their own from there.
    void set_replay_folder(const std::string& folder) { lobby_.set_replay_folder(folder); }
    // Where refusals and dropped connections are logged (stderr by
    // default; null: nowhere).
    void set_log(std::FILE* log) { log_.set_file(log); }
    // Players with accounts: names, ids and gold from the directory, the
    // round's gold committed before anyone is told it (the output of every
    // connection waits for the round's end). Null (the default): everyone
    // sits under the name his hall claims.
    void set_directory(Player_Directory* directory);
    // Rounds whose gold could not be kept.
    std::uint64_t failed_commits() const { return failed_commits_; }
    // The server's clock as the round stands (what its records are timed by).
    std::uint64_t now() const { return now_; }
    // Chairs held for players whose connection dropped.
    unsigned held() const { return held_chairs_; }

    // Lobby_Host
    void lobby_send(unsigned id, WORD sub, const void* data, std::size_t size) override;
    int lobby_sit(unsigned id, int table, int chair) override;
    void lobby_stand(unsigned id) override;
    int lobby_tables() const override { return tables(); }
    void lobby_describe(int table, Lobby_Table& out) const override;
    bool lobby_held(const Player& player, WORD& table, WORD& chair) const override;
    std::size_t lobby_queued(unsigned id) const override;

    // Frame_Handler
    bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) override;
    void on_dead(Frame_Stream&) override { reap_due_ = true; }
    bool may_take(Frame_Stream& stream) override;
    void on_output(Frame_Stream& stream) override;
    // Incoming connection from the listener.
    void operator()(kivn::Socket socket, kivn::Socket_Address& peer) override;

private:
    struct Connection
    {
        std::unique_ptr<Frame_Stream> stream;
        int table = -1;
        int chair = -1; // -1: not seated yet
        DWORD user_id = 0;
        Address_Limits::Key address = 0;
        std::string address_text;
        std::uint64_t came_at = 0;
        std::uint64_t heard_at = 0;  // the last frame from it
        std::uint64_t asked_at = 0;  // heartbeat sent since heard_at
        double tokens = 0;
        std::uint64_t refilled_at = 0;
        std::uint64_t bad_messages = 0;
        double flooded = 0;          // dropped frames, forgiven over time
        std::uint64_t flooded_total = 0;
        std::uint32_t logged = 0;
        const char* closing = nullptr; // why the server closes it
        // A watcher: the chair it follows and the next feed entry it hears.
        int watch_table = -1;
        int watch_chair = -1;
        std::uint64_t cursor = 0;
        bool started = false;      // its starting picture has gone out
        bool watch_queued = false; // in the list of watchers with output to write
    };

    // What a chair hears, kept for its watchers: each message with the
    // time it was said, and now and then a starting picture (users and
    // scene as they stood then) a new watcher begins with.
    struct Feed_Entry {
        std::uint64_t at;
        bool picture;
        std::vector<std::uint8_t> frames; // framed, back to back
    };
    struct Feed {
        std::deque<Feed_Entry> entries;
        std::uint64_t first = 0; // sequence number of entries.front()
        std::size_t bytes = 0;
        std::uint64_t served = 0; // entries before this have gone to the chair's watchers
    };

    struct Chair
    {
        enum Kind { empty, human, robot } kind = empty;
        DWORD user_id = 0;
        std::string nick_gbk;
        Connection* connection = nullptr;
        std::unique_ptr<Bot_Player> bot;
        Player player;                    // who sits here (account 0: gold not kept)
        std::uint32_t committed_gold = 0; // the balance as last kept
        bool touched = false;             // gold moved this round
        std::uint64_t held_until = 0;     // dropped: kept for him until then
    };

    // One table: its rules and its chairs; what it says goes to its chairs.
    struct Table : Table_Output
    {
        Table(Table_Server& server, int index, const Table_Rules& rules);
        void table_send(int chair, WORD main, WORD sub, const void* data, WORD size) override;
        void table_refused(int chair, const char* why) override;
        void table_gold(int chair, std::int64_t delta, Gold_Kind kind) override;
        Table_Server& server;
        int index;
        Game_Table game;
        Chair chairs[GAME_PLAYER];
        std::unique_ptr<Table_Recorder> record; // while a game is recorded
        // The recorded game for the replay index: when it began (Unix
        // seconds, and the server's clock) and everyone who sat in it.
        std::int64_t record_unix = 0;
        std::uint64_t record_ms = 0;
        std::vector<Replay_Player> record_players;
        bool watchable = true;
        std::uint32_t delay_ms = 0;
        Feed feeds[GAME_PLAYER];
        std::vector<Connection*> watchers;
        std::uint64_t picture_at = 0; // when the last starting pictures were taken
        // The earliest time something waits to go to its watchers (0: look
        // now): a round looks at a table's watchers only then.
        std::uint64_t watch_due = 0;
    };

    // Collects what Game_Table::picture says into a feed entry.
    struct Picture_Sink : Table_Output {
        std::vector<std::uint8_t>* out = nullptr;
        void table_send(int, WORD main, WORD sub, const void* data, WORD size) override;
        void table_refused(int, const char*) override {}
        void table_gold(int, std::int64_t, Gold_Kind) override {}
    };

    bool join(Connection& c, const Frame_Reader::Frame& frame);
    // A hall's ask to watch a chair; an Account_Refusal, ACC_OK once it watches.
    int look_on(Connection& c, const Frame_Reader::Frame& frame);
    void stop_watching(Connection& c);
    void feed(Table& t, int chair, WORD main, WORD sub, const void* data, WORD size);
    void feed_all(Table& t, WORD main, WORD sub, const void* data, WORD size);
    void take_pictures(Table& t);
    // The watchers' part of a round, until the steady clock (us) says so.
    void serve_watchers(std::uint64_t until_us);
    void serve_chair(Table& t, int chair);
    void queue_watcher(Connection& w, Frame_Stream::Shared_Bytes bytes);
    void write_watchers(std::uint64_t until_us);
    std::uint64_t watch_step() const;
    void trim_feed(Table& t, Feed& f);
    // Seats a connection (table < 0: the first free chair); an
    // Account_Refusal, ACC_OK once seated.
    int sit(Connection& c, int table, int chair);
    bool take_back(Connection& c, const Player& player);
    void hold(Table& t, int chair);
    void expire_holds();
    void refill_bots(Table& t, int chair);
    void gold_moved(Table& t, int chair, std::int64_t delta, Gold_Kind kind);
    void commit_round();
    bool take_token(Connection& c);
    // Sends the refusal and closes the connection after this round's output.
    void refuse(Connection& c, int reason, std::uint32_t retry_ms, const char* text);
    void close_connection(Connection& c, const char* why);
    // The one place a hall's chair is given up (its connection closed, went
    // silent, or left): the chair is freed and a bot takes it where the
    // table keeps bots.
    void release_chair(Connection& c);
    DWORD allocate_user_id();
    void release_user_id(DWORD id);
    std::uint64_t arrival_now() const;
    void sweep_idle();
    void flush_output();
    void resume_held();
    std::uint64_t round_share() const;
    void seat_bot(Table& t, int chair);
    void unseat(Table& t, int chair);
    Tbl_User user_record(const Table& t, int chair) const;
    void send_user(Connection& to, Table& t, int chair);
    void broadcast_user(Table& t, int chair, Connection* except);
    void send_to_chair(Table& t, int chair, WORD main, WORD sub, const void* data, WORD size);
    void refused(Table& t, int chair, const char* why);
    void note(Connection& c, const char* what);
    void expire_joins();
    void update_record(Table& t);
    void end_record(Table& t);
    void note_sitter(Table& t, int chair);
    void log_close(Connection& c, const char* why);
    void reap();
    Connection* find(Frame_Stream& stream);

    Server_Limits limits_;
    std::vector<std::unique_ptr<Table>> tables_;
    unsigned max_connections_;
    unsigned id_slots_; // the players' connections and the watchers'
    std::unique_ptr<kivn::Poll> poll_;
    Deferred_Listen listener_;
    std::vector<std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> by_id_; // by event id
    std::vector<unsigned> free_ids_;
    int bots_wanted_;
    // Connections without a seat yet, and whether a stream died since the
    // last reap: a round scans the connections only when one of them can
    // have something to do.
    unsigned waiting_ = 0;
    bool reap_due_ = false;
    DWORD next_user_id_ = 10001;
    std::unordered_set<DWORD> user_ids_;
    Address_Limits addresses_;
    Server_Counters counters_;
    // Connections with output for this round's flush, and those held back
    // for the next round (event ids).
    std::vector<unsigned> dirty_;
    std::vector<unsigned> held_;
    std::uint64_t now_ = 0;
    // The round's time as given, and when (steady clock) it began.
    std::uint64_t round_now_ = 0;
    std::uint64_t round_started_us_ = 0;
    std::uint64_t next_sweep_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t refusals_ = 0;
    std::uint64_t flood_drops_ = 0;
    std::uint32_t bot_seed_;
    Table_Observer* observer_ = nullptr;
    Record_Start record_start_;
    Server_Log log_;
    Lobby_Service lobby_;
    std::vector<std::pair<int, int>> touched_; // chairs whose gold moved this round
    std::uint64_t failed_commits_ = 0;
    unsigned held_chairs_ = 0; // chairs held for dropped players
    unsigned watcher_count_ = 0;
    // Watchers with output to write, in the order it came (event ids); the
    // table the next round's watchers start at, and whether the last round
    // left tables unseen.
    std::deque<unsigned> watch_out_;
    std::size_t watch_cursor_ = 0;
    bool watch_more_ = false;
};

} // namespace hall
