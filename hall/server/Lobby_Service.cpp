#include "server/Lobby_Service.h"

#include "wire/Hall_Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hall {

namespace {

std::string field_text(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

Lobby_Service::Lobby_Service(Lobby_Host& host, Player_Directory* directory, unsigned connections)
    : host_(host), directory_(directory), members_(connections + 1)
{
}

void Lobby_Service::opened(unsigned id, const std::string& address)
{
    if (id >= members_.size())
        return;
    Member& m = members_[id];
    const std::uint32_t generation = m.generation + 1;
    m = Member();
    m.open = true;
    m.generation = generation;
    m.address = address;
}

void Lobby_Service::closed(unsigned id)
{
    if (id >= members_.size() || !members_[id].open)
        return;
    Member& m = members_[id];
    if (m.watching)
        --watchers_;
    const std::uint32_t generation = m.generation;
    m = Member();
    m.generation = generation; // an answer still on its way finds nobody
}

const Player* Lobby_Service::identity(unsigned id) const
{
    return id < members_.size() && members_[id].identified ? &members_[id].player : nullptr;
}

bool Lobby_Service::identified(unsigned id) const { return identity(id) != nullptr; }

bool Lobby_Service::busy(unsigned id) const
{
    return id < members_.size() && (members_[id].identified || members_[id].asking);
}

void Lobby_Service::claim_name(unsigned id, const std::string& name_gbk)
{
    if (id >= members_.size())
        return;
    Member& m = members_[id];
    m.player = Player();
    m.player.name_gbk = name_gbk;
    m.identified = true;
}

const Player& Lobby_Service::make_guest(unsigned id)
{
    Member& m = members_[id];
    if (!m.identified) {
        if (directory_) {
            m.player = directory_->guest();
        } else {
            char name[16];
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
    w.wTableID = LOBBY_NO_CHAIR;
    w.wChairID = LOBBY_NO_CHAIR;
    if (host_.lobby_held(m.player, w.wTableID, w.wChairID))
        w.cbHeld = 1;
    std::memcpy(w.cbToken, m.player.token.data(), sizeof w.cbToken);
    copy_gbk_field(w.szNickName, sizeof w.szNickName, m.player.name_gbk.c_str());
    host_.lobby_send(id, SUB_A_WELCOME, &w, sizeof w);
}

void Lobby_Service::ask(unsigned id, Identify_Request request, std::uint64_t now)
{
    Member& m = members_[id];
    m.asking = true;
    request.cookie = static_cast<std::uint64_t>(m.generation) << 32 | id;
    request.address = m.address;
    directory_->ask(std::move(request), now);
}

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
        if (on != m.watching) {
            m.watching = on;
            on ? ++watchers_ : --watchers_;
        }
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
    default:
        return false;
    }
}

void Lobby_Service::send_tables(unsigned id, const std::vector<int>& tables)
{
    std::vector<std::uint8_t> payload;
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
    if (directory_ && !directory_->top(Top_Count, top)) {
        refuse(id, ACC_STORE_FAILED, "the ranking cannot be read now");
        return;
    }
    std::vector<std::uint8_t> payload;
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(Lobby_Ranks_Per_Frame, top.size() - at);
        payload.assign(sizeof(Lobby_Top) + n * sizeof(Lobby_Rank_Entry), 0);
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

void Lobby_Service::table_changed(int table)
{
    if (table < 0)
        return;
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
        directory_->tick(now);
    }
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
    std::fill(dirty_.begin(), dirty_.end(), false);
    any_dirty_ = false;
    pushed_at_ = now;
}

} // namespace hall
