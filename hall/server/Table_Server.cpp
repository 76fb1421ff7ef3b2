#include "server/Table_Server.h"

#include "wire/Hall_Text.h"

#include <algorithm>
#include <cstring>
#include <random>

namespace hall {

namespace {

const char* const bot_names[GAME_PLAYER] = {"土拨鼠阿福", "铁锤小王", "雷神老李", "金锄头"};

// Halls that may wait for a seat at once, on top of the chairs: enough for
// a whole server's worth of players arriving together.
unsigned waiting_room(int tables) { return std::max(64u, static_cast<unsigned>(tables) * GAME_PLAYER); }

int table_count(int tables) { return tables < 1 ? 1 : tables; }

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

Table_Server::Table_Server(const Table_Rules& rules, int bots, int tables, const Server_Limits& limits)
    : limits_(limits), max_connections_(connection_slots(tables)),
      // Ids 1 .. max_connections for the halls, 0 for the listener.
      poll_(static_cast<int>(max_connections_ + 1)), bots_wanted_(bots < 0 ? 0 : bots > 4 ? 4 : bots),
      bot_seed_(rules.seed * 2654435761u + 7), lobby_(*this, nullptr, max_connections_)
{
    by_id_.assign(max_connections_ + 1, nullptr);
    for (int i = 0; i < table_count(tables); ++i) {
        Table_Rules r = rules;
        r.seed = rules.seed + static_cast<std::uint32_t>(i) * 7919u;
        tables_.push_back(std::make_unique<Table>(*this, i, r));
    }
    for (unsigned id = max_connections_; id >= 1; --id)
        free_ids_.push_back(id);
    for (auto& t : tables_)
        for (int i = 0; i < bots_wanted_; ++i)
            seat_bot(*t, GAME_PLAYER - 1 - i);
}

Table_Server::~Table_Server()
{
    for (auto& c : connections_)
        c->stream->shut();
    if (listener_.is_open())
        poll_.remove_read(&listener_);
}

bool Table_Server::listen(const std::string& host, WORD port)
{
    kivn::Socket_Address local;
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
    return poll_.insert_read(&listener_);
}

void Table_Server::set_directory(Player_Directory* directory) { lobby_.set_directory(directory); }

void Table_Server::operator()(kivn::Socket socket, kivn::Socket_Address& peer)
{
    if (free_ids_.empty() || waiting_ >= waiting_room(tables())) {
        socket.close();
        ++dropped_;
        return;
    }
    auto c = std::make_unique<Connection>();
    c->stream = std::make_unique<Frame_Stream>(*this, poll_);
    c->came_at = now_;
    c->refilled_at = now_;
    c->tokens = limits_.frame_burst;
    const unsigned id = free_ids_.back();
    free_ids_.pop_back();
    if (!c->stream->attach(socket, id)) {
        free_ids_.push_back(id);
        ++dropped_;
        return;
    }
    by_id_[id] = c.get();
    c->address = peer.get_address();
    if (lobby_.directory())
        c->stream->set_gate(&gate_);
    lobby_.opened(id, c->address);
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
    if (!log_ || c.logged >= limits_.logged_refusals)
        return;
    ++c.logged;
    std::fprintf(log_, "thumpit-hall: connection %u (table %d chair %d user %u): %s%s\n", c.stream->get_event_id(),
                 c.table, c.chair, static_cast<unsigned>(c.user_id), what,
                 c.logged == limits_.logged_refusals ? " (further refusals of this connection only counted)" : "");
    std::fflush(log_);
}

void Table_Server::refused(Table& t, int chair, const char* why)
{
    Connection* c = chair >= 0 && chair < GAME_PLAYER ? t.chairs[chair].connection : nullptr;
    if (c)
        note(*c, why);
    else
        ++refusals_; // a bot's: only counted
}

// A bucket per connection: a person's game sends a few records a second,
// never dozens for long.
bool Table_Server::take_token(Connection& c)
{
    if (now_ > c.refilled_at) {
        c.tokens = std::min<double>(limits_.frame_burst,
                                    c.tokens + (now_ - c.refilled_at) * limits_.frames_per_second / 1000.0);
        c.refilled_at = now_;
    }
    if (c.tokens >= 1.0) {
        c.tokens -= 1.0;
        return true;
    }
    ++c.flooded;
    ++flood_drops_;
    return false;
}

bool Table_Server::on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame)
{
    Connection* c = find(stream);
    if (!c)
        return false;
    if (!take_token(*c)) {
        if (c->flooded == 1)
            note(*c, "sends faster than allowed; frames dropped");
        if (c->flooded >= limits_.flood_drops_to_close) {
            note(*c, "flood: connection closed");
            return false;
        }
        return true;
    }
    if (frame.main == MDM_ACCOUNT)
        return lobby_.on_frame(c->stream->get_event_id(), frame.sub, frame.data, frame.size, now_);
    if (c->chair < 0) {
        // Nothing but a join (or the accounts' records) is heard from a
        // hall that has no seat.
        if (frame.main != MDM_TABLE || frame.sub != SUB_T_JOIN) {
            note(*c, "message before the join");
            return false;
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
            return false;
        return true;
    }
    ++c->bad_messages;
    note(*c, "unknown message");
    return true;
}

bool Table_Server::join(Connection& c, const Frame_Reader::Frame& frame)
{
    if (frame.size != sizeof(Tbl_Join)) {
        Tbl_Refuse refuse{2};
        c.stream->send_frame(MDM_TABLE, SUB_T_REFUSE, &refuse, sizeof refuse);
        note(c, "malformed join");
        return false;
    }
    Tbl_Join rec;
    std::memcpy(&rec, frame.data, sizeof rec);
    rec.szNickName[sizeof rec.szNickName - 1] = 0;
    const unsigned id = c.stream->get_event_id();
    if (!lobby_.directory() && !lobby_.identified(id))
        lobby_.claim_name(id, rec.szNickName); // without accounts a hall is known by the name it gives
    const int r = sit(c, -1, -1);
    if (r == ACC_OK)
        return true;
    if (r == ACC_SEATED_ELSEWHERE) {
        Acc_Refuse refuse{ACC_SEATED_ELSEWHERE, "you sit at another table already"};
        c.stream->send_frame(MDM_ACCOUNT, SUB_A_REFUSE, &refuse, sizeof refuse);
        return true;
    }
    Tbl_Refuse refuse{1};
    c.stream->send_frame(MDM_TABLE, SUB_T_REFUSE, &refuse, sizeof refuse);
    return false;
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
        if (chair >= 0) {
            table = t.get();
            break;
        }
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
    seat.user_id = player.user_id != 0 ? player.user_id : next_user_id_++;
    seat.nick_gbk = player.name_gbk;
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

    Tbl_Seat answer{seat.user_id, static_cast<WORD>(table->index), static_cast<WORD>(chair)};
    c.stream->send_frame(MDM_TABLE, SUB_T_SEAT, &answer, sizeof answer);
    for (int i = 0; i < GAME_PLAYER; ++i)
        if (table->chairs[i].kind != Chair::empty && i != chair)
            send_user(c, *table, i);
    send_user(c, *table, chair);
    broadcast_user(*table, chair, &c);
    table->game.seat(chair, seat.nick_gbk, now_, gold);
    lobby_.table_changed(table->index);
    return ACC_OK;
}

void Table_Server::seat_bot(Table& t, int chair)
{
    Chair& seat = t.chairs[chair];
    seat.kind = Chair::robot;
    seat.user_id = next_user_id_++;
    seat.nick_gbk = utf8_to_gbk(bot_names[chair]);
    seat.bot = std::make_unique<Bot_Player>(
        chair, bot_seed_ + static_cast<std::uint32_t>(chair) * 7919u + static_cast<std::uint32_t>(t.index) * 104729u);
    broadcast_user(t, chair, nullptr);
    t.game.seat(chair, seat.nick_gbk, now_);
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
    seat.kind = Chair::empty;
    seat.bot.reset();
    seat.connection = nullptr;
    seat.user_id = 0;
    seat.nick_gbk.clear();
    if (seat.player.account != 0 && lobby_.directory())
        lobby_.directory()->release_seat(seat.player);
    seat.player = Player();
    seat.touched = false;
    lobby_.table_changed(t.index);
    for (const Chair& other : t.chairs)
        if (other.kind == Chair::human && other.connection && other.user_id != user_id &&
            !other.connection->stream->dead())
            other.connection->stream->send_frame(MDM_TABLE, SUB_T_LEAVE, &leave, sizeof leave);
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

void Table_Server::send_user(Connection& to, Table& t, int chair)
{
    const Chair& seat = t.chairs[chair];
    Tbl_User rec{};
    rec.dwUserID = seat.user_id;
    rec.wTableID = static_cast<WORD>(t.index);
    rec.wChairID = static_cast<WORD>(chair);
    rec.lScore = t.game.occupied(chair) ? t.game.seat_at(chair).gold : t.game.rules().start_gold;
    rec.cbIsBot = seat.kind == Chair::robot ? 1 : 0;
    copy_gbk_field(rec.szNickName, sizeof rec.szNickName, seat.nick_gbk.c_str());
    to.stream->send_frame(MDM_TABLE, SUB_T_ENTER, &rec, sizeof rec);
}

void Table_Server::broadcast_user(Table& t, int chair, Connection* except)
{
    for (const Chair& other : t.chairs)
        if (other.kind == Chair::human && other.connection && other.connection != except &&
            !other.connection->stream->dead())
            send_user(*other.connection, t, chair);
}

void Table_Server::send_to_chair(Table& t, int chair, WORD main, WORD sub, const void* data, WORD size)
{
    if (observer_)
        observer_->table_message(chair, main, sub, data, size);
    Chair& seat = t.chairs[chair];
    if (seat.kind == Chair::robot && seat.bot)
        seat.bot->receive(main, sub, data, size, now_);
    else if (seat.kind == Chair::human && seat.connection && !seat.connection->stream->dead())
        seat.connection->stream->send_frame(main, sub, data, size);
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
        if (c->chair < 0 && !c->stream->dead() && now_ >= c->came_at + limits_.join_timeout_ms &&
            !lobby_.busy(c->stream->get_event_id())) {
            note(*c, "no join in time");
            c->stream->kill("no join in time");
        }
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
        if (!c.stream->dead()) {
            ++i;
            continue;
        }
        const unsigned id = c.stream->get_event_id();
        c.stream->shut();
        lobby_.closed(id);
        ++dropped_;
        if (c.chair < 0)
            --waiting_;
        if (c.table >= 0 && c.chair >= 0 && tables_[c.table]->chairs[c.chair].connection == &c) {
            Table& t = *tables_[c.table];
            const int chair = c.chair;
            t.chairs[chair].connection = nullptr;
            if (t.chairs[chair].player.account != 0 && limits_.hold_ms > 0) {
                hold(t, chair);
            } else {
                unseat(t, chair);
                refill_bots(t, chair);
            }
        }
        if (id != kivn::Event::invalid_id) {
            free_ids_.push_back(id);
            if (id < by_id_.size())
                by_id_[id] = nullptr;
        }
        connections_[i] = std::move(connections_.back());
        connections_.pop_back();
    }
}

void Table_Server::run_once(long wait_us, std::uint64_t now)
{
    now_ = now;
    const bool gated = lobby_.directory() != nullptr;
    if (gated)
        gate_.close();
    poll_.perform(false, wait_us / 1000000, wait_us % 1000000);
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
    reap();
    if (gated) {
        commit_round();
        gate_.open();
    }
}

// A player with an account whose connection went keeps his chair a while.
void Table_Server::hold(Table& t, int chair)
{
    Chair& seat = t.chairs[chair];
    seat.held_until = now_ + limits_.hold_ms;
    ++held_;
    t.game.hold(chair);
    lobby_.table_changed(t.index);
    if (log_) {
        std::fprintf(log_, "thumpit-hall: table %d chair %d (user %u) dropped; held for %u s\n", t.index, chair,
                     static_cast<unsigned>(seat.user_id), limits_.hold_ms / 1000);
        std::fflush(log_);
    }
}

void Table_Server::expire_holds()
{
    if (held_ == 0)
        return;
    for (auto& t : tables_)
        for (int i = 0; i < GAME_PLAYER; ++i) {
            Chair& seat = t->chairs[i];
            if (seat.kind != Chair::human || seat.held_until == 0 || now_ < seat.held_until)
                continue;
            seat.held_until = 0;
            --held_;
            if (log_) {
                std::fprintf(log_, "thumpit-hall: table %d chair %d (user %u) did not come back; chair freed\n",
                             t->index, i, static_cast<unsigned>(seat.user_id));
                std::fflush(log_);
            }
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
                Connection* old = seat.connection;
                old->table = -1;
                old->chair = -1;
                ++waiting_; // counted out again when it is reaped
                old->stream->kill("replaced by a new connection of the same player");
                seat.connection = nullptr;
                t.game.hold(i);
            } else if (seat.held_until != 0) {
                seat.held_until = 0;
                --held_;
            }
            seat.connection = &c;
            c.table = t.index;
            c.chair = i;
            c.user_id = seat.user_id;
            --waiting_;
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
        if (log_) {
            std::fprintf(log_, "thumpit-hall: the round's gold could not be kept (%s); %zu player(s) keep their balance\n",
                         error.c_str(), touched_.size());
            std::fflush(log_);
        }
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

int Table_Server::lobby_sit(unsigned id, int table, int chair)
{
    Connection* c = id < by_id_.size() ? by_id_[id] : nullptr;
    if (!c)
        return ACC_NO_SEAT;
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

} // namespace hall
