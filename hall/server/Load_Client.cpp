// Load_Client: many headless players from one process, for load runs against a
// shared game server.
#include "server/Load_Client.h"

#include "CMD_Game_Codec.h"
#include "wire/Hall_Text.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace hall {

namespace {

// In microseconds, so 2.5 seconds, well inside the table's default act_end_wait_ms of 15000.
const std::uint64_t transition_us = 2500000; // an act change plays this long

} // namespace

// The steady clock does not jump when the system time is set, so planned strikes and round trips
// stay right. Its zero point is arbitrary: only compare or subtract these values.
std::uint64_t steady_us()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// A negative seat count gives an empty seat list; cast directly to size_t it would ask for a huge
// one.
Load_Client::Load_Client(const Load_Options& options)
    : options_(options), poll_(kivn::create_poll(options.poll, options.seats + 1)), seats_(static_cast<std::size_t>(options.seats > 0 ? options.seats : 0)),
      rng_(options.seed)
{
}

// The streams were built on this client and its poll, so they are shut here, while both still
// exist.
Load_Client::~Load_Client()
{
    for (Seat& s : seats_)
        if (s.stream)
            s.stream->shut();
}

// Starts a new measuring period. Strikes, results and round trips begin again, but seated, refused
// and lost are carried over because they describe connections that outlive the period.
void Load_Client::reset_figures()
{
    const int seated = figures_.seated, refused = figures_.refused, lost = figures_.lost;
    figures_ = Load_Figures();
    figures_.seated = seated;
    figures_.refused = refused;
    figures_.lost = lost;
}

// True means connected with the first frame handed over, not seated: the chair number comes later,
// in on_frame(). Ids start at 1, and seat_of() treats 0 as no seat.
bool Load_Client::connect_seat(Seat& seat, unsigned id)
{
    kivn::Socket_Address address;
    if (!address.create(options_.host, options_.port))
        return false;
    kivn::Socket socket;
    if (!socket.open_stream())
        return false;
    if (!socket.connect(address)) {
        socket.close();
        return false;
    }
    seat.stream = std::make_unique<Frame_Stream>(*this, *poll_);
    if (!seat.stream->attach(socket, id))
        return false;
    // With three tokens, ids 1 to 3 resume accounts and id 4 joins directly as "load4". An account
    // gets its seat by a longer way: resume, welcome, then the quick request sent from on_frame().
    if (id <= options_.tokens.size()) {
        Acc_Resume resume{};
        std::memcpy(resume.cbToken, options_.tokens[id - 1].data(), sizeof resume.cbToken);
        return seat.stream->send_frame(MDM_ACCOUNT, SUB_A_RESUME, &resume, sizeof resume);
    }
    Tbl_Join join{};
    char nick[32];
    std::snprintf(nick, sizeof nick, "load%u", id);
    copy_gbk_field(join.szNickName, sizeof join.szNickName, nick);
    return seat.stream->send_frame(MDM_TABLE, SUB_T_JOIN, &join, sizeof join);
}

// True if at least one seat connected; a failed one does not stop the rest. After every 32 seats
// the poll runs four times with a wait of 2 ms, so replies are already handled while later seats
// are still connecting.
bool Load_Client::open()
{
    bool any = false;
    for (std::size_t i = 0; i < seats_.size(); ++i) {
        // The call stands left of the ||, since on the right it would be skipped once one seat had
        // connected.
        any = connect_seat(seats_[i], static_cast<unsigned>(i + 1)) || any;
        // The server accepts between our batches: stay inside its backlog.
        if (i % 32 == 31)
            for (int r = 0; r < 4; ++r)
                run_once(2000);
    }
    return any;
}

// The pointer comparison makes sure the stream is the one the seat holds now, not merely one with
// the same id.
Load_Client::Seat* Load_Client::seat_of(Frame_Stream& stream)
{
    const unsigned id = stream.get_event_id();
    if (id == 0 || id > seats_.size())
        return nullptr;
    Seat& s = seats_[id - 1];
    return s.stream.get() == &stream ? &s : nullptr;
}

bool Load_Client::on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame)
{
    Seat* seat = seat_of(stream);
    if (!seat)
        return false;
    const std::uint64_t now = steady_us();
    if (frame.main == MDM_ACCOUNT) {
        if (frame.sub == SUB_A_WELCOME)
            return seat->stream->send_frame(MDM_ACCOUNT, SUB_L_QUICK, nullptr, 0);
        if (frame.sub == SUB_A_REFUSE)
            ++figures_.refused;
        return true;
    }
    if (frame.main == MDM_TABLE) {
        // The exact size is required before the copy, so a short frame is never read past its end.
        if (frame.sub == SUB_T_SEAT && frame.size == sizeof(Tbl_Seat)) {
            Tbl_Seat rec;
            std::memcpy(&rec, frame.data, sizeof rec);
            seat->chair = rec.wChairID;
            ++figures_.seated;
        } else if (frame.sub == SUB_T_REFUSE) {
            ++figures_.refused;
        } else if (frame.sub == SUB_T_HEARTBEAT) {
            stream.send_frame(MDM_TABLE, SUB_T_HEARTBEAT, nullptr, 0);
        }
        return true;
    }
    // The cases below compare a record's chair with the seat's own, so game messages are passed
    // over until the chair is known.
    if (frame.main != MDM_GAME || seat->chair < 0)
        return true;
    switch (frame.sub) {
    case SUB_S_MOLE_UP: {
        CMD_S_MoleUp rec;
        if (game_codec::decode(frame.data, frame.size, rec) != game_codec::Refusal::none || rec.wChairID != seat->chair)
            break;
        ++figures_.mole_ups;
        // Take one draw for each mole sent to this chair, after the chair check and before
        // anything can skip it: the table draws in step, and one draw too many or too few shifts
        // every later pause. With hidden 500, a reaction of 300 and kind 4, the strike is planned
        // 1000 ms from now.
        const std::uint32_t hidden = seat->pause.next_ms();
        const std::uint32_t pause =
            rng_.between(options_.reaction_min_ms, options_.reaction_max_ms);
        // A mole of two hits takes a second swing.
        seat->strike_at_us[rec.nHole] = now + (hidden + pause + (rec.dwMoleKind >= 3 ? 200u : 0u)) * 1000ull;
        next_due_us_ = std::min(next_due_us_, seat->strike_at_us[rec.nHole]);
        break;
    }
    case SUB_S_MOLE_GONE: {
        CMD_S_MoleGone rec;
        // Cancels the planned strike. next_due_us_ is left alone, so at worst one scan comes
        // early, finds nothing and works out the time again.
        if (game_codec::decode(frame.data, frame.size, rec) == game_codec::Refusal::none && rec.wChairID == seat->chair)
            seat->strike_at_us[rec.nHole] = 0;
        break;
    }
    case SUB_S_STRIKE_RESULT: {
        CMD_S_StrikeResult rec{};
        if (game_codec::decode(frame.data, frame.size, rec) != game_codec::Refusal::none || rec.wChairID != seat->chair ||
            rec.nKind == STRIKE_KIND_THUNDER || rec.cbCount < 1)
            break;
        // run_once() strikes one hole per record, so the first entry is enough. A sent time of 0
        // means no strike is waiting there, and the result is not counted.
        const int hole = rec.Entries[0].nHole;
        if (hole >= 0 && hole < MAX_HOLE && seat->sent_at_us[hole]) {
            figures_.round_trip_ms.push_back(static_cast<double>(now - seat->sent_at_us[hole]) / 1000.0);
            seat->sent_at_us[hole] = 0;
            ++figures_.results;
        }
        break;
    }
    case SUB_S_ERROR:
        // The record is not decoded, so the refused hole is unknown and every waiting round trip
        // of the seat is dropped, those of other holes included.
        ++figures_.errors;
        for (std::uint64_t& at : seat->sent_at_us)
            at = 0; // the refused strike is not answered with a result
        break;
    case SUB_S_ACT_CHANGE:
        // Strikes planned for the old act are dropped before the act's end is scheduled.
        for (std::uint64_t& at : seat->strike_at_us)
            at = 0;
        seat->act_end_at_us = now + transition_us;
        next_due_us_ = std::min(next_due_us_, seat->act_end_at_us);
        break;
    default:
        break;
    }
    return true;
}

// Frames are handled inside perform(), which can bring next_due_us_ forward, so the clock is read
// and compared only afterwards. A wait of 2500000 is passed on as 2 seconds and 0.5 million
// microseconds.
void Load_Client::run_once(long wait_us)
{
    poll_->perform(false, wait_us / 1000000, wait_us % 1000000);
    const std::uint64_t now = steady_us();
    if (now < next_due_us_)
        return;
    // Lowered again by anything planned or lost during the scan.
    next_due_us_ = UINT64_MAX;
    std::uint64_t next = UINT64_MAX;
    for (Seat& s : seats_) {
        if (!s.stream)
            continue;
        if (s.stream->dead()) {
            // Counted once per seat, and only if it had a chair; a connection that dies before
            // that is not a lost player.
            if (s.chair >= 0 && !s.lost) {
                s.lost = true;
                ++figures_.lost;
            }
            continue;
        }
        if (s.act_end_at_us && now >= s.act_end_at_us) {
            s.act_end_at_us = 0;
            const auto bytes = game_codec::encode(CMD_C_ActEnd{});
            s.stream->send_frame(MDM_GAME, SUB_C_ACT_END, bytes.data(), bytes.size());
        }
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            if (!s.strike_at_us[hole] || now < s.strike_at_us[hole])
                continue;
            // Cleared before sending, so each planned strike goes out once.
            s.strike_at_us[hole] = 0;
            CMD_C_Strike rec{};
            rec.nKind = STRIKE_KIND_HAMMER;
            rec.cbCount = 1;
            rec.nHoles[0] = hole;
            const auto bytes = game_codec::encode(rec);
            // Read afresh instead of using now, so time spent on earlier seats in this scan does
            // not lengthen the measured round trip.
            s.sent_at_us[hole] = steady_us();
            ++figures_.strikes;
            s.stream->send_frame(MDM_GAME, SUB_C_STRIKE, bytes.data(), bytes.size());
        }
        // Looked at after the sends, so only what is still ahead sets the next scan.
        if (s.act_end_at_us)
            next = std::min(next, s.act_end_at_us);
        for (const std::uint64_t at : s.strike_at_us)
            if (at)
                next = std::min(next, at);
    }
    next_due_us_ = std::min(next_due_us_, next);
}

} // namespace hall
