/*
 * Runs one connection to a game server as a state machine that the window drives by calling
 * poll(). start() packs the account record into ask_ and begins the connect; once the connect is
 * made, connect_round() gives the socket to a Frame_Stream and sends that record. Replies reach
 * on_frame(), which fills the fields the window reads. changes_ goes up when they are worth
 * drawing again. A failure path calls close() first and sets its own state afterwards, because
 * close() leaves State::idle.
 */
#include "lobby/Lobby_Client.h"

#include "wire/Hall_Text.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace hall {

namespace {

const unsigned stream_id = 1;

// A steady clock, so a change of the system time neither shortens nor stretches the connect
// deadline.
std::uint64_t clock_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Overwrites a secret before its memory is given back.
void wipe(std::string& s)
{
    // Volatile keeps the compiler from dropping writes to memory that is not read again. The null
    // pointer for an empty string is not followed, as the loop then has no rounds.
    volatile char* p = s.empty() ? nullptr : &s[0];
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

std::string gbk_field(const char* field, std::size_t size)
{
    // strnlen stops at the field's width, so a name that fills its field with no ending zero is
    // still read within bounds.
    return gbk_to_utf8(std::string(field, strnlen(field, size)));
}

} // namespace

Lobby_Client::Lobby_Client() : poll_(2) {}

Lobby_Client::~Lobby_Client() { close(); }

// Ends whatever is under way, in any state. user_, gold_, nick_ and token_ keep their last values;
// the table list and the ranking are emptied, and changes_ tells the window so.
void Lobby_Client::close()
{
    connecting_.close();
    connect_until_ = 0;
    wipe(ask_);
    if (stream_)
        stream_->shut();
    stream_.reset();
    state_ = State::idle;
    tables_.clear();
    top_.clear();
    ++changes_;
}

bool Lobby_Client::start(const std::string& host, std::uint16_t port, const std::string& name,
                         const std::string& password, bool register_account, const std::string& token)
{
    close();
    refusal_ = 0;
    refusal_text_.clear();
    lost_why_.clear();
    kivn::Socket_Address address;
    // A false return leaves State::idle, set by the close() above.
    if (!address.create(host, port) || !connecting_.open_stream())
        return false;
    // Only a token of exactly 32 bytes resumes; with any other length, an empty one included, the
    // name and password are used.
    if (token.size() == 32) {
        Acc_Resume r{};
        std::memcpy(r.cbToken, token.data(), sizeof r.cbToken);
        ask_sub_ = SUB_A_RESUME;
        ask_.assign(reinterpret_cast<const char*>(&r), sizeof r);
        std::memset(&r, 0, sizeof r);
    } else {
        // Zeroed first, so the bytes after the short strings go out as zeros and not as leftover
        // stack. snprintf cuts a name or password that is too long and still ends it with a zero.
        Acc_Login r{};
        std::snprintf(r.szName, sizeof r.szName, "%s", name.c_str());
        std::snprintf(r.szPassword, sizeof r.szPassword, "%s", password.c_str());
        ask_sub_ = register_account ? SUB_A_REGISTER : SUB_A_LOGIN;
        ask_.assign(reinterpret_cast<const char*>(&r), sizeof r);
        std::memset(&r, 0, sizeof r);
    }
    state_ = State::connecting;
    connect_until_ = clock_ms() + connect_timeout_ms_;
    const int begun = connecting_.connect_begin(address);
    // Negative is a failure at once, positive a connect already made, and zero leaves the rest to
    // poll(). A failure here still returns true, and the caller learns of it from state().
    if (begun < 0) {
        close();
        state_ = State::unreachable;
    } else if (begun > 0)
        connect_round();
    return true;
}

// The deadline is compared before subtracting, since the unsigned difference would wrap once it
// has passed. With a deadline of 15000, a clock of 12000 gives 3000 and one of 15000 or more gives
// 0.
std::uint64_t Lobby_Client::connect_left_ms() const
{
    const std::uint64_t now = clock_ms();
    return state_ == State::connecting && connect_until_ > now ? connect_until_ - now : 0;
}

// The connect is made: the stream takes the socket over and the question
// waiting for it goes out.
void Lobby_Client::connect_round()
{
    // The socket is copied out and connecting_ cleared, so from here on it is closed through the
    // stream and no longer through connecting_.
    kivn::Socket socket = connecting_;
    connecting_.clear();
    connect_until_ = 0;
    stream_ = std::make_unique<Frame_Stream>(*this, poll_);
    // When the stream does not take the socket, it is still ours to close.
    if (!stream_->attach(socket, stream_id)) {
        socket.close();
        close();
        state_ = State::unreachable;
        return;
    }
    // Asking is the state in which on_frame() turns a refusal into State::refused and poll() turns
    // a dead stream into State::lost.
    state_ = State::asking;
    send(ask_sub_, ask_.data(), ask_.size());
    wipe(ask_);
}

// Without a live stream the record is dropped silently, so callers such as ask_ranking() need no
// check of their own.
void Lobby_Client::send(WORD sub, const void* data, std::size_t size)
{
    if (stream_ && !stream_->dead())
        stream_->send_frame(MDM_ACCOUNT, sub, data, size);
}

void Lobby_Client::poll()
{
    if (state_ == State::connecting && !stream_) {
        // Zero means still pending. The result is looked at before the deadline, so a connect made
        // in the very round the time runs out still counts.
        const int result = connecting_.connect_result();
        if (result > 0)
            connect_round();
        else if (result < 0 || clock_ms() >= connect_until_) {
            close();
            state_ = State::unreachable;
        }
    }
    if (!stream_)
        return;
    if (!stream_->dead())
        poll_.perform(false, 0, 0);
    // perform() can run on_frame() and the replay hook, so stream_ is tested again. State::refused
    // is left alone when the stream dies, which keeps the refusal as the outcome shown.
    if (stream_ && stream_->dead() && (state_ == State::in || state_ == State::asking)) {
        lost_why_ = stream_->why() ? stream_->why() : "";
        state_ = State::lost;
    }
}

void Lobby_Client::ask_ranking() { send(SUB_L_TOP_ASK, nullptr, 0); }

// Unknown main and sub ids are passed over with true, so a server may send records this client
// does not know. A wrong size answers false, except for a table list, which table_frame() just
// ignores.
bool Lobby_Client::on_frame(Frame_Stream&, const Frame_Reader::Frame& frame)
{
    if (frame.main == MDM_TABLE && frame.sub == SUB_T_HEARTBEAT) {
        stream_->send_frame(MDM_TABLE, SUB_T_HEARTBEAT, nullptr, 0);
        return true;
    }
    if (frame.main == MDM_TABLE && frame.sub == SUB_T_REFUSE) {
        Tbl_Refuse rec;
        // -1 marks a refusal that came as a table record, which has no nReason of the account
        // kind.
        refusal_ = -1;
        refusal_text_ = read_refuse(frame.data, frame.size, rec) ? describe_refuse(rec) : "refused";
        state_ = State::refused;
        return false;
    }
    if (frame.main != MDM_ACCOUNT)
        return true;
    switch (frame.sub) {
    case SUB_A_WELCOME: {
        if (frame.size != sizeof(Acc_Welcome))
            return false;
        Acc_Welcome w;
        std::memcpy(&w, frame.data, sizeof w);
        user_ = w.dwUserID;
        gold_ = w.lGold;
        guest_ = w.cbGuest != 0;
        nick_ = gbk_field(w.szNickName, sizeof w.szNickName);
        // Built with an explicit length because the token is raw bytes, and a zero among them
        // would end a C string early. A guest keeps none.
        token_ = guest_ ? std::string() : std::string(reinterpret_cast<const char*>(w.cbToken), sizeof w.cbToken);
        std::memset(&w, 0, sizeof w);
        state_ = State::in;
        const Lobby_Watch watch{1};
        // Both lists are asked for after each welcome, a resumed one too, since close() emptied
        // them.
        send(SUB_L_WATCH, &watch, sizeof watch);
        ask_ranking();
        ++changes_;
        return true;
    }
    case SUB_A_REFUSE: {
        if (frame.size != sizeof(Acc_Refuse))
            return false;
        Acc_Refuse r;
        std::memcpy(&r, frame.data, sizeof r);
        // Forces an ending zero, so the text can be read as a C string even if the server filled
        // the whole field.
        r.szText[sizeof r.szText - 1] = 0;
        refusal_ = r.nReason;
        refusal_text_ = r.szText;
        // Refusals after the login (a chair taken meanwhile) leave the
        // player in the lobby.
        if (state_ == State::asking)
            state_ = State::refused;
        ++changes_;
        return !replay_hook_ || replay_hook_(frame.sub, frame.data, frame.size);
    }
    case SUB_L_REPLAYS:
    case SUB_L_REPLAY_DATA: return !replay_hook_ || replay_hook_(frame.sub, frame.data, frame.size);
    case SUB_L_TABLES:
        table_frame(frame);
        return true;
    case SUB_L_TOP: {
        Lobby_Top h;
        if (frame.size < sizeof h)
            return false;
        std::memcpy(&h, frame.data, sizeof h);
        if (frame.size != sizeof h + h.wCount * sizeof(Lobby_Rank_Entry))
            return false;
        // A ranking may span several frames. One with wFirst 0 or 1 starts the list afresh and
        // later ones append: 50 entries from 1, then 50 from 51, make 100. top_ keeps the old
        // ranking meanwhile.
        if (h.wFirst <= 1)
            top_next_.clear();
        for (int i = 0; i < h.wCount; ++i) {
            Lobby_Rank_Entry e;
            std::memcpy(&e, reinterpret_cast<const char*>(frame.data) + sizeof h + i * sizeof e, sizeof e);
            top_next_.push_back({e.dwUserID, e.lGold, gbk_field(e.szNickName, sizeof e.szNickName)});
        }
        return true;
    }
    case SUB_L_RANK: {
        if (frame.size != sizeof(Lobby_Rank))
            return false;
        Lobby_Rank r;
        std::memcpy(&r, frame.data, sizeof r);
        own_rank_ = r.dwRank;
        ranked_ = r.dwPlayers;
        gold_ = r.lGold;
        // The rank record closes the ranking: the collected list becomes visible in one step, so
        // top() does not show half of it. With no entries collected before it, top_ becomes empty.
        top_.swap(top_next_);
        top_next_.clear();
        ++changes_;
        return true;
    }
    default:
        return true;
    }
}

void Lobby_Client::table_frame(const Frame_Reader::Frame& frame)
{
    Lobby_Tables h;
    if (frame.size < sizeof h)
        return;
    std::memcpy(&h, frame.data, sizeof h);
    if (frame.size != sizeof h + h.wCount * sizeof(Lobby_Table))
        return;
    total_tables_ = h.wTotal;
    for (int i = 0; i < h.wCount; ++i) {
        Lobby_Table t;
        std::memcpy(&t, reinterpret_cast<const char*>(frame.data) + sizeof h + i * sizeof t, sizeof t);
        // An id at or above wTotal is skipped, which keeps the index below inside the resized
        // vector.
        if (t.wTableID >= h.wTotal)
            continue;
        // Entries whose record has not come yet stay at their defaults: with wTotal 20 and a first
        // record for table 7, there are 20 entries and only the eighth is filled.
        if (tables_.size() < h.wTotal)
            tables_.resize(h.wTotal);
        Lobby_Table_View& v = tables_[t.wTableID];
        v.table = t.wTableID;
        v.watchers = t.wWatchers;
        v.no_watchers = t.cbNoWatchers != 0;
        for (int c = 0; c < TABLE_CHAIRS; ++c) {
            const Lobby_Chair& ch = t.Chairs[c];
            v.chairs[c].kind = ch.cbKind;
            v.chairs[c].user = ch.dwUserID;
            v.chairs[c].gold = ch.lGold;
            v.chairs[c].nick = gbk_field(ch.szNickName, sizeof ch.szNickName);
            // Our own chair tells our gold as it moves.
            if (ch.dwUserID == user_ && ch.cbKind == 1)
                gold_ = ch.lGold;
        }
    }
    ++changes_;
}

} // namespace hall
