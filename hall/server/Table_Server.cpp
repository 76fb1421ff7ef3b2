// Table_Server: the game server.
#include "server/Table_Server.h"

#include "wire/Hall_Text.h"
#include "wire/Text_Clean.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

namespace hall {

namespace {

const char* const bot_names[GAME_PLAYER] = {"土拨鼠阿福", "铁锤小王", "雷神老李", "金锄头"};

// Halls that may wait for a seat at once, on top of the chairs: enough for
// a whole server's worth of players arriving together.
unsigned waiting_room(int tables) { return std::max(64u, static_cast<unsigned>(tables) * GAME_PLAYER); }

int table_count(int tables) { return tables < 1 ? 1 : tables; }

std::uint64_t steady_now_us()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// A connection refused as it comes gets its refusal in one send and is
// closed at once: it costs the server no stream, no poll entry and no
// round, however fast an address opens them.
struct Parting_Word : kivn::Socket_Stream
{
    bool event_read() override { return false; }
    bool event_write() override { return false; }
    bool event_error() override { return false; }
};

void refuse_at_once(kivn::Socket socket, const std::vector<std::uint8_t>& frame)
{
    Parting_Word word;
    word.set_socket(socket);
    word.write_stream(reinterpret_cast<const char*>(frame.data()), static_cast<unsigned>(frame.size()));
    word.close();
}

// The refusals given as connections come, framed once: an address that
// opens thousands a second costs no text conversion per connection.
const std::vector<std::uint8_t>& refusal_frame(int reason)
{
    static const auto build = [](int r, std::uint32_t retry_ms, const char* text) {
        const Tbl_Refuse rec = make_refuse(r, retry_ms, text);
        std::vector<std::uint8_t> frame;
        append_frame(frame, MDM_TABLE, SUB_T_REFUSE, &rec, sizeof rec);
        return frame;
    };
    static const std::vector<std::uint8_t> connects =
        build(REFUSE_ADDRESS_CONNECTS, 1000, "this address opens connections too often");
    static const std::vector<std::uint8_t> waiting =
        build(REFUSE_ADDRESS_WAITING, 5000, "too many halls of this address wait for a seat");
    return reason == REFUSE_ADDRESS_CONNECTS ? connects : waiting;
}

std::string dotted(unsigned address_network_order)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address_network_order);
    char text[20];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// Every chair plus the waiting room: the slot count follows the tables.
unsigned connection_slots(int tables)
{
    return static_cast<unsigned>(table_count(tables)) * GAME_PLAYER + waiting_room(table_count(tables));
}

} // namespace

Table_Server::Table::Table(Table_Server& s, int i, const Table_Rules& rules)
    : server(s), index(i), game(rules, *this)
{
}

void Table_Server::Table::table_send(int chair, WORD main, WORD sub, const void* data, WORD size)
{
    server.send_to_chair(*this, chair, main, sub, data, size);
}

void Table_Server::Table::table_refused(int chair, const char* why) { server.refused(*this, chair, why); }

void Table_Server::Table::table_gold(int chair, std::int64_t delta, Gold_Kind kind)
{
    server.gold_moved(*this, chair, delta, kind);
}

Table_Server::Table_Server(const Table_Rules& rules, int bots, int tables, const Server_Limits& limits,
                           kivn::Poll_Kind poll)
    : limits_(limits), max_connections_(connection_slots(tables)), id_slots_(max_connections_ + limits.watchers),
      // Ids 1 .. id_slots for the halls and watchers, 0 for the listener.
      poll_(kivn::create_poll(poll, static_cast<int>(id_slots_ + 1))), bots_wanted_(std::clamp(bots, 0, 4)),
      addresses_(limits.address), bot_seed_(rules.seed * 2654435761u + 7), log_(limits.log_lines_per_minute),
      lobby_(*this, nullptr, id_slots_)
{
    by_id_.assign(id_slots_ + 1, nullptr);
    for (int i = 0; i < table_count(tables); ++i) {
        Table_Rules r = rules;
        r.seed = rules.seed + static_cast<std::uint32_t>(i) * 7919u;
        tables_.push_back(std::make_unique<Table>(*this, i, r));
        tables_.back()->delay_ms = std::min(limits.watch_delay_ms, Max_Watch_Delay_Ms);
        tables_.back()->watchable = limits.watchers > 0;
    }
    for (unsigned id = id_slots_; id >= 1; --id)
        free_ids_.push_back(id);
    for (auto& t : tables_)
        for (int i = 0; i < bots_wanted_; ++i)
            seat_bot(*t, GAME_PLAYER - 1 - i);
}

Table_Server::~Table_Server()
{
    // The directory may be gone by now: the games still recorded are
    // closed whole but not indexed (end_records() first keeps them).
    set_directory(nullptr);
    for (auto& t : tables_)
        end_record(*t);
    for (auto& c : connections_)
        c->stream->shut();
    if (listener_.is_open())
        poll_->remove_read(&listener_);
}

bool Table_Server::listen(const std::string& host, WORD port)
{
    kivn::Socket_Address local;
    // A backlog that holds a whole server's worth of halls arriving at
    // once; accepts are bounded per round, so the kernel keeps the rest.
    listener_.set_backlog(static_cast<int>(std::max(128u, id_slots_)));
    listener_.set_accept_limit(limits_.accepts_per_round);
    bool open = false;
    if (port != 0) {
        open = local.create(host, port) && listener_.open(local);
    } else {
        std::random_device entropy;
        std::mt19937 pick(entropy());
        for (int tries = 0; tries < 64 && !open; ++tries) {
            const WORD candidate = static_cast<WORD>(std::uniform_int_distribution<int>(20000, 60999)(pick));
            open = local.create(host, candidate) && listener_.open(local);
        }
    }
    if (!open)
        return false;
    listener_.slot_incoming(this);
    listener_.set_event_id(0);
    return poll_->insert_read(&listener_);
}

bool Table_Server::exempt_address(const std::string& address)
{
    kivn::Socket_Address a;
    if (!a.set_address(address))
        return false;
    addresses_.exempt(a.get_addr_in_addr());
    return true;
}

std::uint64_t Table_Server::arrival_now() const
{
    // The round's time plus what has passed since it began: a record is
    // timed as it arrives, not as the round started.
    // From the round's start, never from now_, which the round's records
    // have moved already: counting from it would add their waits twice.
    return std::max(now_, round_now_ + (steady_now_us() - round_started_us_) / 1000);
}

void Table_Server::set_directory(Player_Directory* directory) { lobby_.set_directory(directory); }

void Table_Server::operator()(kivn::Socket socket, kivn::Socket_Address& peer)
{
    const Address_Limits::Key key = peer.get_addr_in_addr();
    const int limit = addresses_.may_connect(key, now_);
    if (limit != 0) {
        const char* why = limit == REFUSE_ADDRESS_CONNECTS ? "this address opens connections too often"
                                                           : "too many halls of this address wait for a seat";
        refuse_at_once(socket, refusal_frame(limit));
        ++dropped_;
        ++counters_.refused[why];
        if (log_.file())
            log_.line(now_, "connection from %s refused: %s", dotted(key).c_str(), why);
        return;
    }
    if (free_ids_.empty() || waiting_ >= waiting_room(tables())) {
        socket.close();
        ++dropped_;
        ++counters_.refused["server full"];
        if (log_.file())
            log_.line(now_, "connection from %s refused: no room", dotted(key).c_str());
        return;
    }
    auto c = std::make_unique<Connection>();
    // Small rings to begin with: a player's records are a few dozen bytes
    // and a watcher sends nothing after its ask, so thousands of watchers
    // cost little; a ring grows when more comes.
    c->stream = std::make_unique<Frame_Stream>(*this, *poll_, 1024);
    // With accounts, nothing a round says leaves before the round's gold is
    // kept: every connection's output waits for the round's end.
    c->stream->set_batched(limits_.batch_output || lobby_.directory());
    c->came_at = now_;
    c->heard_at = now_;
    c->refilled_at = now_;
    c->tokens = limits_.frame_burst;
    c->address = key;
    c->address_text = dotted(key);
    const unsigned id = free_ids_.back();
    free_ids_.pop_back();
    if (!c->stream->attach(socket, id)) {
        free_ids_.push_back(id);
        ++dropped_;
        return;
    }
    // A peer that vanishes without a word is found by the system's probes.
    c->stream->get_socket().set_keep_alive(limits_.keep_alive_idle_s, limits_.keep_alive_interval_s,
                                           limits_.keep_alive_probes);
    addresses_.connected(key, now_);
    by_id_[id] = c.get();
    lobby_.opened(id, c->address_text);
    connections_.push_back(std::move(c));
    ++waiting_;
}

Table_Server::Connection* Table_Server::find(Frame_Stream& stream)
{
    const unsigned id = stream.get_event_id();
    Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    return c && c->stream.get() == &stream ? c : nullptr;
}

void Table_Server::note(Connection& c, const char* what)
{
    ++refusals_;
    if (!log_.file() || c.logged >= limits_.logged_refusals)
        return;
    ++c.logged;
    log_.line(now_, "connection %u from %s (table %d chair %d user %u): %s%s", c.stream->get_event_id(),
              c.address_text.c_str(), c.table, c.chair, static_cast<unsigned>(c.user_id), what,
              c.logged == limits_.logged_refusals ? " (further refusals of this connection only counted)" : "");
}

void Table_Server::refused(Table& t, int chair, const char* why)
{
    ++counters_.refused[why];
    Connection* c = chair >= 0 && chair < GAME_PLAYER ? t.chairs[chair].connection : nullptr;
    if (c)
        note(*c, why);
    else
        ++refusals_; // a bot's: only counted
}

void Table_Server::refuse(Connection& c, int reason, std::uint32_t retry_ms, const char* text)
{
    const Tbl_Refuse rec = make_refuse(reason, retry_ms, text);
    c.stream->send_frame(MDM_TABLE, SUB_T_REFUSE, &rec, sizeof rec);
    ++counters_.refused[text];
    close_connection(c, text);
}

// The connection goes after this round's output (so a refusal reaches its
// peer first); the reap frees its chair.
void Table_Server::close_connection(Connection& c, const char* why)
{
    if (!c.closing)
        c.closing = why;
    reap_due_ = true;
}

// A bucket per connection: a person's game sends a few records a second,
// never dozens for long. Dropped frames are forgiven as time passes.
bool Table_Server::take_token(Connection& c)
{
    if (now_ > c.refilled_at) {
        const double ms = static_cast<double>(now_ - c.refilled_at);
        c.tokens = std::min<double>(limits_.frame_burst, c.tokens + ms * limits_.frames_per_second / 1000.0);
        c.flooded = std::max(0.0, c.flooded - ms * limits_.flood_forgive_per_second / 1000.0);
        c.refilled_at = now_;
    }
    if (c.tokens >= 1.0 && addresses_.take_frame(c.address, now_)) {
        c.tokens -= 1.0;
        return true;
    }
    c.flooded += 1.0;
    ++c.flooded_total;
    ++flood_drops_;
    return false;
}

std::uint64_t Table_Server::round_share() const
{
    const std::size_t addresses = std::max<std::size_t>(1, addresses_.known());
    return std::max<std::uint64_t>(limits_.round_share_min, limits_.round_budget / addresses);
}

bool Table_Server::may_take(Frame_Stream& stream)
{
    Connection* c = find(stream);
    if (!c || addresses_.take_round_share(c->address, round_share()))
        return true;
    held_.push_back(stream.get_event_id());
    ++counters_.held;
    return false;
}

void Table_Server::on_output(Frame_Stream& stream) { dirty_.push_back(stream.get_event_id()); }

bool Table_Server::on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame)
{
    Connection* c = find(stream);
    if (!c)
        return false;
    if (c->closing)
        return true; // its last words are on their way; nothing more is heard
    const std::uint64_t at = arrival_now();
    now_ = std::max(now_, at);
    ++counters_.frames_in;
    if (!take_token(*c)) {
        if (c->flooded_total == 1)
            note(*c, "sends faster than allowed; frames dropped");
        if (c->flooded >= limits_.flood_drops_to_close) {
            note(*c, "flood: connection closed");
            refuse(*c, REFUSE_FLOOD, 10000, "the connection kept sending faster than allowed");
        }
        return true;
    }
    c->heard_at = now_;
    c->asked_at = 0;
    if (frame.main == MDM_TABLE && frame.sub == SUB_T_HEARTBEAT)
        return true;
    if (frame.main == MDM_ACCOUNT && frame.sub == SUB_L_LOOK) {
        const int r = look_on(*c, frame);
        if (r != ACC_OK) {
            Acc_Refuse refuse{r, ""};
            std::snprintf(refuse.szText, sizeof refuse.szText, "%s",
                          r == ACC_NO_WATCHERS     ? "this table takes no watchers"
                          : r == ACC_NOBODY_THERE  ? "no one sits at that chair"
                          : r == ACC_WATCHERS_FULL ? "the server takes no more watchers"
                          : r == ACC_ALREADY       ? "you sit at a table"
                                                   : "no such table or chair");
            c->stream->send_frame(MDM_ACCOUNT, SUB_A_REFUSE, &refuse, sizeof refuse);
        }
        return true;
    }
    if (c->watch_table >= 0) {
        // A watcher's words never reach the table: it may only stop
        // watching (to sit, join or go back to the lobby).
        const bool sits = (frame.main == MDM_ACCOUNT &&
                           (frame.sub == SUB_L_SIT || frame.sub == SUB_L_QUICK || frame.sub == SUB_L_LEAVE)) ||
                          (frame.main == MDM_TABLE && frame.sub == SUB_T_JOIN);
        if (!sits)
            return true;
        stop_watching(*c);
        if (frame.main == MDM_ACCOUNT && frame.sub == SUB_L_LEAVE)
            return true;
    }
    if (frame.main == MDM_ACCOUNT) {
        if (!lobby_.on_frame(c->stream->get_event_id(), frame.sub, frame.data, frame.size, now_))
            close_connection(*c, "malformed account or lobby record");
        return true;
    }
    if (c->chair < 0) {
        // Nothing but a join (or the accounts' records) is heard from a
        // hall that has no seat.
        if (frame.main != MDM_TABLE || frame.sub != SUB_T_JOIN) {
            note(*c, "message before the join");
            close_connection(*c, "message before the join");
            return true;
        }
        return join(*c, frame);
    }
    if (frame.main == MDM_GAME || frame.main == MDM_GF_FRAME) {
        Game_Table& game = tables_[c->table]->game;
        const std::uint64_t malformed = game.stats().malformed;
        if (!game.on_message(c->chair, frame.main, frame.sub, frame.data, frame.size, now_))
            ++c->bad_messages;
        // A record of the wrong shape means the peer is not a game we
        // know: it goes, the table stays.
        if (game.stats().malformed != malformed)
            close_connection(*c, "malformed game record");
        return true;
    }
    ++c->bad_messages;
    note(*c, "unknown message");
    return true;
}

bool Table_Server::join(Connection& c, const Frame_Reader::Frame& frame)
{
    if (frame.size != sizeof(Tbl_Join)) {
        note(c, "malformed join");
        refuse(c, REFUSE_BAD_JOIN, 0, "malformed join record");
        return true;
    }
    // The address's limits come before any chair is looked for: a bot
    // gives its chair up only to a hall that may sit.
    std::uint32_t retry_ms = 0;
    const int limit = addresses_.may_sit(c.address, now_, retry_ms);
    if (limit == REFUSE_ADDRESS_SEATS) {
        refuse(c, limit, retry_ms, "this address holds as many chairs as it may");
        return true;
    }
    if (limit == REFUSE_ADDRESS_JOINS) {
        refuse(c, limit, retry_ms, "this address joins too often; try again later");
        return true;
    }
    Tbl_Join rec;
    std::memcpy(&rec, frame.data, sizeof rec);
    rec.szNickName[sizeof rec.szNickName - 1] = 0;
    const unsigned id = c.stream->get_event_id();
    if (!lobby_.directory() && !lobby_.identified(id)) {
        // Without accounts a hall is known by the name it gives.
        std::string nick = clean_name_gbk(rec.szNickName, sizeof rec.szNickName - 1);
        lobby_.claim_name(id, nick);
    }
    const int r = sit(c, -1, -1);
    if (r == ACC_SEATED_ELSEWHERE) {
        Acc_Refuse refuse{ACC_SEATED_ELSEWHERE, "you sit at another table already"};
        c.stream->send_frame(MDM_ACCOUNT, SUB_A_REFUSE, &refuse, sizeof refuse);
    } else if (r != ACC_OK) {
        refuse(c, REFUSE_FULL, 5000, "every table is full");
    }
    return true;
}

int Table_Server::sit(Connection& c, int wanted_table, int wanted_chair)
{
    if (c.chair >= 0)
        return ACC_ALREADY;
    const Player player = lobby_.make_guest(c.stream->get_event_id());
    if (take_back(c, player))
        return ACC_OK;
    Table* table = nullptr;
    int chair = -1;
    if (wanted_table >= 0) {
        if (wanted_table >= tables() || wanted_chair < 0 || wanted_chair >= GAME_PLAYER)
            return ACC_NO_SEAT;
        Table& t = *tables_[static_cast<std::size_t>(wanted_table)];
        if (t.chairs[wanted_chair].kind == Chair::human)
            return ACC_NO_SEAT;
        table = &t;
        chair = wanted_chair;
    }
    for (auto& t : tables_) {
        if (table)
            break;
        for (int i = 0; i < GAME_PLAYER && chair < 0; ++i)
            if (t->chairs[i].kind == Chair::empty)
                chair = i;
        if (chair >= 0)
            table = t.get();
    }
    // Every table full: a bot makes room for a person.
    for (auto& t : tables_) {
        if (table)
            break;
        for (int i = 0; i < GAME_PLAYER && chair < 0; ++i)
            if (t->chairs[i].kind == Chair::robot) {
                chair = i;
                table = t.get();
            }
    }
    if (!table)
        return ACC_FULL;
    if (lobby_.directory() && !lobby_.directory()->claim_seat(player, table->index, chair))
        return ACC_SEATED_ELSEWHERE;
    if (table->chairs[chair].kind == Chair::robot)
        unseat(*table, chair);

    Chair& seat = table->chairs[chair];
    seat.kind = Chair::human;
    seat.user_id = player.user_id != 0 ? player.user_id : allocate_user_id();
    seat.nick_gbk = player.name_gbk;
    if (seat.nick_gbk.empty())
        seat.nick_gbk = "Guest-" + std::to_string(seat.user_id % 10000);
    seat.connection = &c;
    seat.player = player;
    const std::uint32_t gold =
        player.account != 0 ? static_cast<std::uint32_t>(std::min<std::int64_t>(player.gold, 0xFFFFFFFFll))
                            : table->game.rules().start_gold;
    seat.committed_gold = gold;
    c.table = table->index;
    c.chair = chair;
    c.user_id = seat.user_id;
    --waiting_;
    addresses_.seated(c.address);

    Tbl_Seat answer{seat.user_id, static_cast<WORD>(table->index), static_cast<WORD>(chair)};
    c.stream->send_frame(MDM_TABLE, SUB_T_SEAT, &answer, sizeof answer);
    for (int i = 0; i < GAME_PLAYER; ++i)
        if (table->chairs[i].kind != Chair::empty && i != chair)
            send_user(c, *table, i);
    send_user(c, *table, chair);
    broadcast_user(*table, chair, &c);
    table->game.seat(chair, seat.nick_gbk, now_, gold);
    note_sitter(*table, chair);
    lobby_.table_changed(table->index);
    return ACC_OK;
}

// Ids run on and wrap past the top; an id still held is never given again.
DWORD Table_Server::allocate_user_id()
{
    for (;;) {
        const DWORD id = next_user_id_;
        // Below the accounts' half of the id space, which they never leave.
        next_user_id_ = next_user_id_ >= Account_User_Base - 1 ? 10001u : next_user_id_ + 1;
        if (user_ids_.insert(id).second)
            return id;
    }
}

void Table_Server::release_user_id(DWORD id) { user_ids_.erase(id); }

void Table_Server::seat_bot(Table& t, int chair)
{
    Chair& seat = t.chairs[chair];
    seat.kind = Chair::robot;
    seat.user_id = allocate_user_id();
    seat.nick_gbk = utf8_to_gbk(bot_names[chair]);
    seat.bot = std::make_unique<Bot_Player>(
        chair, bot_seed_ + static_cast<std::uint32_t>(chair) * 7919u + static_cast<std::uint32_t>(t.index) * 104729u);
    broadcast_user(t, chair, nullptr);
    t.game.seat(chair, seat.nick_gbk, now_);
    note_sitter(t, chair);
    lobby_.table_changed(t.index);
}

void Table_Server::unseat(Table& t, int chair)
{
    Chair& seat = t.chairs[chair];
    if (seat.kind == Chair::empty)
        return;
    Tbl_Leave leave{seat.user_id, static_cast<WORD>(chair), 0};
    const DWORD user_id = seat.user_id;
    t.game.leave(chair);
    if (seat.player.account == 0)
        release_user_id(user_id);
    else if (lobby_.directory())
        lobby_.directory()->release_seat(seat.player);
    seat.player = Player();
    seat.touched = false;
    if (seat.held_until != 0) {
        seat.held_until = 0;
        --held_chairs_;
    }
    lobby_.table_changed(t.index);
    seat.kind = Chair::empty;
    seat.bot.reset();
    seat.connection = nullptr;
    seat.user_id = 0;
    seat.nick_gbk.clear();
    feed_all(t, MDM_TABLE, SUB_T_LEAVE, &leave, sizeof leave);
    for (const Chair& other : t.chairs)
        if (other.kind == Chair::human && other.connection && other.user_id != user_id &&
            !other.connection->stream->dead())
            other.connection->stream->send_frame(MDM_TABLE, SUB_T_LEAVE, &leave, sizeof leave);
}

void Table_Server::release_chair(Connection& c)
{
    if (c.table < 0 || c.chair < 0 || tables_[c.table]->chairs[c.chair].connection != &c)
        return;
    Table& t = *tables_[c.table];
    const int chair = c.chair;
    t.chairs[chair].connection = nullptr;
    if (t.chairs[chair].player.account != 0 && limits_.hold_ms > 0) {
        hold(t, chair);
        return;
    }
    unseat(t, chair);
    refill_bots(t, chair);
}

// Keeps the table as full of bots as it was asked to be.
void Table_Server::refill_bots(Table& t, int chair)
{
    int bots = 0;
    for (const Chair& ch : t.chairs)
        bots += ch.kind == Chair::robot ? 1 : 0;
    if (bots < bots_wanted_)
        seat_bot(t, chair);
}

Tbl_User Table_Server::user_record(const Table& t, int chair) const
{
    const Chair& seat = t.chairs[chair];
    Tbl_User rec{};
    rec.dwUserID = seat.user_id;
    rec.wTableID = static_cast<WORD>(t.index);
    rec.wChairID = static_cast<WORD>(chair);
    rec.lScore = t.game.occupied(chair) ? t.game.seat_at(chair).gold : t.game.rules().start_gold;
    rec.cbIsBot = seat.kind == Chair::robot ? 1 : 0;
    copy_gbk_field(rec.szNickName, sizeof rec.szNickName, seat.nick_gbk.c_str());
    return rec;
}

void Table_Server::send_user(Connection& to, Table& t, int chair)
{
    const Tbl_User rec = user_record(t, chair);
    to.stream->send_frame(MDM_TABLE, SUB_T_ENTER, &rec, sizeof rec);
}

void Table_Server::broadcast_user(Table& t, int chair, Connection* except)
{
    const Tbl_User rec = user_record(t, chair);
    feed_all(t, MDM_TABLE, SUB_T_ENTER, &rec, sizeof rec);
    for (const Chair& other : t.chairs)
        if (other.kind == Chair::human && other.connection && other.connection != except &&
            !other.connection->stream->dead())
            send_user(*other.connection, t, chair);
}

void Table_Server::send_to_chair(Table& t, int chair, WORD main, WORD sub, const void* data, WORD size)
{
    if (observer_)
        observer_->table_message(chair, main, sub, data, size);
    feed(t, chair, main, sub, data, size);
    Chair& seat = t.chairs[chair];
    if (seat.kind == Chair::robot && seat.bot)
        seat.bot->receive(main, sub, data, size, now_);
    else if (seat.kind == Chair::human && seat.connection && !seat.connection->stream->dead() &&
             !seat.connection->closing) {
        ++counters_.frames_out;
        seat.connection->stream->send_frame(main, sub, data, size);
    }
}

Game_Table& Table_Server::table_at(int index) { return tables_[static_cast<std::size_t>(index)]->game; }

Bot_Player* Table_Server::bot_at(int chair, int table)
{
    if (chair < 0 || chair >= GAME_PLAYER || table < 0 || table >= tables())
        return nullptr;
    return tables_[table]->chairs[chair].bot.get();
}

int Table_Server::humans() const
{
    int n = 0;
    for (const auto& t : tables_)
        for (const Chair& c : t->chairs)
            n += c.kind == Chair::human ? 1 : 0;
    return n;
}

unsigned Table_Server::connections() const { return static_cast<unsigned>(connections_.size()); }

void Table_Server::set_bots_active(bool on)
{
    for (auto& t : tables_)
        for (Chair& c : t->chairs)
            if (c.bot)
                c.bot->set_active(on);
}

// An idle connection that never joins would hold its slot for good.
void Table_Server::expire_joins()
{
    if (waiting_ == 0)
        return;
    for (auto& c : connections_)
        if (c->chair < 0 && c->watch_table < 0 && !c->stream->dead() && !c->closing &&
            now_ >= c->came_at + limits_.join_timeout_ms && !lobby_.busy(c->stream->get_event_id())) {
            note(*c, "no join in time");
            close_connection(*c, "no join in time");
        }
}

// Now and then (once a second with the usual limits): silent seated halls
// are asked for a heartbeat and lose their chair after a longer silence;
// peers that take no output are dropped; addresses at rest are forgotten.
void Table_Server::sweep_idle()
{
    if (now_ < next_sweep_)
        return;
    // Often enough that a heartbeat goes out well before the chair would go,
    // and that a reader who takes nothing goes close to its time, not a
    // second later with its output at the byte limit.
    const std::uint32_t gap = limits_.idle_ms > limits_.heartbeat_ms ? limits_.idle_ms - limits_.heartbeat_ms : 0;
    next_sweep_ = now_ + std::max<std::uint32_t>(10, std::min<std::uint32_t>({1000, limits_.heartbeat_ms / 4, gap / 4,
                                                                              limits_.slow_reader_ms / 4}));
    addresses_.sweep(now_);
    for (auto& p : connections_) {
        Connection& c = *p;
        if (c.stream->dead() || c.closing)
            continue;
        const std::uint64_t backlog = c.stream->backlog_since();
        if (backlog && now_ >= backlog + limits_.slow_reader_ms) {
            close_connection(c, "peer does not read: its output waited too long");
            continue;
        }
        if (c.chair < 0)
            continue;
        const std::uint64_t silent = now_ > c.heard_at ? now_ - c.heard_at : 0;
        if (silent >= limits_.idle_ms) {
            refuse(c, REFUSE_IDLE, 1000, "the chair was silent too long and went to a bot");
        } else if (silent >= limits_.heartbeat_ms && !c.asked_at) {
            c.asked_at = now_;
            c.stream->send_frame(MDM_TABLE, SUB_T_HEARTBEAT, nullptr, 0);
        }
    }
}

void Table_Server::log_close(Connection& c, const char* why)
{
    ++counters_.closed[why];
    log_.line(now_, "connection %u from %s (table %d chair %d user %u) closed: %s", c.stream->get_event_id(),
              c.address_text.c_str(), c.table, c.chair, static_cast<unsigned>(c.user_id), why);
}

void Table_Server::reap()
{
    if (!reap_due_)
        return;
    // Streams that die while this reap unseats their neighbours are taken
    // next round.
    reap_due_ = false;
    for (std::size_t i = 0; i < connections_.size();) {
        Connection& c = *connections_[i];
        if (!c.stream->dead() && !c.closing) {
            ++i;
            continue;
        }
        log_close(c, c.closing ? c.closing : c.stream->why());
        const unsigned id = c.stream->get_event_id();
        lobby_.closed(id);
        // What the server had to say last (a refusal) goes before the close.
        if (!c.stream->dead())
            c.stream->flush(now_);
        c.stream->shut();
        ++dropped_;
        if (c.watch_table >= 0)
            stop_watching(c);
        const bool seated = c.chair >= 0;
        if (!seated)
            --waiting_;
        addresses_.closed(c.address, seated);
        release_chair(c);
        if (id != kivn::Event::invalid_id) {
            free_ids_.push_back(id);
            if (id < by_id_.size())
                by_id_[id] = nullptr;
        }
        connections_[i] = std::move(connections_.back());
        connections_.pop_back();
    }
}

void Table_Server::flush_output()
{
    for (const unsigned id : dirty_) {
        Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
        if (c && !c->stream->dead()) {
            const std::uint64_t writes = c->stream->writes();
            c->stream->flush(now_);
            counters_.writes += c->stream->writes() - writes;
        }
    }
    dirty_.clear();
}

// Connections held back last round are served first this round, each up to
// its address's new share.
void Table_Server::resume_held()
{
    if (held_.empty())
        return;
    std::vector<unsigned> held;
    held.swap(held_);
    for (const unsigned id : held) {
        Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
        if (c && !c->stream->dead())
            c->stream->resume();
    }
}

void Table_Server::report(double cpu_seconds)
{
    unsigned long long refused = 0, closed = 0;
    for (const auto& r : counters_.refused)
        refused += r.second;
    for (const auto& r : counters_.closed)
        closed += r.second;
    log_.always("counters: seated %d, waiting %u, connections %llu, addresses %llu; frames in %llu, out %llu in %llu "
                "writes; held for the round's share %llu; flood drops %llu; log lines left out %llu; server CPU "
                "%.2f s",
                humans(), waiting_, static_cast<unsigned long long>(connections_.size()),
                static_cast<unsigned long long>(addresses_.known()),
                static_cast<unsigned long long>(counters_.frames_in),
                static_cast<unsigned long long>(counters_.frames_out),
                static_cast<unsigned long long>(counters_.writes), static_cast<unsigned long long>(counters_.held),
                static_cast<unsigned long long>(flood_drops_), static_cast<unsigned long long>(log_.dropped()),
                cpu_seconds);
    std::string line = "refused " + std::to_string(refused) + ":";
    for (const auto& r : counters_.refused)
        line += " " + r.first + " " + std::to_string(r.second) + ";";
    log_.always("%s", line.c_str());
    line = "closed " + std::to_string(closed) + ":";
    for (const auto& r : counters_.closed)
        line += " " + r.first + " " + std::to_string(r.second) + ";";
    log_.always("%s", line.c_str());
}

void Table_Server::run_once(long wait_us, std::uint64_t now)
{
    now_ = std::max(now_, now);
    round_now_ = now_;
    round_started_us_ = steady_now_us();
    addresses_.new_round();
    resume_held();
    // Watchers' output left over from the last round: no waiting for the
    // network, only the players' records are taken first.
    if (!watch_out_.empty() || watch_more_)
        wait_us = 0;
    poll_->perform(false, wait_us / 1000000, wait_us % 1000000);
    now_ = std::max(now_, arrival_now());
    for (auto& t : tables_) {
        t->game.tick(now_);
        if (bots_wanted_ > 0) // only then are bots seated
            for (Chair& c : t->chairs)
                if (c.bot)
                    c.bot->tick(t->game, now_);
    }
    lobby_.tick(now_);
    expire_holds();
    expire_joins();
    sweep_idle();
    if (lobby_.directory())
        commit_round();
    flush_output();
    // The watchers after the players' output has gone, within the slice.
    if (limits_.watchers > 0) {
        const std::uint64_t until = steady_now_us() + limits_.watch_slice_us;
        serve_watchers(until);
        write_watchers(until);
    }
    reap();
    // New halls last, and what a refusal or an early close said goes at once.
    if (listener_.accept_due()) {
        flush_output();
        reap();
    }
    if (record_start_)
        for (auto& t : tables_)
            update_record(*t);
}

// Between rounds, so a game starts from a state no input is half-way
// through and ends once the last person's leaving is in it.
void Table_Server::update_record(Table& t)
{
    bool people = false;
    for (const Chair& c : t.chairs)
        people = people || c.kind == Chair::human;
    if (people && !t.record) {
        t.record = record_start_(t.index, t.game.save_state(), now_);
        t.game.set_recorder(t.record.get());
        t.record_unix = static_cast<std::int64_t>(std::time(nullptr));
        t.record_ms = now_;
        t.record_players.clear();
        for (int i = 0; i < GAME_PLAYER; ++i)
            note_sitter(t, i);
    } else if (!people && t.record) {
        end_record(t);
    }
}

void Table_Server::end_records()
{
    for (auto& t : tables_)
        end_record(*t);
}

void Table_Server::end_record(Table& t)
{
    if (!t.record)
        return;
    t.game.set_recorder(nullptr);
    t.record->finish(now_);
    // Only a whole file goes into the index (a writer that failed names none).
    const std::string file = t.record->file_name();
    if (lobby_.directory() && !file.empty()) {
        Replay_Entry e;
        e.table = t.index;
        e.start = t.record_unix;
        e.length_ms = static_cast<std::int64_t>(now_ - t.record_ms);
        e.file = file;
        e.players = std::move(t.record_players);
        lobby_.directory()->index_replay(std::move(e));
    }
    t.record_players.clear();
    t.record.reset();
}

// Who sits at a chair of a recorded game, once per person (a bot or guest
// by name): the index lists a game for every account that played in it.
void Table_Server::note_sitter(Table& t, int chair)
{
    const Chair& seat = t.chairs[chair];
    if (!t.record || seat.kind == Chair::empty)
        return;
    Replay_Player p;
    p.chair = chair;
    p.account = seat.kind == Chair::human ? seat.player.account : 0;
    p.kind = seat.kind == Chair::robot ? Replay_Player::bot
             : p.account == 0          ? Replay_Player::guest
                                       : Replay_Player::person;
    p.name = gbk_to_utf8(seat.nick_gbk);
    for (const Replay_Player& had : t.record_players)
        if (had.chair == chair && had.kind == p.kind && had.account == p.account && had.name == p.name)
            return;
    t.record_players.push_back(std::move(p));
}

// A player with an account whose connection went keeps his chair a while.
void Table_Server::hold(Table& t, int chair)
{
    Chair& seat = t.chairs[chair];
    seat.held_until = now_ + limits_.hold_ms;
    ++held_chairs_;
    t.game.hold(chair);
    lobby_.table_changed(t.index);
    log_.line(now_, "table %d chair %d (user %u) dropped; held for %u s", t.index, chair,
              static_cast<unsigned>(seat.user_id), limits_.hold_ms / 1000);
}

void Table_Server::expire_holds()
{
    if (held_chairs_ == 0)
        return;
    for (auto& t : tables_)
        for (int i = 0; i < GAME_PLAYER; ++i) {
            Chair& seat = t->chairs[i];
            if (seat.kind != Chair::human || seat.held_until == 0 || now_ < seat.held_until)
                continue;
            log_.line(now_, "table %d chair %d (user %u) did not come back; chair freed", t->index, i,
                      static_cast<unsigned>(seat.user_id));
            unseat(*t, i);
            refill_bots(*t, i);
        }
}

// A player with an account who sits on this server already (held since a
// drop, or still on an old connection that has not noticed it is gone)
// gets that chair back on this connection, with the table's state again.
bool Table_Server::take_back(Connection& c, const Player& player)
{
    if (player.account == 0)
        return false;
    for (auto& tp : tables_) {
        Table& t = *tp;
        for (int i = 0; i < GAME_PLAYER; ++i) {
            Chair& seat = t.chairs[i];
            if (seat.kind != Chair::human || seat.player.account != player.account)
                continue;
            if (seat.connection && seat.connection != &c) {
                // The old connection goes; its chair is no longer its own,
                // so its close frees nothing.
                close_connection(*seat.connection, "replaced by a new connection of the same player");
                seat.connection = nullptr;
                t.game.hold(i);
            } else if (seat.held_until != 0) {
                seat.held_until = 0;
                --held_chairs_;
            }
            seat.connection = &c;
            c.table = t.index;
            c.chair = i;
            c.user_id = seat.user_id;
            --waiting_;
            addresses_.seated(c.address);
            Tbl_Seat answer{seat.user_id, static_cast<WORD>(t.index), static_cast<WORD>(i)};
            c.stream->send_frame(MDM_TABLE, SUB_T_SEAT, &answer, sizeof answer);
            for (int j = 0; j < GAME_PLAYER; ++j)
                if (t.chairs[j].kind != Chair::empty && j != i)
                    send_user(c, t, j);
            send_user(c, t, i);
            t.game.resume(i, now_);
            lobby_.table_changed(t.index);
            return true;
        }
    }
    return false;
}

void Table_Server::gold_moved(Table& t, int chair, std::int64_t delta, Gold_Kind kind)
{
    lobby_.table_changed(t.index);
    Chair& seat = t.chairs[chair];
    if (seat.kind != Chair::human || seat.player.account == 0 || !lobby_.directory())
        return;
    lobby_.directory()->gold(seat.player.account, delta, kind);
    if (!seat.touched) {
        seat.touched = true;
        touched_.emplace_back(t.index, chair);
    }
}

// The round's payments are kept together before the gate lets anyone hear
// of them; a round that cannot be kept is undone at the tables.
void Table_Server::commit_round()
{
    if (touched_.empty())
        return;
    std::string error;
    const bool kept = lobby_.directory()->commit_round(error);
    if (!kept) {
        ++failed_commits_;
        // Never dropped from the log: the operator must see it.
        log_.always("the round's gold could not be kept (%s); %zu player(s) keep their balance", error.c_str(),
                    touched_.size());
    }
    for (const auto& at : touched_) {
        Table& t = *tables_[static_cast<std::size_t>(at.first)];
        Chair& seat = t.chairs[at.second];
        seat.touched = false;
        if (!t.game.occupied(at.second))
            continue;
        if (kept)
            seat.committed_gold = t.game.seat_at(at.second).gold;
        else
            t.game.restore_gold(at.second, seat.committed_gold);
    }
    touched_.clear();
}

void Table_Server::lobby_send(unsigned id, WORD sub, const void* data, std::size_t size)
{
    Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    if (c && !c->stream->dead())
        c->stream->send_frame(MDM_ACCOUNT, sub, data, size);
}

std::size_t Table_Server::lobby_queued(unsigned id) const
{
    const Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    return c && !c->stream->dead() ? c->stream->queued() : 0;
}

int Table_Server::lobby_sit(unsigned id, int table, int chair)
{
    Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    if (!c || c->closing)
        return ACC_NO_SEAT;
    if (c->chair < 0) {
        // The address's limits hold here as for a join.
        std::uint32_t retry_ms = 0;
        const int limit = addresses_.may_sit(c->address, now_, retry_ms);
        if (limit == REFUSE_ADDRESS_SEATS || limit == REFUSE_ADDRESS_JOINS) {
            refuse(*c, limit, retry_ms,
                   limit == REFUSE_ADDRESS_SEATS ? "this address holds as many chairs as it may"
                                                 : "this address joins too often; try again later");
            return ACC_OK; // answered by the refusal
        }
    }
    return sit(*c, table, chair);
}

void Table_Server::lobby_stand(unsigned id)
{
    Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    if (!c || c->chair < 0)
        return;
    Table& t = *tables_[static_cast<std::size_t>(c->table)];
    const int chair = c->chair;
    // The hall hears its own leave, the others as always.
    Tbl_Leave leave{t.chairs[chair].user_id, static_cast<WORD>(chair), 0};
    c->stream->send_frame(MDM_TABLE, SUB_T_LEAVE, &leave, sizeof leave);
    t.chairs[chair].connection = nullptr;
    unseat(t, chair);
    c->table = -1;
    c->chair = -1;
    c->came_at = now_;
    ++waiting_;
    addresses_.stood(c->address);
    refill_bots(t, chair);
}

void Table_Server::lobby_describe(int table, Lobby_Table& out) const
{
    const Table& t = *tables_[static_cast<std::size_t>(table)];
    out = Lobby_Table{};
    out.wTableID = static_cast<WORD>(table);
    for (int i = 0; i < GAME_PLAYER; ++i) {
        const Chair& seat = t.chairs[i];
        Lobby_Chair& c = out.Chairs[i];
        if (seat.kind == Chair::empty)
            continue;
        c.dwUserID = seat.user_id;
        c.lGold = t.game.occupied(i) ? t.game.seat_at(i).gold : 0;
        c.cbKind = seat.kind == Chair::robot ? 2 : seat.held_until != 0 ? 3 : 1;
        copy_gbk_field(c.szNickName, sizeof c.szNickName, seat.nick_gbk.c_str());
    }
    out.wWatchers = static_cast<WORD>(std::min<std::size_t>(0xFFFF, t.watchers.size()));
    out.cbNoWatchers = t.watchable ? 0 : 1;
}

bool Table_Server::lobby_held(const Player& player, WORD& table, WORD& chair) const
{
    if (player.account == 0)
        return false;
    // Held since a drop, or still taken by a connection that has not
    // noticed it is gone: either way the player gets it back.
    for (const auto& t : tables_)
        for (int i = 0; i < GAME_PLAYER; ++i)
            if (t->chairs[i].kind == Chair::human && t->chairs[i].player.account == player.account) {
                table = static_cast<WORD>(t->index);
                chair = static_cast<WORD>(i);
                return true;
            }
    return false;
}

// Watching. Every chair's traffic is kept for its watchers as long as the
// table's delay asks, from a starting picture taken at most
// watch_picture_ms before: a watcher who comes mid-game begins with the
// latest picture that is at least the delay old, then hears what the chair
// heard after it, each message once its time plus the delay has come on
// the server's clock (never sooner).

void Table_Server::Picture_Sink::table_send(int, WORD main, WORD sub, const void* data, WORD size)
{
    append_frame(*out, main, sub, data, size);
}

void Table_Server::feed(Table& t, int chair, WORD main, WORD sub, const void* data, WORD size)
{
    if (!t.watchable || chair < 0 || chair >= GAME_PLAYER)
        return;
    Feed& f = t.feeds[chair];
    if (f.entries.empty() || f.entries.back().picture || f.entries.back().at != now_ ||
        f.first + f.entries.size() <= f.served) {
        f.entries.push_back(Feed_Entry{now_, false, {}});
        t.watch_due = std::min(t.watch_due, now_ + t.delay_ms);
    }
    std::vector<std::uint8_t>& frames = f.entries.back().frames;
    const std::size_t before = frames.size();
    append_frame(frames, main, sub, data, size);
    f.bytes += frames.size() - before;
}

void Table_Server::feed_all(Table& t, WORD main, WORD sub, const void* data, WORD size)
{
    for (int chair = 0; chair < GAME_PLAYER; ++chair)
        feed(t, chair, main, sub, data, size);
}

void Table_Server::take_pictures(Table& t)
{
    t.picture_at = now_;
    Picture_Sink sink;
    for (int chair = 0; chair < GAME_PLAYER; ++chair) {
        Feed& f = t.feeds[chair];
        Feed_Entry e{now_, true, {}};
        for (int other = 0; other < GAME_PLAYER; ++other)
            if (t.chairs[other].kind != Chair::empty) {
                const Tbl_User rec = user_record(t, other);
                append_frame(e.frames, MDM_TABLE, SUB_T_ENTER, &rec, sizeof rec);
            }
        sink.out = &e.frames;
        t.game.picture(chair, sink);
        f.bytes += e.frames.size();
        f.entries.push_back(std::move(e));
        t.watch_due = std::min(t.watch_due, now_ + t.delay_ms);
        trim_feed(t, f);
    }
}

// Drops what no watcher needs any more: everything before the latest
// picture that is already the delay old, and nothing a watcher has not heard.
void Table_Server::trim_feed(Table& t, Feed& f)
{
    std::uint64_t keep_from = f.first;
    for (std::size_t i = 0; i < f.entries.size(); ++i) {
        const Feed_Entry& e = f.entries[i];
        if (e.at + t.delay_ms > now_)
            break;
        if (e.picture)
            keep_from = f.first + i;
    }
    const int chair = static_cast<int>(&f - t.feeds);
    for (const Connection* w : t.watchers)
        if (w->watch_chair == chair)
            keep_from = std::min(keep_from, w->cursor);
    while (f.first < keep_from && !f.entries.empty()) {
        f.bytes -= f.entries.front().frames.size();
        f.entries.pop_front();
        ++f.first;
    }
}

int Table_Server::look_on(Connection& c, const Frame_Reader::Frame& frame)
{
    if (frame.size != sizeof(Lobby_Look))
        return ACC_NO_SEAT;
    Lobby_Look ask;
    std::memcpy(&ask, frame.data, sizeof ask);
    if (c.chair >= 0)
        return ACC_ALREADY;
    if (ask.wTableID >= tables() || ask.wChairID >= GAME_PLAYER)
        return ACC_NO_SEAT;
    Table& t = *tables_[ask.wTableID];
    if (!t.watchable)
        return ACC_NO_WATCHERS;
    if (t.chairs[ask.wChairID].kind == Chair::empty)
        return ACC_NOBODY_THERE;
    if (c.watch_table >= 0)
        stop_watching(c); // another chair: the same connection follows it instead
    if (watcher_count_ >= limits_.watchers)
        return ACC_WATCHERS_FULL;
    if (t.picture_at == 0 || t.feeds[ask.wChairID].entries.empty())
        take_pictures(t);
    // The latest picture already the delay old; else the oldest, which
    // the watcher waits for.
    Feed& f = t.feeds[ask.wChairID];
    std::uint64_t start = 0;
    bool found = false;
    for (std::size_t i = 0; i < f.entries.size(); ++i) {
        if (!f.entries[i].picture)
            continue;
        if (!found || f.entries[i].at + t.delay_ms <= now_)
            start = f.first + i;
        found = true;
        if (f.entries[i].at + t.delay_ms > now_)
            break;
    }
    c.watch_table = t.index;
    c.watch_chair = ask.wChairID;
    c.cursor = start;
    c.started = false;
    c.user_id = allocate_user_id();
    t.watchers.push_back(&c);
    t.watch_due = 0;
    ++watcher_count_;
    --waiting_;
    lobby_.table_changed(t.index);
    const Lobby_Looking answer{c.user_id, ask.wTableID, ask.wChairID, t.delay_ms};
    c.stream->send_frame(MDM_ACCOUNT, SUB_L_LOOKING, &answer, sizeof answer);
    return ACC_OK;
}

void Table_Server::stop_watching(Connection& c)
{
    if (c.watch_table < 0)
        return;
    Table& t = *tables_[static_cast<std::size_t>(c.watch_table)];
    t.watchers.erase(std::remove(t.watchers.begin(), t.watchers.end(), &c), t.watchers.end());
    --watcher_count_;
    ++waiting_;
    release_user_id(c.user_id);
    c.user_id = 0;
    c.watch_table = -1;
    c.watch_chair = -1;
    c.came_at = now_;
    lobby_.table_changed(t.index);
}

// After the players' output, a round hands what has fallen due to the
// watchers of the due tables, from where the last round stopped, until its
// slice is used: one shared block per chair, by reference, so however many
// watch a chair its traffic is framed and copied once. The writing is
// write_watchers', in the rest of the slice.
void Table_Server::serve_watchers(std::uint64_t until_us)
{
    const std::size_t count = tables_.size();
    std::size_t n = 0;
    for (; n < count && (n == 0 || steady_now_us() < until_us); ++n) {
        Table& t = *tables_[(watch_cursor_ + n) % count];
        if (!t.watchable)
            continue;
        if (now_ >= t.picture_at + limits_.watch_picture_ms)
            take_pictures(t);
        if (now_ < t.watch_due)
            continue;
        if (t.watchers.empty()) {
            t.watch_due = UINT64_MAX; // a watcher who comes looks at once
            continue;
        }
        std::uint64_t next_due = UINT64_MAX;
        for (int chair = 0; chair < GAME_PLAYER; ++chair) {
            serve_chair(t, chair);
            const Feed& f = t.feeds[chair];
            const std::size_t i = static_cast<std::size_t>(std::max(f.served, f.first) - f.first);
            if (i < f.entries.size())
                next_due = std::min(next_due, f.entries[i].at + t.delay_ms);
            // A watcher still waiting for its picture waits for that one.
            for (const Connection* w : t.watchers)
                if (w->watch_chair == chair && !w->started && w->cursor >= f.first &&
                    w->cursor - f.first < f.entries.size())
                    next_due = std::min(next_due, f.entries[w->cursor - f.first].at + t.delay_ms);
        }
        // What falls due within the next step goes together: a watcher's
        // writes are a few a second, whatever the table says.
        t.watch_due = next_due == UINT64_MAX ? next_due : std::max(next_due, now_ + watch_step());
    }
    // The tables not looked at are the next round's first; the next round
    // waits for nothing only if one of them is due already.
    const std::size_t first = watch_cursor_;
    watch_cursor_ = (watch_cursor_ + n) % count;
    watch_more_ = false;
    for (std::size_t k = n; k < count && !watch_more_; ++k) {
        const Table& t = *tables_[(first + k) % count];
        watch_more_ = t.watchable && (now_ >= t.watch_due || now_ >= t.picture_at + limits_.watch_picture_ms);
    }
}

std::uint64_t Table_Server::watch_step() const
{
    const std::uint64_t crowd =
        limits_.watch_writes_per_second ? std::uint64_t(watcher_count_) * 1000u / limits_.watch_writes_per_second : 0;
    return std::max<std::uint64_t>(limits_.watch_step_ms, crowd);
}

void Table_Server::serve_chair(Table& t, int chair)
{
    Feed& f = t.feeds[chair];
    // Entries before `due` are at least the delay old.
    std::size_t due = 0;
    while (due < f.entries.size() && f.entries[due].at + t.delay_ms <= now_)
        ++due;
    const std::uint64_t due_seq = f.first + due;
    const std::uint64_t from = std::max(f.served, f.first);
    // The chair's block for the watchers who have heard everything before it.
    Frame_Stream::Shared_Bytes block;
    for (Connection* w : t.watchers) {
        if (w->watch_chair != chair || w->closing || w->stream->dead())
            continue;
        if (!w->started) {
            // Its own start: the picture it was given, then what came after.
            if (w->cursor < f.first || w->cursor >= due_seq)
                continue;
            auto own = std::make_shared<std::vector<std::uint8_t>>();
            for (std::size_t i = static_cast<std::size_t>(w->cursor - f.first); i < due; ++i) {
                const Feed_Entry& e = f.entries[i];
                if (e.picture == !w->started) {
                    w->started = true;
                    own->insert(own->end(), e.frames.begin(), e.frames.end());
                }
            }
            w->cursor = due_seq;
            queue_watcher(*w, std::move(own));
            continue;
        }
        if (!block) {
            auto bytes = std::make_shared<std::vector<std::uint8_t>>();
            for (std::uint64_t n = from; n < due_seq; ++n) {
                const Feed_Entry& e = f.entries[static_cast<std::size_t>(n - f.first)];
                if (!e.picture)
                    bytes->insert(bytes->end(), e.frames.begin(), e.frames.end());
            }
            block = std::move(bytes);
        }
        w->cursor = due_seq;
        queue_watcher(*w, block);
    }
    f.served = std::max(f.served, due_seq);
}

void Table_Server::queue_watcher(Connection& w, Frame_Stream::Shared_Bytes bytes)
{
    if (bytes->empty() || !w.stream->send_shared(std::move(bytes)))
        return;
    if (!w.watch_queued) {
        w.watch_queued = true;
        watch_out_.push_back(w.stream->get_event_id());
    }
}

// Writes the watchers' output, in the order it came, for at most the
// round's slice: however many watch, a round never stands long between a
// player's strike and its answer. A watcher that does not keep up is
// dropped, never waited for.
void Table_Server::write_watchers(std::uint64_t until)
{
    if (watch_out_.empty())
        return;
    do {
        const unsigned id = watch_out_.front();
        watch_out_.pop_front();
        Connection* w = id < by_id_.size() ? by_id_[id] : nullptr;
        if (!w || !w->watch_queued)
            continue;
        w->watch_queued = false;
        if (w->closing || w->stream->dead())
            continue;
        const std::uint64_t writes = w->stream->writes();
        w->stream->flush(now_);
        counters_.writes += w->stream->writes() - writes;
        const std::uint64_t backlog = w->stream->backlog_since();
        if (w->watch_table >= 0 &&
            (w->stream->queued() > limits_.watch_backlog_bytes || (backlog && now_ >= backlog + limits_.watch_slow_ms)))
            close_connection(*w, "watcher does not keep up");
    } while (!watch_out_.empty() && steady_now_us() < until);
}

void Table_Server::set_watching(int table, bool allowed, std::uint32_t delay_ms)
{
    if (table < 0 || table >= tables())
        return;
    Table& t = *tables_[static_cast<std::size_t>(table)];
    t.delay_ms = std::min(delay_ms, Max_Watch_Delay_Ms);
    t.watchable = allowed && limits_.watchers > 0;
    if (!t.watchable) {
        const std::vector<Connection*> gone = t.watchers;
        for (Connection* w : gone) {
            stop_watching(*w);
            close_connection(*w, "the table stopped taking watchers");
        }
        for (Feed& f : t.feeds)
            f = Feed();
        t.picture_at = 0;
    }
    lobby_.table_changed(table);
}

unsigned Table_Server::watchers_at(int table) const
{
    return table >= 0 && table < tables() ? static_cast<unsigned>(tables_[table]->watchers.size()) : 0;
}

std::size_t Table_Server::feed_bytes() const
{
    std::size_t n = 0;
    for (const auto& t : tables_)
        for (const Feed& f : t->feeds)
            n += f.bytes;
    return n;
}

} // namespace hall
