/*
 * Answers the account and lobby records of each connection and carries slow answers back to
 * whoever asked. on_frame() checks a record and either replies at once through the host or sends a
 * request to the directory, tagged with a cookie of slot and generation. tick() collects the
 * answers, drops those whose connection has gone, then moves downloads forward and pushes changed
 * tables. The per-connection slots in members_ are shared by all of this. opened() must precede a
 * connection's records, and closed() must run before its slot is opened again.
 */
#include "server/Lobby_Service.h"

#include "wire/Hall_Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hall {

namespace {

// A field filled to its last byte has no terminator, so strnlen bounds the read by the field's
// size. "ab" in a 4-byte field gives 2 characters, "abcd" gives 4.
std::string field_text(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

// One slot more than the number of connections makes every id from 0 to connections a valid index.
// The vector is never resized afterwards, so references into it stay valid across calls.
Lobby_Service::Lobby_Service(Lobby_Host& host, Player_Directory* directory, unsigned connections)
    : host_(host), directory_(directory), members_(connections + 1)
{
}

// Expects closed() to have run for an earlier user of the slot: overwriting the Member here
// adjusts neither watchers_ nor downloading_.
void Lobby_Service::opened(unsigned id, const std::string& address)
{
    if (id >= members_.size())
        return;
    Member& m = members_[id];
    // Member() would set the generation back to 0, so the next number is worked out first. It
    // tells this connection from earlier ones that used the same id.
    const std::uint32_t generation = m.generation + 1;
    m = Member();
    m.open = true;
    m.generation = generation;
    m.address = address;
}

void Lobby_Service::closed(unsigned id)
{
    // A second close of the same id stops here, so watchers_ is not lowered twice for one
    // connection.
    if (id >= members_.size() || !members_[id].open)
        return;
    Member& m = members_[id];
    // Must come before the slot is overwritten: resetting the Member would free the source but
    // leave the id in downloading_.
    if (m.download)
        end_download(id);
    if (m.watching)
        --watchers_;
    const std::uint32_t generation = m.generation;
    m = Member();
    m.generation = generation; // an answer still on its way finds nobody
}

// The pointer leads into the slot itself, so what it shows changes when the connection closes or
// is given another identity.
const Player* Lobby_Service::identity(unsigned id) const
{
    return id < members_.size() && members_[id].identified ? &members_[id].player : nullptr;
}

bool Lobby_Service::identified(unsigned id) const { return identity(id) != nullptr; }

bool Lobby_Service::busy(unsigned id) const
{
    return id < members_.size() && (members_[id].identified || members_[id].asking);
}

// Replaces whatever identity the slot had with a default Player that carries only the name.
void Lobby_Service::claim_name(unsigned id, const std::string& name_gbk)
{
    if (id >= members_.size())
        return;
    Member& m = members_[id];
    m.player = Player();
    m.player.name_gbk = name_gbk;
    m.identified = true;
}

// Does nothing to a connection that is already identified, so an account is not turned into a
// guest. The id is not range-checked here; the caller must pass a valid one.
const Player& Lobby_Service::make_guest(unsigned id)
{
    Member& m = members_[id];
    if (!m.identified) {
        if (directory_) {
            m.player = directory_->guest();
        } else {
            char name[16];
            // The number wraps to stay within four digits: the 9999th guest is Guest-9999, the
            // 10000th Guest-0000 and the 10001st Guest-0001 again. Names are therefore not unique
            // over a long run.
            std::snprintf(name, sizeof name, "Guest-%04u", next_guest_++ % 10000);
            m.player = Player();
            m.player.name_gbk = name;
        }
        m.identified = true;
    }
    return m.player;
}

void Lobby_Service::refuse(unsigned id, int reason, const std::string& text)
{
    // The record starts zeroed and snprintf cuts a long text to the field, so szText is terminated
    // whatever the length of the reason.
    Acc_Refuse r{};
    r.nReason = reason;
    std::snprintf(r.szText, sizeof r.szText, "%s", text.c_str());
    host_.lobby_send(id, SUB_A_REFUSE, &r, sizeof r);
}

void Lobby_Service::welcome(unsigned id)
{
    const Member& m = members_[id];
    Acc_Welcome w{};
    w.dwUserID = m.player.user_id;
    w.lGold = m.player.gold;
    w.cbGuest = m.player.account == 0 ? 1 : 0;
    // The no-chair marks stand unless the host reports a held chair and fills in both numbers;
    // cbHeld tells the client which case it has.
    w.wTableID = LOBBY_NO_CHAIR;
    w.wChairID = LOBBY_NO_CHAIR;
    if (host_.lobby_held(m.player, w.wTableID, w.wChairID))
        w.cbHeld = 1;
    std::memcpy(w.cbToken, m.player.token.data(), sizeof w.cbToken);
    copy_gbk_field(w.szNickName, sizeof w.szNickName, m.player.name_gbk.c_str());
    host_.lobby_send(id, SUB_A_WELCOME, &w, sizeof w);
}

// Needs a directory, which on_frame() has checked. The asking flag stays set until tick() sees the
// answer, and meanwhile further logins, guest requests and seat requests are refused.
void Lobby_Service::ask(unsigned id, Identify_Request request, std::uint64_t now)
{
    Member& m = members_[id];
    m.asking = true;
    // The generation goes in the high 32 bits and the slot in the low 32. Generation 3 of slot 5
    // gives 0x0000000300000005, which tick() splits again to find the asker and to notice a reused
    // slot.
    request.cookie = static_cast<std::uint64_t>(m.generation) << 32 | id;
    request.address = m.address;
    directory_->ask(std::move(request), now);
}

// Two kinds of failure are kept apart: a record of the wrong size or an unknown sub id returns
// false, while a well-formed request that cannot be granted gets a refusal and returns true.
bool Lobby_Service::on_frame(unsigned id, WORD sub, const void* data, WORD size, std::uint64_t now)
{
    if (id >= members_.size() || !members_[id].open)
        return false;
    Member& m = members_[id];
    switch (sub) {
    case SUB_A_REGISTER:
    case SUB_A_LOGIN:
    case SUB_A_RESUME: {
        const bool resume = sub == SUB_A_RESUME;
        if (size != (resume ? sizeof(Acc_Resume) : sizeof(Acc_Login)))
            return false;
        // Checked before anything is sent to the directory, so a connection has at most one
        // identification in flight and an answer cannot replace an identity it already has.
        if (m.identified || m.asking) {
            refuse(id, ACC_ALREADY, m.asking ? "a login of this connection is under way" : "you are logged in already");
            return true;
        }
        if (!directory_) {
            refuse(id, ACC_NO_ACCOUNTS, "this server keeps no accounts: play as a guest");
            return true;
        }
        Identify_Request r;
        if (resume) {
            Acc_Resume rec;
            std::memcpy(&rec, data, sizeof rec);
            r.kind = Identify_Request::resume;
            std::memcpy(r.token.data(), rec.cbToken, r.token.size());
        } else {
            Acc_Login rec;
            std::memcpy(&rec, data, sizeof rec);
            r.kind = sub == SUB_A_REGISTER ? Identify_Request::register_account : Identify_Request::login;
            r.name = field_text(rec.szName, sizeof rec.szName);
            r.password = field_text(rec.szPassword, sizeof rec.szPassword);
            std::memset(&rec, 0, sizeof rec);
        }
        ask(id, std::move(r), now);
        return true;
    }
    case SUB_A_GUEST:
        if (size != sizeof(Acc_Guest))
            return false;
        if (m.identified || m.asking) {
            refuse(id, ACC_ALREADY, "you are logged in already");
            return true;
        }
        make_guest(id);
        welcome(id);
        return true;
    case SUB_L_SIT:
    case SUB_L_QUICK: {
        // Both stay -1 for a quick seat, which asks the host for the first free chair. Only
        // SUB_L_SIT carries a record to fill them.
        int table = -1, chair = -1;
        if (sub == SUB_L_SIT) {
            if (size != sizeof(Lobby_Sit))
                return false;
            Lobby_Sit rec;
            std::memcpy(&rec, data, sizeof rec);
            table = rec.wTableID;
            chair = rec.wChairID;
        } else if (size != 0) {
            return false;
        }
        // The identity is still open while a login runs, so seating waits until it is settled.
        if (m.asking) {
            refuse(id, ACC_NOT_IDENTIFIED, "wait for the login's answer");
            return true;
        }
        const int r = host_.lobby_sit(id, table, chair);
        if (r != ACC_OK)
            refuse(id, r,
                   r == ACC_SEATED_ELSEWHERE ? "you sit at another table already"
                   : r == ACC_NO_SEAT        ? "that chair is not free"
                   : r == ACC_FULL           ? "every table is full"
                                             : "you sit at a table already");
        return true;
    }
    case SUB_L_LEAVE:
        if (size != 0)
            return false;
        host_.lobby_stand(id);
        return true;
    case SUB_L_WATCH: {
        if (size != sizeof(Lobby_Watch))
            return false;
        const bool on = static_cast<const std::uint8_t*>(data)[0] != 0;
        // The counter moves only when the state really changes: a client that sends "on" twice
        // counts once, so watchers_ stays equal to the number of watching slots.
        if (on != m.watching) {
            m.watching = on;
            on ? ++watchers_ : --watchers_;
        }
        // The full list goes out on every "on", even a repeated one, because later pushes carry
        // only the tables that changed.
        if (on) {
            std::vector<int> all(static_cast<std::size_t>(host_.lobby_tables()));
            for (std::size_t i = 0; i < all.size(); ++i)
                all[i] = static_cast<int>(i);
            send_tables(id, all);
        }
        return true;
    }
    case SUB_L_TOP_ASK:
        if (size != 0)
            return false;
        send_top(id);
        return true;
    case SUB_L_REPLAYS_ASK:
    case SUB_L_REPLAY_GET: return replay_record(id, sub, data, size);
    default:
        return false;
    }
}

bool Lobby_Service::replay_record(unsigned id, WORD sub, const void* data, WORD size)
{
    Member& m = members_[id];
    // A guest (or a server without accounts) has no games of his own.
    const bool own_games = directory_ && m.identified && m.player.account != 0;
    if (sub == SUB_L_REPLAYS_ASK) {
        if (size != sizeof(Lobby_Replays_Ask))
            return false;
        Lobby_Replays_Ask rec;
        std::memcpy(&rec, data, sizeof rec);
        // Having no games is not an error here: the reply is an empty list, whereas asking for a
        // particular game below is refused.
        if (!own_games || rec.wCount == 0) {
            send_replays(id, {});
            return true;
        }
        // The listing flag is separate from fetching, so a list may be asked for while a download
        // runs, but not two lists at once.
        if (m.listing) {
            refuse(id, ACC_REPLAY_BUSY, "your list of games is on its way");
            return true;
        }
        Replay_Request r;
        r.kind = Replay_Request::list;
        r.count = static_cast<int>(std::min<std::size_t>(rec.wCount, Lobby_Replays_Max));
        m.listing = true;
        ask_replays(id, r);
        return true;
    }
    if (size != sizeof(Lobby_Replay_Get))
        return false;
    Lobby_Replay_Get rec;
    std::memcpy(&rec, data, sizeof rec);
    if (!own_games || rec.dwReplayID == 0) {
        refuse(id, ACC_NO_REPLAY, "there is no such game of yours on this server");
        return true;
    }
    // fetching covers the time of the directory's lookup and download the transfer after it;
    // together they leave no gap in which a second game could slip in.
    if (m.fetching || m.download) {
        refuse(id, ACC_REPLAY_BUSY, "a download is under way: one at a time");
        return true;
    }
    Replay_Request r;
    r.kind = Replay_Request::get;
    r.id = rec.dwReplayID;
    m.fetching = true;
    // Kept in the slot because pump_downloads() writes it into each piece's header. It cannot
    // change during a transfer, since another request is refused above.
    m.replay_id = rec.dwReplayID;
    ask_replays(id, r);
    return true;
}

void Lobby_Service::ask_replays(unsigned id, Replay_Request request)
{
    const Member& m = members_[id];
    request.cookie = static_cast<std::uint64_t>(m.generation) << 32 | id;
    // The account comes from the slot and not from the client's record, so the directory is asked
    // only on behalf of the identified player.
    request.account = m.player.account;
    directory_->ask_replays(request);
}

// Each branch clears its flag before looking at the outcome, so the player can ask again after a
// failure too.
void Lobby_Service::replay_answered(unsigned id, Replay_Answer& a)
{
    Member& m = members_[id];
    if (a.kind == Replay_Request::list) {
        m.listing = false;
        if (!a.ok) {
            refuse(id, ACC_STORE_FAILED, "your games cannot be listed now; try again");
            return;
        }
        // Only games whose file is still here are offered.
        std::vector<Replay_Entry> here;
        Replay_Source probe;
        // Ids outside 1 to 0xFFFFFFFF are left out because the record sends them as a 32-bit
        // number. Files that are missing or over the size limit are dropped as well, so the list
        // can be shorter than the directory's answer.
        for (Replay_Entry& e : a.games)
            if (e.id > 0 && e.id <= 0xFFFFFFFFll &&
                probe.open(replay_folder_, e.file, Lobby_Replay_Max_Bytes) == Replay_Source::ok)
                here.push_back(std::move(e));
        send_replays(id, here);
        return;
    }
    m.fetching = false;
    if (!a.ok) {
        refuse(id, ACC_STORE_FAILED, "the server's database failed; try again");
        return;
    }
    // Someone else's game is answered as no game at all.
    const bool sat =
        !a.games.empty() && std::any_of(a.games[0].players.begin(), a.games[0].players.end(),
                                        [&](const Replay_Player& p) { return p.account == m.player.account; });
    if (!sat) {
        refuse(id, ACC_NO_REPLAY, "there is no such game of yours on this server");
        return;
    }
    start_download(id, a.games[0]);
}

// Builds one frame: a header with the count, then n entries copied in one after the other. Games
// beyond Lobby_Replays_Max are left out.
void Lobby_Service::send_replays(unsigned id, const std::vector<Replay_Entry>& games)
{
    const Member& m = members_[id];
    const std::size_t n = std::min(games.size(), Lobby_Replays_Max);
    std::vector<std::uint8_t> payload(sizeof(Lobby_Replays) + n * sizeof(Lobby_Replay), 0);
    const Lobby_Replays head{static_cast<WORD>(n)};
    std::memcpy(payload.data(), &head, sizeof head);
    for (std::size_t i = 0; i < n; ++i) {
        const Replay_Entry& g = games[i];
        Lobby_Replay e{};
        e.dwReplayID = static_cast<DWORD>(g.id);
        e.wTableID = static_cast<WORD>(g.table);
        e.lStart = g.start;
        // Clamped before the cast so that it cannot wrap: -5 becomes 0, and 5000000000 becomes
        // 4294967295.
        e.dwLengthMs = static_cast<DWORD>(std::min<std::int64_t>(std::max<std::int64_t>(g.length_ms, 0), 0xFFFFFFFFll));
        // 0xFF means the asker's chair was not found; the loop below replaces it with the first
        // valid chair that carries his account.
        e.cbChair = 0xFF;
        // Each chair shows its player: the asker at his own, else the first
        // account, else a guest, else a bot that sat there.
        int rank[TABLE_CHAIRS] = {};
        for (const Replay_Player& p : g.players) {
            if (p.chair < 0 || p.chair >= TABLE_CHAIRS)
                continue;
            const bool own = p.account == m.player.account;
            const int r = own ? 4 : p.kind == Replay_Player::person ? 3 : p.kind == Replay_Player::guest ? 2 : 1;
            if (own && e.cbChair == 0xFF)
                e.cbChair = static_cast<BYTE>(p.chair);
            // Only a strictly higher rank replaces a name. If a bot (1), an account (3) and
            // another account (3) used one chair, the first account is shown; the asker himself
            // (4) would still displace it.
            if (r <= rank[p.chair])
                continue;
            rank[p.chair] = r;
            // These wire codes differ from the ranks above: 1 is an account, 2 a bot, 3 a guest. A
            // chair nobody used keeps 0.
            e.cbKinds[p.chair] = p.kind == Replay_Player::bot ? 2 : p.kind == Replay_Player::guest ? 3 : 1;
            copy_gbk_field(e.szNames[p.chair], sizeof e.szNames[p.chair], utf8_to_gbk(p.name).c_str());
        }
        std::memcpy(payload.data() + sizeof head + i * sizeof e, &e, sizeof e);
    }
    host_.lobby_send(id, SUB_L_REPLAYS, payload.data(), payload.size());
}

// The slot and downloading_ are touched only once the file is open, so a refusal leaves nothing to
// undo.
void Lobby_Service::start_download(unsigned id, const Replay_Entry& game)
{
    Member& m = members_[id];
    auto source = std::make_unique<Replay_Source>();
    const Replay_Source::Result r = source->open(replay_folder_, game.file, Lobby_Replay_Max_Bytes);
    if (r == Replay_Source::too_big) {
        refuse(id, ACC_REPLAY_TOO_BIG, "that game's file is too large to send");
        return;
    }
    if (r != Replay_Source::ok) {
        refuse(id, ACC_REPLAY_GONE, "that game's file is no longer on this server");
        return;
    }
    m.download = std::move(source);
    downloading_.push_back(id);
}

// Keeps the pair in step: an id is in downloading_ exactly while its slot holds a source.
void Lobby_Service::end_download(unsigned id)
{
    members_[id].download.reset();
    downloading_.erase(std::remove(downloading_.begin(), downloading_.end(), id), downloading_.end());
}

// A piece for each download whose connection has taken what it was sent,
// within a budget for the round: a slow reader waits, it is never pushed
// towards the connection's output cap.
void Lobby_Service::pump_downloads()
{
    std::size_t budget = Download_Round_Bytes;
    std::vector<std::uint8_t> record(sizeof(Lobby_Replay_Data) + Lobby_Replay_Chunk);
    // A copy, because end_download() erases from downloading_ while this loop is running.
    const std::vector<unsigned> ids = downloading_;
    for (unsigned id : ids) {
        Member& m = members_[id];
        // Checked anew before every piece: the transfer may have ended, the round's budget may be
        // used up, or the connection may have enough waiting already.
        while (m.download && budget > 0 && host_.lobby_queued(id) < Download_Window) {
            // The offset is taken before the read, so it names where this piece begins. The size
            // stays 0 until the read has told how much there was.
            Lobby_Replay_Data head{m.replay_id, m.download->offset(), m.download->size(), 0};
            std::size_t got = 0;
            if (!m.download->read(record.data() + sizeof head, Lobby_Replay_Chunk, got)) {
                end_download(id);
                refuse(id, ACC_REPLAY_GONE, "that game's file could not be read");
                break;
            }
            head.wSize = static_cast<WORD>(got);
            std::memcpy(record.data(), &head, sizeof head);
            host_.lobby_send(id, SUB_L_REPLAY_DATA, record.data(), sizeof head + got);
            // The last piece may be larger than what is left; min stops the unsigned budget at 0
            // instead of letting it wrap to a huge value.
            budget -= std::min(budget, got + sizeof head);
            // An empty read is still sent, as a record with wSize 0, so the client gets one more
            // record after the last data before the source is released.
            if (got == 0)
                end_download(id); // that was the end marker
        }
    }
}

void Lobby_Service::send_tables(unsigned id, const std::vector<int>& tables)
{
    std::vector<std::uint8_t> payload;
    // Splits the list over as many frames as it needs: if a frame held 20 entries, 50 tables would
    // go out as 20, 20 and 10. An empty list sends nothing. Each header repeats the hall's total
    // number of tables.
    for (std::size_t at = 0; at < tables.size(); at += Lobby_Tables_Per_Frame) {
        const std::size_t n = std::min(Lobby_Tables_Per_Frame, tables.size() - at);
        payload.assign(sizeof(Lobby_Tables) + n * sizeof(Lobby_Table), 0);
        Lobby_Tables head{static_cast<WORD>(host_.lobby_tables()), static_cast<WORD>(n)};
        std::memcpy(payload.data(), &head, sizeof head);
        for (std::size_t i = 0; i < n; ++i) {
            Lobby_Table t{};
            host_.lobby_describe(tables[at + i], t);
            std::memcpy(payload.data() + sizeof head + i * sizeof t, &t, sizeof t);
        }
        host_.lobby_send(id, SUB_L_TABLES, payload.data(), payload.size());
    }
}

void Lobby_Service::send_top(unsigned id)
{
    std::vector<Ranked> top;
    // Without a directory the ranking is simply empty and still gets answered; only a failed read
    // is refused.
    if (directory_ && !directory_->top(Top_Count, top)) {
        refuse(id, ACC_STORE_FAILED, "the ranking cannot be read now");
        return;
    }
    std::vector<std::uint8_t> payload;
    std::size_t at = 0;
    // The body runs at least once, so an empty ranking still produces a frame with a count of 0
    // and the client is not left waiting.
    do {
        const std::size_t n = std::min(Lobby_Ranks_Per_Frame, top.size() - at);
        payload.assign(sizeof(Lobby_Top) + n * sizeof(Lobby_Rank_Entry), 0);
        // The first field is the rank of the frame's first entry, counted from 1: a frame that
        // starts at index 20 says 21.
        Lobby_Top head{static_cast<WORD>(at + 1), static_cast<WORD>(n), static_cast<WORD>(top.size())};
        std::memcpy(payload.data(), &head, sizeof head);
        for (std::size_t i = 0; i < n; ++i) {
            Lobby_Rank_Entry e{};
            e.dwUserID = top[at + i].user_id;
            e.lGold = top[at + i].gold;
            copy_gbk_field(e.szNickName, sizeof e.szNickName, top[at + i].name_gbk.c_str());
            std::memcpy(payload.data() + sizeof head + i * sizeof e, &e, sizeof e);
        }
        host_.lobby_send(id, SUB_L_TOP, payload.data(), payload.size());
        at += n;
    } while (at < top.size());
    // Sent in every case after the list; a guest, or an account whose rank cannot be read, gets
    // all zeros.
    Lobby_Rank own{};
    const Member& m = members_[id];
    std::int64_t rank = 0, players = 0;
    if (directory_ && m.identified && m.player.account != 0 && directory_->rank(m.player.account, rank, players)) {
        own.dwRank = static_cast<DWORD>(rank);
        own.dwPlayers = static_cast<DWORD>(players);
        std::int64_t gold = 0;
        if (directory_->balance(m.player.account, gold))
            own.lGold = gold;
    }
    host_.lobby_send(id, SUB_L_RANK, &own, sizeof own);
}

// Only marks the table; tick() does the sending. Several changes of one table between two pushes
// therefore cost one entry.
void Lobby_Service::table_changed(int table)
{
    if (table < 0)
        return;
    // The marks are sized at the first change, when the host is asked for its number of tables.
    if (dirty_.size() <= static_cast<std::size_t>(table))
        dirty_.resize(static_cast<std::size_t>(host_.lobby_tables()) + 1, false);
    if (!dirty_[static_cast<std::size_t>(table)]) {
        dirty_[static_cast<std::size_t>(table)] = true;
        any_dirty_ = true;
    }
}

void Lobby_Service::tick(std::uint64_t now)
{
    if (directory_) {
        answers_.clear();
        directory_->answers(answers_);
        for (Identify_Answer& a : answers_) {
            const unsigned id = static_cast<unsigned>(a.cookie & 0xFFFFFFFFu);
            if (id >= members_.size())
                continue;
            Member& m = members_[id];
            // An answer for a closed connection, or for an earlier user of the slot, must not log
            // in whoever holds the id now.
            if (!m.open || m.generation != static_cast<std::uint32_t>(a.cookie >> 32))
                continue; // gone meanwhile
            m.asking = false;
            if (a.refusal != ACC_OK) {
                refuse(id, a.refusal, a.why);
                continue;
            }
            m.player = a.player;
            m.identified = true;
            welcome(id);
        }
        replay_answers_.clear();
        directory_->replay_answers(replay_answers_);
        for (Replay_Answer& a : replay_answers_) {
            const unsigned id = static_cast<unsigned>(a.cookie & 0xFFFFFFFFu);
            if (id < members_.size() && members_[id].open &&
                members_[id].generation == static_cast<std::uint32_t>(a.cookie >> 32))
                replay_answered(id, a);
        }
        directory_->tick(now);
    }
    // Placed before the return below, so downloads advance on every tick and not only when a table
    // push is due.
    if (!downloading_.empty())
        pump_downloads();
    // Changes gather until the interval has passed: after a push at 1000, changes at 1100 and 1200
    // go out together on the first tick at 1250 or later.
    if (!any_dirty_ || now < pushed_at_ + Push_Every_Ms)
        return;
    if (watchers_ > 0) {
        std::vector<int> changed;
        for (std::size_t i = 0; i < dirty_.size(); ++i)
            if (dirty_[i])
                changed.push_back(static_cast<int>(i));
        for (unsigned id = 0; id < members_.size(); ++id)
            if (members_[id].open && members_[id].watching)
                send_tables(id, changed);
    }
    // The marks are cleared even when nobody watches; a hall that starts watching later gets the
    // full list from on_frame().
    std::fill(dirty_.begin(), dirty_.end(), false);
    any_dirty_ = false;
    pushed_at_ = now;
}

} // namespace hall
