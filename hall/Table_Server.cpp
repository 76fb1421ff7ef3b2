/*
 * Drives the table from a single loop: each round polls the network, ticks the table and the bots,
 * and then clears away dead connections. Frames from seated halls go into the table, and what the
 * table says comes back through table_send, which picks a bot or a stream by chair. A chair and
 * its connection refer to each other and have to be changed together. Connections are erased only
 * at the end of a round, so pointers to them hold while callbacks run.
 */
#include "Table_Server.h"

#include "Hall_Text.h"

#include <cstring>
#include <random>

namespace hall {

namespace {

const char* const bot_names[GAME_PLAYER] = {"土拨鼠阿福", "铁锤小王", "雷神老李", "金锄头"};

} // namespace

// The poller has one place more than there are connections, for the listener. The seed arithmetic
// wraps at 32 bits: rules.seed 0 gives 7, and 1 gives 2654435768.
Table_Server::Table_Server(const Table_Rules& rules, int bots)
    : table_(rules, *this), poll_(Max_Connections + 1), bots_wanted_(bots < 0 ? 0 : bots > 4 ? 4 : bots),
      bot_seed_(rules.seed * 2654435761u + 7)
{
    // Pushed from 64 down to 1, so the first connection takes id 1 from the back. Id 0 is left out
    // because the listener uses it.
    for (unsigned id = Max_Connections; id >= 1; --id)
        free_ids_.push_back(id);
    // Two bots take chairs 3 and 2, which leaves 0 and 1, where join looks first, to people.
    for (int i = 0; i < bots_wanted_; ++i)
        seat_bot(GAME_PLAYER - 1 - i);
}

Table_Server::~Table_Server()
{
    for (auto& c : connections_)
        c->stream->shut();
    // listener_ is declared after poll_ and so destroyed before it; the poller must let go of it
    // here.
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
        // Tries up to 64 random ports from 20000 to 60999 and keeps the first that opens; if none
        // does, listen fails.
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

void Table_Server::operator()(kivn::Socket socket, kivn::Socket_Address&)
{
    if (free_ids_.empty()) {
        socket.close();
        ++dropped_;
        return;
    }
    auto c = std::make_unique<Connection>();
    c->stream = std::make_unique<Frame_Stream>(*this, poll_);
    const unsigned id = free_ids_.back();
    free_ids_.pop_back();
    if (!c->stream->attach(socket, id)) {
        // A failed attach returns the id at once; after a successful one, only reap gives it back.
        free_ids_.push_back(id);
        ++dropped_;
        return;
    }
    connections_.push_back(std::move(c));
}

Table_Server::Connection* Table_Server::find(Frame_Stream& stream)
{
    for (auto& c : connections_)
        if (c->stream.get() == &stream)
            return c.get();
    return nullptr;
}

bool Table_Server::on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame)
{
    Connection* c = find(stream);
    if (!c)
        return false;
    if (c->chair < 0) {
        // Nothing but a join is heard from a hall that has no seat.
        if (frame.main != MDM_TABLE || frame.sub != SUB_T_JOIN)
            return false;
        return join(*c, frame);
    }
    // Once a hall is seated this returns true for every frame. A message the table turns down, an
    // unknown command or a second join only adds to bad_messages.
    if (frame.main == MDM_GAME || frame.main == MDM_GF_FRAME) {
        if (!table_.on_message(c->chair, frame.main, frame.sub, frame.data, frame.size, now_))
            ++c->bad_messages;
        return true;
    }
    ++c->bad_messages;
    return true;
}

bool Table_Server::join(Connection& c, const Frame_Reader::Frame& frame)
{
    // Refusal code 2 means a join record of the wrong size; code 1, further down, means that no
    // chair is empty or held by a bot.
    if (frame.size != sizeof(Tbl_Join)) {
        Tbl_Refuse refuse{2};
        c.stream->send_frame(MDM_TABLE, SUB_T_REFUSE, &refuse, sizeof refuse);
        return false;
    }
    Tbl_Join rec;
    std::memcpy(&rec, frame.data, sizeof rec);
    // The name may arrive without a terminator; the forced zero bounds the read when it becomes a
    // string below.
    rec.szNickName[sizeof rec.szNickName - 1] = 0;

    int chair = -1;
    for (int i = 0; i < GAME_PLAYER && chair < 0; ++i)
        if (chairs_[i].kind == Chair::empty)
            chair = i;
    // A full table of bots makes room for a person.
    for (int i = 0; i < GAME_PLAYER && chair < 0; ++i)
        if (chairs_[i].kind == Chair::robot) {
            // The joining connection still has chair -1, so news of the bot's leaving goes only to
            // halls already seated. With people in 0 and 1 and bots in 2 and 3, chair 2 is taken.
            unseat(i);
            chair = i;
        }
    if (chair < 0) {
        Tbl_Refuse refuse{1};
        c.stream->send_frame(MDM_TABLE, SUB_T_REFUSE, &refuse, sizeof refuse);
        return false;
    }

    Chair& seat = chairs_[chair];
    seat.kind = Chair::human;
    seat.user_id = next_user_id_++;
    seat.nick_gbk = rec.szNickName;
    // Has to be set before table_.seat, because table_send finds the stream through the chair.
    seat.connection = &c;
    c.chair = chair;
    c.user_id = seat.user_id;

    // The hall is told its own seat first, then who else is there, then its own entry. The table
    // seats it last, so anything the table sends on seating follows these.
    Tbl_Seat answer{seat.user_id, 0, static_cast<WORD>(chair)};
    c.stream->send_frame(MDM_TABLE, SUB_T_SEAT, &answer, sizeof answer);
    for (int i = 0; i < GAME_PLAYER; ++i)
        if (chairs_[i].kind != Chair::empty && i != chair)
            send_user(c, i);
    send_user(c, chair);
    broadcast_user(chair, &c);
    table_.seat(chair, seat.nick_gbk, now_);
    return true;
}

void Table_Server::seat_bot(int chair)
{
    Chair& seat = chairs_[chair];
    seat.kind = Chair::robot;
    seat.user_id = next_user_id_++;
    seat.nick_gbk = utf8_to_gbk(bot_names[chair]);
    // The bot must exist before table_.seat, or table_send would drop what the table tells it.
    // Seeds lie 7919 apart by chair, so chair 3 gets bot_seed_ + 23757, and a bot seated there
    // again starts from the same seed.
    seat.bot = std::make_unique<Bot_Player>(chair, bot_seed_ + static_cast<std::uint32_t>(chair) * 7919u);
    broadcast_user(chair, nullptr);
    table_.seat(chair, seat.nick_gbk, now_);
}

void Table_Server::unseat(int chair)
{
    Chair& seat = chairs_[chair];
    if (seat.kind == Chair::empty)
        return;
    // Filled before the chair is cleared. table_.leave also runs while the chair keeps its kind
    // and bot, so messages sent during the leave still find their way.
    Tbl_Leave leave{seat.user_id, static_cast<WORD>(chair), 0};
    const DWORD user_id = seat.user_id;
    table_.leave(chair);
    seat.kind = Chair::empty;
    seat.bot.reset();
    seat.connection = nullptr;
    seat.user_id = 0;
    seat.nick_gbk.clear();
    for (auto& c : connections_)
        if (c->chair >= 0 && c->user_id != user_id && !c->stream->dead())
            c->stream->send_frame(MDM_TABLE, SUB_T_LEAVE, &leave, sizeof leave);
}

void Table_Server::send_user(Connection& to, int chair)
{
    const Chair& seat = chairs_[chair];
    Tbl_User rec{};
    rec.dwUserID = seat.user_id;
    rec.wTableID = 0;
    rec.wChairID = static_cast<WORD>(chair);
    // Players are announced before the table seats them; until it counts the chair as occupied,
    // the starting gold is shown.
    rec.lScore = table_.occupied(chair) ? table_.seat_at(chair).gold : table_.rules().start_gold;
    rec.cbIsBot = seat.kind == Chair::robot ? 1 : 0;
    copy_gbk_field(rec.szNickName, sizeof rec.szNickName, seat.nick_gbk.c_str());
    to.stream->send_frame(MDM_TABLE, SUB_T_ENTER, &rec, sizeof rec);
}

void Table_Server::broadcast_user(int chair, Connection* except)
{
    for (auto& c : connections_)
        if (c.get() != except && c->chair >= 0 && !c->stream->dead())
            send_user(*c, chair);
}

void Table_Server::table_send(int chair, WORD main, WORD sub, const void* data, WORD size)
{
    // The observer sees each message first, even one that then goes nowhere because the chair is
    // empty or its stream is dead.
    if (observer_)
        observer_->table_message(chair, main, sub, data, size);
    Chair& seat = chairs_[chair];
    if (seat.kind == Chair::robot && seat.bot)
        seat.bot->receive(main, sub, data, size, now_);
    else if (seat.kind == Chair::human && seat.connection && !seat.connection->stream->dead())
        seat.connection->stream->send_frame(main, sub, data, size);
}

Bot_Player* Table_Server::bot_at(int chair)
{
    if (chair < 0 || chair >= GAME_PLAYER)
        return nullptr;
    return chairs_[chair].bot.get();
}

int Table_Server::humans() const
{
    int n = 0;
    for (const Chair& c : chairs_)
        n += c.kind == Chair::human ? 1 : 0;
    return n;
}

unsigned Table_Server::connections() const { return static_cast<unsigned>(connections_.size()); }

void Table_Server::set_bots_active(bool on)
{
    for (Chair& c : chairs_)
        if (c.bot)
            c.bot->set_active(on);
}

void Table_Server::reap()
{
    // The index moves on only past a live connection; after an erase the next one has slid into
    // the same place.
    for (std::size_t i = 0; i < connections_.size();) {
        Connection& c = *connections_[i];
        if (!c.stream->dead()) {
            ++i;
            continue;
        }
        const unsigned id = c.stream->get_event_id();
        c.stream->shut();
        ++dropped_;
        if (c.chair >= 0 && chairs_[c.chair].connection == &c) {
            const int chair = c.chair;
            chairs_[chair].connection = nullptr;
            unseat(chair);
            // Keep the table as full of bots as it was asked to be.
            int bots = 0;
            // With three bots wanted and two left because one made room for a person, the freed
            // chair gets a bot. With all three still seated it stays empty.
            for (const Chair& ch : chairs_)
                bots += ch.kind == Chair::robot ? 1 : 0;
            if (bots + humans() < bots_wanted_ + humans() && bots < bots_wanted_)
                seat_bot(chair);
        }
        if (id != kivn::Event::invalid_id)
            free_ids_.push_back(id);
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void Table_Server::run_once(long wait_us, std::uint64_t now)
{
    // Stored before polling, because frames handled inside perform pass now_ on to the table and
    // the bots.
    now_ = now;
    // The wait is split into seconds and microseconds: 1500000 becomes 1 and 500000.
    poll_.perform(false, wait_us / 1000000, wait_us % 1000000);
    table_.tick(now_);
    for (Chair& c : chairs_)
        if (c.bot)
            c.bot->tick(table_, now_);
    reap();
}

} // namespace hall
