// Hall_Session: one seat at a table, as a hall holds it.
#include "seat/Hall_Session.h"

#include "wire/Hall_Text.h"
#include "tools/Stale_Files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace hall {

namespace {

std::uint64_t monotonic_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

const unsigned stream_id = 1;

constexpr int Backoff_Max_S = 30;

// Refusals worth another try: they depend on the server's state, not on
// what the hall said.
bool retry_mends(int reason)
{
    return reason == ACC_SEATED_ELSEWHERE || reason == ACC_BUSY || reason == ACC_STORE_FAILED ||
           reason == ACC_NO_SEAT || reason == ACC_FULL || reason == ACC_SLOWED || reason == ACC_NOT_IDENTIFIED ||
           reason == ACC_NOBODY_THERE || reason == ACC_WATCHERS_FULL;
}

} // namespace

Hall_Session::Hall_Session(const Hall_Config& config)
    : config_(config), link_(*this, log_), poll_(4)
{
    if (config_.token.empty())
        config_.token = "thumpit-" + std::to_string(::getpid()) + "-" + std::to_string(monotonic_ms() % 100000);
}

Hall_Session::~Hall_Session() { close(); }

std::uint64_t Hall_Session::now() const { return monotonic_ms() - start_ms_; }

bool Hall_Session::start(std::string& error)
{
    start_ms_ = monotonic_ms();
    if (!config_.log_path.empty() && !log_.open(config_.log_path)) {
        error = "cannot write the packet log " + config_.log_path;
        return false;
    }
    if (!config_.build.empty())
        log_.note("%s", config_.build.c_str());
    if (!config_.script_path.empty()) {
        if (config_.server_port != 0) {
            error = "a script needs the in-process server";
            return false;
        }
        if (!script_.load(config_.script_path, error))
            return false;
        scripted_ = true;
        // The script decides what happens: the table stays quiet otherwise.
        config_.rules.moles = false;
        config_.rules.act_period_ms = 0;
        // Its moles stay until struck: a script waits for clicks and charges.
        config_.rules.mole_stay_ms = 24u * 3600u * 1000u;
    }
    std::string host = config_.server_host;
    WORD port = config_.server_port;
    if (!config_.login.empty() && port == 0) {
        error = "--login needs a shared server (--server HOST:PORT)";
        return false;
    }
    if (port == 0) {
        server_ = std::make_unique<Table_Server>(config_.rules, config_.bots, 1, Server_Limits(), config_.poll);
        if (scripted_)
            server_->set_bots_active(false);
        if (!server_->listen("127.0.0.1", 0)) {
            error = "the game server cannot listen on loopback";
            return false;
        }
        host = "127.0.0.1";
        port = server_->port();
        log_.note("game server on 127.0.0.1:%u with %d bot(s)", port, config_.bots);
    }

    host_ = host;
    port_ = port;
    if (!config_.token_file.empty()) {
        std::ifstream in(config_.token_file, std::ios::binary);
        have_token_ = in.read(reinterpret_cast<char*>(token_bytes_), sizeof token_bytes_) && in.gcount() == 32;
    }
    if (config_.resume_token.size() == sizeof token_bytes_) {
        std::memcpy(token_bytes_, config_.resume_token.data(), sizeof token_bytes_);
        have_token_ = true;
    }
    if (!connect_server()) {
        if (server_) {
            error = "cannot connect to the in-process game server";
            return false;
        }
        retry_later("cannot connect to the game server at " + host + ":" + std::to_string(port));
    }

    // A hall killed earlier could not clean up after itself.
    if (const int stale = remove_stale_files())
        log_.note("removed %d stale file(s) of earlier halls", stale);
    if (!link_.open(config_.token, static_cast<WORD>(::getpid() & 0xFFFF))) {
        error = "cannot create the shared block or the hall window for token " + config_.token;
        return false;
    }
    log_.note("hall window %08x token %s", link_.window(), config_.token.c_str());
    return true;
}

void Hall_Session::say(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_.note("%s", text);
    if (config_.console) {
        std::fprintf(config_.console, "thumpit-hall: %s\n", text);
        std::fflush(config_.console);
    }
}

// One connection attempt: the socket, then who the player is.
bool Hall_Session::connect_server()
{
    ++attempts_;
    identified_ = false;
    if (stream_)
        stream_->shut();
    stream_.reset();
    kivn::Socket_Address address;
    if (!address.create(host_, port_))
        return false;
    kivn::Socket socket;
    if (!socket.open_stream())
        return false;
    // Connecting to the in-process server needs its listener to accept, which
    // only the loop below does: the connect itself completes in the kernel.
    if (!socket.connect(address)) {
        socket.close();
        return false;
    }
    stream_ = std::make_unique<Frame_Stream>(*this, poll_);
    if (!stream_->attach(socket, stream_id))
        return false;
    identify();
    return true;
}

void Hall_Session::identify()
{
    if (config_.watch) {
        const Lobby_Look look{static_cast<WORD>(config_.watch_table), static_cast<WORD>(config_.watch_chair)};
        log_.frame(Hop::hall_to_server, MDM_ACCOUNT, SUB_L_LOOK, &look, sizeof look);
        stream_->send_frame(MDM_ACCOUNT, SUB_L_LOOK, &look, sizeof look);
        return;
    }
    if (config_.login.empty()) {
        Tbl_Join join{};
        copy_gbk_field(join.szNickName, sizeof join.szNickName, utf8_to_gbk(config_.nick).c_str());
        log_.frame(Hop::hall_to_server, MDM_TABLE, SUB_T_JOIN, &join, sizeof join);
        stream_->send_frame(MDM_TABLE, SUB_T_JOIN, &join, sizeof join);
        return;
    }
    if (have_token_) {
        Acc_Resume r{};
        std::memcpy(r.cbToken, token_bytes_, sizeof r.cbToken);
        log_.frame(Hop::hall_to_server, MDM_ACCOUNT, SUB_A_RESUME, &r, sizeof r);
        stream_->send_frame(MDM_ACCOUNT, SUB_A_RESUME, &r, sizeof r);
        std::memset(&r, 0, sizeof r);
        return;
    }
    Acc_Login r{};
    std::snprintf(r.szName, sizeof r.szName, "%s", config_.login.c_str());
    std::snprintf(r.szPassword, sizeof r.szPassword, "%s", config_.password.c_str());
    const WORD sub = config_.register_account ? SUB_A_REGISTER : SUB_A_LOGIN;
    log_.frame(Hop::hall_to_server, MDM_ACCOUNT, sub, &r, sizeof r);
    stream_->send_frame(MDM_ACCOUNT, sub, &r, sizeof r);
    std::memset(&r, 0, sizeof r);
}

// The back-off (1, 2, 4 ... 30 s), or longer when the server asked for it.
void Hall_Session::retry_later(const std::string& why, std::uint32_t at_least_ms)
{
    if (stream_)
        stream_->shut();
    const std::uint64_t wait = std::max<std::uint64_t>(static_cast<std::uint64_t>(backoff_s_) * 1000u, at_least_ms);
    say("%s; trying again in %llu s", why.c_str(), static_cast<unsigned long long>((wait + 999) / 1000));
    retry_at_ = now() + wait;
}

void Hall_Session::fail(const std::string& why)
{
    failure_ = why;
    retry_at_ = 0;
    if (stream_)
        stream_->shut();
    say("%s", why.c_str());
}

void Hall_Session::save_token()
{
    if (config_.token_file.empty())
        return;
    // Owner only: the token logs this player in until it expires.
    const std::string part = config_.token_file + ".new";
#ifndef _WIN32
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
#else
    std::FILE* f = std::fopen(part.c_str(), "wb");
#endif
    if (!f) {
        say("cannot keep the resume token in %s", config_.token_file.c_str());
        return;
    }
    const bool ok = std::fwrite(token_bytes_, 1, sizeof token_bytes_, f) == sizeof token_bytes_;
    bool kept = std::fclose(f) == 0 && ok;
    if (kept && std::rename(part.c_str(), config_.token_file.c_str()) != 0) {
        std::remove(config_.token_file.c_str()); // Windows renames over nothing
        kept = std::rename(part.c_str(), config_.token_file.c_str()) == 0;
    }
    if (!kept)
        say("cannot keep the resume token in %s", config_.token_file.c_str());
}

void Hall_Session::leave_table()
{
    if (server_ || !stream_ || stream_->dead() || own_chair_ < 0)
        return;
    left_ = false;
    log_.frame(Hop::hall_to_server, MDM_ACCOUNT, SUB_L_LEAVE, nullptr, 0);
    stream_->send_frame(MDM_ACCOUNT, SUB_L_LEAVE, nullptr, 0);
    // Until the server confirms (or a second has gone): closing at once
    // could reset the connection before the server has read the leave.
    const std::uint64_t until = now() + 1000;
    while (!left_ && !stream_->dead() && now() < until)
        poll_.perform(false, 0, 10000);
}

void Hall_Session::close()
{
    link_.close();
    if (stream_)
        stream_->shut();
    stream_.reset();
    server_.reset();
}

void Hall_Session::run_once(long wait_us)
{
    const std::uint64_t t = now();
    if (server_)
        server_->run_once(wait_us / 2, t);
    if (stream_ && !stream_->dead())
        poll_.perform(false, 0, server_ ? wait_us / 2 : wait_us);
    if (stream_ && stream_->dead() && !server_lost_ && retry_at_ == 0 && !failed()) {
        const std::string why = std::string("the game server closed the connection (") + stream_->why() + ")";
        if ((own_chair_ < 0 || rejoining_ || rewatching_) && !server_)
            retry_later(why);
        else if (!server_ && (watching_ || have_token_))
            start_rejoin(why);
        else
            lose_server(why);
    }
    if (rejoining_ && now() >= lost_at_ + config_.rejoin_ms)
        lose_server("could not get back to the game server within " + std::to_string(config_.rejoin_ms / 1000) +
                    " s; the chair is given up");
    if (rewatching_ && now() >= lost_at_ + config_.rejoin_ms)
        lose_server("could not get back to the game server within " + std::to_string(config_.rejoin_ms / 1000) +
                    " s; watching ends");
    if (retry_at_ && now() >= retry_at_) {
        retry_at_ = 0;
        backoff_s_ = std::min(backoff_s_ * 2, Backoff_Max_S);
        if (!connect_server())
            retry_later("cannot connect to the game server at " + host_ + ":" + std::to_string(port_));
    }
    kive::platform::pump_message_windows();
    link_.flush();
    flush_pending();
    if (ready_ && scripted_)
        script_.run(*this, now());
    // Counted from the start, not from the game's window: a game that hangs
    // before its window opens is ended all the same.
    if (config_.exit_after_s > 0 && !quit_sent_ && !exit_due_ &&
        now() >= static_cast<std::uint64_t>(config_.exit_after_s * 1000.0)) {
        exit_due_ = true;
        if (ready_) {
            log_.note("exit time reached");
            request_quit();
        } else {
            log_.note("exit time reached before the game was up");
        }
    }
}

void Hall_Session::tell_game(const std::string& utf8)
{
    const std::vector<std::uint8_t> text = build_system_text(utf8_to_gbk(utf8));
    to_game(MDM_GF_FRAME, SUB_GF_MESSAGE, text.data(), text.size());
}

// Without a server the table is gone: tell the player in the game's own
// system-text banner and end the game (hall control 4/2), instead of
// leaving a table whose moles stop without a word.
void Hall_Session::lose_server(const std::string& why)
{
    server_lost_ = true;
    rejoining_ = false;
    rewatching_ = false;
    retry_at_ = 0;
    if (stream_)
        stream_->shut();
    say("%s", why.c_str());
    tell_game("与游戏服务器的连接已断开，请重新进入游戏");
    // The in-process server cannot be lost while this hall runs; a shared
    // one that is gone for good ends the game.
    if (!server_)
        request_quit();
}

// The connection dropped under a seated player with an account: his chair
// is held for him a while; get back to it with the resume token, the game
// going on and told what is happening. A watcher whose connection dropped
// does the same: the watched table goes on without him, so he looks again
// within the same time.
void Hall_Session::start_rejoin(const std::string& why)
{
    (watching_ ? rewatching_ : rejoining_) = true;
    lost_at_ = now();
    backoff_s_ = 1;
    tell_game("与游戏服务器的连接已断开，正在重新连接…");
    retry_later(why + "; reconnecting");
}

bool Hall_Session::request_quit()
{
    if (!game_known())
        return false;
    quit_sent_ = true;
    return link_.send_control(IPC_MAIN_HALL_CONTROL, IPC_SUB_KILL_GAME);
}

void Hall_Session::to_game(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (!greeted_ || !pending_.empty()) {
        // A game that is slow to come (or never comes, with --no-game) must
        // not make the hall hoard the table's traffic: past the limit the
        // oldest game message goes; frame messages (option, scene, texts)
        // are kept, since the game needs them to start.
        if (pending_.size() >= Max_Pending) {
            for (auto it = pending_.begin(); it != pending_.end(); ++it)
                if (it->main == MDM_GAME) {
                    pending_.erase(it);
                    break;
                }
        }
        Pending p{main, sub, {}};
        if (size > 0)
            p.bytes.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        pending_.push_back(std::move(p));
        return;
    }
    link_.send_server_message(main, sub, data, size);
}

void Hall_Session::send_user(const User_Entry& user)
{
    const std::vector<std::uint8_t> packet = build_user_packet(user);
    link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_COME, packet.data(), packet.size());
}

// Room data first (the game needs the chair count to seat anyone), then the
// users, then whatever the server said meanwhile.
void Hall_Session::greet_game()
{
    if (greeted_ || !hello_ || own_chair_ < 0)
        return;
    greeted_ = true;
    const std::vector<std::uint8_t> info = build_server_info(
        own_user_, static_cast<WORD>(watching_ ? config_.watch_table : 0), static_cast<WORD>(own_chair_), TABLE_CHAIRS,
        false, utf8_to_gbk(config_.game_name), utf8_to_gbk(config_.room));
    link_.send_packet(IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, info.data(), info.size());
    if (watching_) {
        // The watcher himself: a look-on user of the watched chair, the
        // chair's players beside him as players.
        User_Entry self;
        self.user_id = own_user_;
        self.table = static_cast<WORD>(config_.watch_table);
        self.chair = static_cast<WORD>(own_chair_);
        self.status = US_LOOKON;
        self.nick_gbk = utf8_to_gbk(config_.nick);
        self.name_gbk = self.nick_gbk;
        send_user(self);
    }
    for (const User_Entry& u : users_)
        send_user(u);
    link_.send_control(IPC_MAIN_HALL_CONTROL, IPC_SUB_ALLOW_LOOKON);
}

// What waited for the game goes out a batch per round, so the game's
// window queue is never flooded faster than the game reads it.
void Hall_Session::flush_pending()
{
    for (int n = 0; n < Pending_Batch && greeted_ && !pending_.empty(); ++n) {
        const Pending& p = pending_.front();
        link_.send_server_message(p.main, p.sub, p.bytes.empty() ? nullptr : p.bytes.data(), p.bytes.size());
        pending_.pop_front();
    }
}

void Hall_Session::game_hello()
{
    hello_ = true;
    greeted_ = false; // a game that starts over gets everything again
    greet_game();
}

void Hall_Session::game_message(WORD main, WORD sub, const void* data, WORD size)
{
    if (main == MDM_GF_FRAME && sub == SUB_GF_INFO && !ready_) {
        // The game answers hall control 4/1 only once its main scene drains
        // the channel: from here on it plays.
        ready_ = true;
        ready_at_ = now();
        log_.note("game ready");
    }
    // A watcher's presses never leave: the table is not his to play.
    if (watching_ || !stream_ || stream_->dead())
        return;
    if (main == MDM_GAME && sub < 1024)
        ++sent_[sub];
    log_.frame(Hop::hall_to_server, main, sub, data, size);
    stream_->send_frame(main, sub, data, size);
}

void Hall_Session::game_closed()
{
    closed_ = true;
    log_.note("game closed its channel");
}

bool Hall_Session::on_frame(Frame_Stream&, const Frame_Reader::Frame& frame)
{
    log_.frame(Hop::server_to_hall, frame.main, frame.sub, frame.data, frame.size);
    if (frame.main == MDM_GAME || frame.main == MDM_GF_FRAME) {
        to_game(frame.main, frame.sub, frame.data, frame.size);
        return true;
    }
    if (frame.main == MDM_ACCOUNT)
        return account_frame(frame);
    if (frame.main != MDM_TABLE)
        return true; // not ours to pass on
    switch (frame.sub) {
    case SUB_T_SEAT: {
        if (frame.size != sizeof(Tbl_Seat))
            return false;
        Tbl_Seat seat;
        std::memcpy(&seat, frame.data, sizeof seat);
        if (seat.wChairID >= TABLE_CHAIRS)
            return false;
        if (rejoining_ && (seat.wChairID != own_chair_ || seat.dwUserID != own_user_)) {
            lose_server("the server seated us at another chair; this game cannot follow");
            return false;
        }
        if (rejoining_) {
            rejoining_ = false;
            users_.clear();
            say("back at the table, chair %u", seat.wChairID);
            tell_game("已重新连接到游戏服务器");
        }
        own_user_ = seat.dwUserID;
        own_chair_ = seat.wChairID;
        backoff_s_ = 1;
        log_.note("seated at chair %u as user %u", seat.wChairID, static_cast<unsigned>(seat.dwUserID));
        greet_game();
        return true;
    }
    case SUB_T_ENTER: {
        if (frame.size != sizeof(Tbl_User))
            return false;
        Tbl_User rec;
        std::memcpy(&rec, frame.data, sizeof rec);
        rec.szNickName[sizeof rec.szNickName - 1] = 0;
        if (rec.wChairID >= TABLE_CHAIRS)
            return false;
        User_Entry user;
        user.user_id = rec.dwUserID;
        user.table = rec.wTableID;
        user.chair = rec.wChairID;
        user.status = US_PLAY;
        user.score = rec.lScore;
        user.nick_gbk = rec.szNickName;
        user.name_gbk = rec.szNickName;
        for (auto it = users_.begin(); it != users_.end();)
            it = it->chair == user.chair || it->user_id == user.user_id ? users_.erase(it) : it + 1;
        users_.push_back(user);
        if (greeted_)
            send_user(user);
        return true;
    }
    case SUB_T_LEAVE: {
        if (frame.size != sizeof(Tbl_Leave))
            return false;
        Tbl_Leave rec;
        std::memcpy(&rec, frame.data, sizeof rec);
        if (rec.dwUserID == own_user_ && own_chair_ >= 0 && rec.wChairID == own_chair_)
            left_ = true;
        for (auto it = users_.begin(); it != users_.end();)
            it = it->user_id == rec.dwUserID ? users_.erase(it) : it + 1;
        if (greeted_) {
            const std::vector<std::uint8_t> status = build_user_status(rec.dwUserID, 0);
            link_.send_packet(IPC_MAIN_USER, IPC_SUB_USER_STATUS, status.data(), status.size());
        }
        return true;
    }
    case SUB_T_HEARTBEAT:
        if (stream_)
            stream_->send_frame(MDM_TABLE, SUB_T_HEARTBEAT, nullptr, 0);
        return true;
    case SUB_T_REFUSE: {
        Tbl_Refuse rec;
        const std::string why = read_refuse(frame.data, frame.size, rec) ? describe_refuse(rec) : "a malformed refusal";
        if (own_chair_ >= 0 && !rejoining_) {
            // A player with an account has his chair held: get back to it.
            if (!server_ && have_token_)
                start_rejoin("the server let us go: " + why);
            else
                lose_server("the server refused the seat: " + why);
            return false;
        }
        retry_later("the server refused the seat: " + why, rec.dwRetryMs);
        return false;
    }
    default:
        return true;
    }
}

bool Hall_Session::account_frame(const Frame_Reader::Frame& frame)
{
    if (frame.sub == SUB_A_WELCOME) {
        if (frame.size != sizeof(Acc_Welcome))
            return false;
        Acc_Welcome w;
        std::memcpy(&w, frame.data, sizeof w);
        w.szNickName[sizeof w.szNickName - 1] = 0;
        identified_ = true;
        if (!w.cbGuest) {
            std::memcpy(token_bytes_, w.cbToken, sizeof token_bytes_);
            have_token_ = true;
            save_token();
        }
        std::memset(w.cbToken, 0, sizeof w.cbToken);
        say("logged in as %s (gold %lld)%s", gbk_to_utf8(w.szNickName).c_str(), static_cast<long long>(w.lGold),
            w.cbHeld ? "; the held chair is waiting" : "");
        if (rejoining_ && !w.cbHeld) {
            lose_server("the server no longer holds our chair");
            return false;
        }
        if (config_.sit_table >= 0 && config_.sit_chair >= 0 && !w.cbHeld) {
            Lobby_Sit sit{static_cast<WORD>(config_.sit_table), static_cast<WORD>(config_.sit_chair)};
            log_.frame(Hop::hall_to_server, MDM_ACCOUNT, SUB_L_SIT, &sit, sizeof sit);
            stream_->send_frame(MDM_ACCOUNT, SUB_L_SIT, &sit, sizeof sit);
            return true;
        }
        log_.frame(Hop::hall_to_server, MDM_ACCOUNT, SUB_L_QUICK, nullptr, 0);
        stream_->send_frame(MDM_ACCOUNT, SUB_L_QUICK, nullptr, 0);
        return true;
    }
    if (frame.sub == SUB_A_REFUSE) {
        if (frame.size != sizeof(Acc_Refuse))
            return false;
        Acc_Refuse r;
        std::memcpy(&r, frame.data, sizeof r);
        r.szText[sizeof r.szText - 1] = 0;
        if (r.nReason == ACC_TOKEN_UNKNOWN && !identified_) {
            // The kept token is spent: the password logs in instead.
            have_token_ = false;
            if (config_.password.empty()) {
                if (rejoining_)
                    lose_server(std::string("the server refused the login: ") + r.szText);
                else
                    fail(std::string("the server refused the login: ") + r.szText);
                return false;
            }
            identify();
            return true;
        }
        if (retry_mends(r.nReason) && !(config_.watch && r.nReason == ACC_NO_SEAT)) {
            retry_later(r.szText);
            return false;
        }
        if (rejoining_ || rewatching_)
            lose_server(std::string("the server refused the login: ") + r.szText);
        else
            fail(std::string("the server refused the login: ") + r.szText);
        return false;
    }
    if (frame.sub == SUB_L_LOOKING && config_.watch) {
        if (frame.size != sizeof(Lobby_Looking))
            return false;
        Lobby_Looking w;
        std::memcpy(&w, frame.data, sizeof w);
        if (w.wChairID >= TABLE_CHAIRS)
            return false;
        if (watching_ && w.wChairID != own_chair_) {
            lose_server("the server let us watch another chair; this game cannot follow");
            return false;
        }
        const bool again = rewatching_;
        if (rewatching_) {
            rewatching_ = false;
            tell_game("已重新连接到游戏服务器");
        }
        watching_ = true;
        watch_delay_ms_ = w.dwDelayMs;
        own_user_ = w.dwUserID;
        own_chair_ = w.wChairID;
        users_.clear();
        backoff_s_ = 1;
        say("watching table %u chair %u, %.1f s behind", w.wTableID, w.wChairID, w.dwDelayMs / 1000.0);
        log_.note("watching table %u chair %u as user %u", w.wTableID, w.wChairID, static_cast<unsigned>(w.dwUserID));
        greet_game();
        // The table shows up only as old as the server's delay: a table
        // that has just begun is empty until then, so say why.
        if (!again && w.dwDelayMs >= 1000)
            tell_game("旁观的画面比牌桌晚 " + std::to_string((w.dwDelayMs + 500) / 1000) + " 秒");
        return true;
    }
    return true; // lobby records: not this hall's business
}

// ---- scripted moves ---------------------------------------------------------

void Hall_Session::script_mole(int hole, int kind)
{
    if (server_)
        server_->table().raise_mole(own_chair_, hole, kind, now());
}

void Hall_Session::script_gone(int hole)
{
    if (server_)
        server_->table().drop_mole(own_chair_, hole);
}

void Hall_Session::script_rage(int rage)
{
    if (server_)
        server_->table().set_rage(own_chair_, rage);
}

void Hall_Session::script_gold(std::uint32_t gold)
{
    if (server_)
        server_->table().set_gold(own_chair_, gold);
}

void Hall_Session::script_act(int act)
{
    if (server_)
        server_->table().change_act(act, now());
}

void Hall_Session::script_autoplay(std::uint32_t ms)
{
    if (!server_)
        return;
    server_->table().set_auto_play_ms(ms);
    server_->table().send_auto_play(own_chair_);
}

void Hall_Session::script_message(const std::string& utf8)
{
    if (server_)
        server_->table().send_system_message(own_chair_, utf8_to_gbk(utf8));
}

void Hall_Session::script_raw(int main, int sub, const std::vector<std::uint8_t>& bytes)
{
    log_.note("raw %d/%d (%zu bytes) to the game", main, sub, bytes.size());
    to_game(static_cast<WORD>(main), static_cast<WORD>(sub), bytes.empty() ? nullptr : bytes.data(), bytes.size());
}

void Hall_Session::script_moles(bool on)
{
    if (server_)
        server_->table().set_moles(on);
}

void Hall_Session::script_bots(bool on)
{
    if (server_)
        server_->set_bots_active(on);
}

void Hall_Session::script_note(const std::string& text) { log_.note("script: %s", text.c_str()); }

void Hall_Session::script_quit()
{
    log_.note("script: quit");
    request_quit();
}

std::uint64_t Hall_Session::script_sent(int sub) const
{
    return sub >= 0 && sub < 1024 ? sent_[sub] : 0;
}

} // namespace hall
