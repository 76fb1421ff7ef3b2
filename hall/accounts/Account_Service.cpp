/*
 * Serves logins, registrations, resume tokens and replay queries from the account store, and books
 * gold and seats for the tables. Password checks wait in a queue for one worker thread, and
 * finished answers gather in a list until the loop fetches them. The queues have their own lock,
 * which is never held together with the store's. The throttles and the round's gold entries have
 * no lock at all, so the calls that touch them must stay on one thread.
 */
#include "accounts/Account_Service.h"

#include "accounts/Nick_Rules.h"
#include "wire/Hall_Text.h"
#include "wire/Hall_Wire.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace hall {

namespace {

std::int64_t unix_now() { return static_cast<std::int64_t>(std::time(nullptr)); }

constexpr std::size_t Min_Password = 8;

} // namespace

Account_Service::Account_Service(std::unique_ptr<Account_Store> store, const Directory_Options& options)
    : store_(std::move(store)), options_(options)
{
    // No lock is needed yet, since the worker starts on the next line.
    store_->clear_server(options_.server);
    worker_ = std::thread([this] { work(); });
}

Account_Service::~Account_Service()
{
    {
        // Setting the flag under the lock keeps the worker from missing it between testing its
        // condition and going to sleep. The lock must be free again before the join, because the
        // worker needs it to get out of its loop.
        std::lock_guard<std::mutex> hold(queue_lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
    std::lock_guard<std::mutex> hold(store_lock_);
    store_->clear_server(options_.server);
}

Player Account_Service::player_of(const Account& account)
{
    Player p;
    p.account = account.id;
    // The mask keeps the low 31 bits, so user ids are unique only for account ids below
    // 2147483648. Account 5 becomes Account_User_Base + 5.
    p.user_id = Account_User_Base + static_cast<std::uint32_t>(account.id & 0x7FFFFFFF);
    p.name_gbk = utf8_to_gbk(account.name);
    p.gold = account.gold;
    return p;
}

void Account_Service::ask(Identify_Request request, std::uint64_t now_ms)
{
    // Refusals made here go into the same list as the worker's answers, so the caller learns of
    // them from answers() too. ACC_SLOWED is not counted as a wrong password, so asking again
    // during the wait doesn't prolong it.
    const auto refuse = [&](int code, const std::string& why) {
        Identify_Answer a;
        a.cookie = request.cookie;
        a.refusal = code;
        a.why = why;
        std::lock_guard<std::mutex> hold(queue_lock_);
        done_.push_back(std::move(a));
    };
    if (request.kind != Identify_Request::resume) {
        Throttle& t = throttles_[request.address];
        // The minute is fixed, not sliding: it starts with the first request after the last one
        // ran out, and the whole count is dropped then.
        if (now_ms >= t.since + 60000) {
            t.since = now_ms;
            t.wrong = 0;
        }
        if (t.wrong >= options_.wrong_per_minute) {
            // Rounded up to whole seconds, so 1 ms left reads as 1 s and 1001 ms as 2 s, never as
            // 0.
            const std::uint64_t wait = (t.since + 60000 - now_ms + 999) / 1000;
            refuse(ACC_SLOWED, "too many wrong passwords from your address; try again in " + std::to_string(wait) + " s");
            return;
        }
    }
    if (request.kind == Identify_Request::resume) {
        // A token costs one hash and one look-up: answered here, never
        // queued behind the password checks.
        Identify_Answer a = handle(request);
        std::lock_guard<std::mutex> hold(queue_lock_);
        done_.push_back(std::move(a));
        return;
    }
    std::lock_guard<std::mutex> hold(queue_lock_);
    // A full queue is answered at once. The answer is built by hand because refuse takes
    // queue_lock_ itself, and a std::mutex must not be locked twice by one thread.
    if (queue_.size() >= Max_Queued) {
        Identify_Answer a;
        a.cookie = request.cookie;
        a.refusal = ACC_BUSY;
        a.why = "the server is busy with other logins; try again";
        done_.push_back(std::move(a));
        return;
    }
    queue_.push_back(std::move(request));
    wake_.notify_one();
}

void Account_Service::answers(std::vector<Identify_Answer>& out)
{
    // The caller's vector may already hold answers; starting from here keeps them from being
    // counted a second time.
    const std::size_t first = out.size();
    {
        std::lock_guard<std::mutex> hold(queue_lock_);
        if (done_.empty())
            return;
        out.insert(out.end(), std::make_move_iterator(done_.begin()), std::make_move_iterator(done_.end()));
        done_.clear();
    }
    // Counted here, on the loop's thread, where the throttle lives. An
    // unknown name counts too: guessing names is guessing all the same.
    for (std::size_t i = first; i < out.size(); ++i)
        if (out[i].refusal == ACC_WRONG_PASSWORD || (out[i].refusal == ACC_UNKNOWN_NAME && out[i].counted))
            ++throttles_[out[i].address].wrong;
}

void Account_Service::work()
{
    auto kept_at = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() >= kept_at + std::chrono::seconds(1)) {
            // Once a second: the store's housekeeping, on this thread,
            // never in a round.
            store_->background_work();
            kept_at = std::chrono::steady_clock::now();
        }
        Identify_Request r;
        Replay_Entry entry;
        Replay_Request look;
        enum { none, login, row, ask } job = none;
        {
            std::unique_lock<std::mutex> hold(queue_lock_);
            // The wait ends after a second even with nothing to do, so the housekeeping above also
            // runs on an idle server.
            wake_.wait_for(hold, std::chrono::seconds(1),
                           [&] { return stopping_ || !queue_.empty() || !to_index_.empty() || !replay_asks_.empty(); });
            if (!to_index_.empty()) {
                // Rows first, even when stopping: a finished game is kept.
                entry = std::move(to_index_.front());
                to_index_.pop_front();
                job = row;
            } else if (stopping_) {
                // Reached only once no rows are left. Replay queries and logins still queued at
                // this point get no answer.
                return;
            } else if (!replay_asks_.empty()) {
                // Replay queries overtake waiting logins, so they are not held up by a row of
                // password checks.
                look = replay_asks_.front();
                replay_asks_.pop_front();
                job = ask;
            } else if (!queue_.empty()) {
                r = std::move(queue_.front());
                queue_.pop_front();
                job = login;
            }
        }
        // The jobs run with queue_lock_ released, so the loop can go on queueing requests and
        // fetching answers during a slow hash.
        if (job == row) {
            index(entry);
            continue;
        }
        if (job == ask) {
            Replay_Answer a = handle(look);
            std::lock_guard<std::mutex> hold(queue_lock_);
            replay_done_.push_back(std::move(a));
            continue;
        }
        // Nothing was queued when the wait timed out; go round again for the housekeeping.
        if (job != login)
            continue;
        Identify_Answer a = handle(r);
        // handle gets the request as const and cannot clear it, so wiping this copy of the
        // password falls to the loop.
        wipe(&r.password[0], r.password.size());
        std::lock_guard<std::mutex> hold(queue_lock_);
        done_.push_back(std::move(a));
    }
}

Identify_Answer Account_Service::handle(const Identify_Request& r)
{
    Identify_Answer a;
    a.cookie = r.cookie;
    a.address = r.address;
    // Returns a copy of the answer as it stands, so any other field has to be filled in before the
    // call.
    const auto refuse = [&](int code, const std::string& why) {
        a.refusal = code;
        a.why = why;
        return a;
    };
    Account account;
    if (r.kind == Identify_Request::resume) {
        Resume_Token t;
        std::memcpy(t.data(), r.token.data(), t.size());
        std::lock_guard<std::mutex> hold(store_lock_);
        // The store looks tokens up by digest and is not given the token itself.
        const Store_Result got = store_->find_token(token_digest(t), unix_now(), account);
        if (got == Store_Result::failed)
            return refuse(ACC_STORE_FAILED, "the server's database failed");
        if (got != Store_Result::ok)
            return refuse(ACC_TOKEN_UNKNOWN, "the resume token is unknown or expired; log in again");
        a.player = player_of(account);
        // A resume hands back the token it came with; only a login or registration makes a new
        // one.
        a.player.token = r.token;
        return a;
    }
    const Nick_Check name = check_nickname(r.name);
    if (!name.ok)
        return refuse(r.kind == Identify_Request::login ? ACC_UNKNOWN_NAME : ACC_BAD_NAME, name.why);
    if (r.kind == Identify_Request::register_account) {
        if (r.password.size() < Min_Password || r.password.size() >= Acc_Password_Size)
            return refuse(ACC_BAD_PASSWORD, "a password has 8 to 127 bytes");
        // Hashed before the store lock is taken. A resume or a seat claim waits for the same lock
        // and would otherwise sit through the hash.
        const std::string hash = hash_password(r.password);
        if (hash.empty())
            return refuse(ACC_BUSY, "the server could not hash the password; try again");
        std::lock_guard<std::mutex> hold(store_lock_);
        // The name is not looked up beforehand: create itself reports a taken one, which leaves no
        // gap between a test and the insert for another registration to slip into.
        const Store_Result made = store_->create(name.key, name.name, hash, options_.start_gold, account);
        if (made == Store_Result::taken)
            return refuse(ACC_NAME_TAKEN, "the name \"" + name.name + "\" is taken");
        if (made != Store_Result::ok)
            return refuse(ACC_STORE_FAILED, "the server's database failed");
    } else {
        std::string hash;
        // The lock covers just the look-up and is let go before the slow password check, for the
        // same reason as the hash above.
        Store_Result got;
        {
            std::lock_guard<std::mutex> hold(store_lock_);
            got = store_->find(name.key, account, hash);
        }
        if (got == Store_Result::failed)
            return refuse(ACC_STORE_FAILED, "the server's database failed");
        if (got != Store_Result::ok) {
            // Marks a well-formed name that was looked up and not found, which answers() counts
            // against the address. A login whose name fails check_nickname gets the same code
            // without the mark and costs nothing.
            a.counted = true;
            return refuse(ACC_UNKNOWN_NAME, "no account is called \"" + name.name + "\"");
        }
        if (!password_matches(hash, r.password))
            return refuse(ACC_WRONG_PASSWORD, "wrong password for \"" + name.name + "\"");
    }
    // Both registration and login arrive here with account filled in. If saving the token fails
    // after a registration, the account already exists and the player can log in to it later.
    const Resume_Token token = new_resume_token();
    {
        std::lock_guard<std::mutex> hold(store_lock_);
        if (store_->save_token(account.id, token_digest(token), unix_now() + Token_Life_S) != Store_Result::ok)
            return refuse(ACC_STORE_FAILED, "the server's database failed");
    }
    a.player = player_of(account);
    std::memcpy(a.player.token.data(), token.data(), token.size());
    return a;
}

Player Account_Service::guest()
{
    Player p;
    char name[16];
    // Numbers run from 0000 to 9999 and then repeat, so a guest's name is no unique key. The text
    // is plain ASCII, which reads the same in GBK and needs no conversion.
    std::snprintf(name, sizeof name, "Guest-%04u", next_guest_ % 10000);
    ++next_guest_;
    p.name_gbk = name;
    p.gold = options_.start_gold;
    return p;
}

bool Account_Service::claim_seat(const Player& player, int table, int chair)
{
    // Account 0 has no record in the store, so the claim is granted without asking it;
    // release_seat and gold skip such players likewise.
    if (player.account == 0)
        return true;
    std::lock_guard<std::mutex> hold(store_lock_);
    return store_->claim_seat(player.account, options_.server, table, chair, unix_now(), Seat_Stale_S) ==
           Store_Result::ok;
}

void Account_Service::release_seat(const Player& player)
{
    if (player.account == 0)
        return;
    std::lock_guard<std::mutex> hold(store_lock_);
    store_->release_seat(player.account, options_.server);
}

void Account_Service::gold(std::int64_t account, std::int64_t delta, Gold_Kind kind)
{
    // Only noted here; nothing reaches the store until commit_round passes on the whole round in
    // one call.
    if (account != 0 && delta != 0)
        round_.push_back({account, delta, kind});
}

bool Account_Service::commit_round(std::string& error)
{
    // A round without gold changes succeeds without touching the store and is not counted in
    // commits_.
    if (round_.empty())
        return true;
    bool ok;
    {
        std::lock_guard<std::mutex> hold(store_lock_);
        ok = store_->commit(round_, unix_now());
        // Read under the same lock as the commit, before a store call on the worker's thread can
        // replace the text.
        if (!ok)
            error = store_->error();
    }
    // Emptied after a failure too: the caller gets the error, and the entries are not carried into
    // the next round.
    round_.clear();
    commits_ += ok ? 1 : 0;
    return ok;
}

bool Account_Service::balance(std::int64_t account, std::int64_t& gold)
{
    Account a;
    std::lock_guard<std::mutex> hold(store_lock_);
    if (store_->load(account, a) != Store_Result::ok)
        return false;
    gold = a.gold;
    return true;
}

bool Account_Service::top(int count, std::vector<Ranked>& out)
{
    std::vector<Account> accounts;
    {
        std::lock_guard<std::mutex> hold(store_lock_);
        if (!store_->top(count, accounts))
            return false;
    }
    // Cleared only after the store has answered, so on failure the caller's list stays as it was.
    out.clear();
    for (const Account& a : accounts) {
        const Player p = player_of(a);
        out.push_back({p.user_id, p.name_gbk, a.gold});
    }
    return true;
}

bool Account_Service::rank(std::int64_t account, std::int64_t& rank, std::int64_t& players)
{
    std::lock_guard<std::mutex> hold(store_lock_);
    return store_->rank(account, rank, players);
}

void Account_Service::index_replay(Replay_Entry entry)
{
    // Stamped here whatever the caller put in; the look-up by id later compares this name to tell
    // its own games from another server's.
    entry.server = options_.server;
    std::lock_guard<std::mutex> hold(queue_lock_);
    // Rows have no limit, unlike logins and replay queries, so no finished game is turned away.
    to_index_.push_back(std::move(entry));
    wake_.notify_one();
}

void Account_Service::index(Replay_Entry& entry)
{
    std::lock_guard<std::mutex> hold(store_lock_);
    // The row has already left the queue, so a failure is reported and not tried again.
    if (!store_->index_replay(entry))
        std::fprintf(stderr, "thumpit-hall: the replay %s of table %d is not in the index: %s\n", entry.file.c_str(),
                     entry.table, store_->error().c_str());
}

void Account_Service::ask_replays(Replay_Request request)
{
    std::lock_guard<std::mutex> hold(queue_lock_);
    // Over the limit the query is answered at once with its cookie and kind but no games, so the
    // asker still hears back.
    if (replay_asks_.size() >= Max_Replay_Asks) {
        Replay_Answer a;
        a.cookie = request.cookie;
        a.kind = request.kind;
        replay_done_.push_back(std::move(a));
        return;
    }
    replay_asks_.push_back(request);
    wake_.notify_one();
}

void Account_Service::replay_answers(std::vector<Replay_Answer>& out)
{
    std::lock_guard<std::mutex> hold(queue_lock_);
    out.insert(out.end(), std::make_move_iterator(replay_done_.begin()), std::make_move_iterator(replay_done_.end()));
    replay_done_.clear();
}

Replay_Answer Account_Service::handle(const Replay_Request& r)
{
    Replay_Answer a;
    a.cookie = r.cookie;
    a.kind = r.kind;
    std::lock_guard<std::mutex> hold(store_lock_);
    if (r.kind == Replay_Request::list) {
        a.ok = store_->recent_replays(r.account, r.count, a.games, options_.server);
        return a;
    }
    Replay_Entry e;
    const Store_Result got = store_->find_replay(r.id, e);
    // False only when the store failed. An unknown id, or a game of another server, gives true
    // with an empty list.
    a.ok = got != Store_Result::failed;
    // Another server's game lies in that server's folder, not here.
    if (got == Store_Result::ok && e.server == options_.server)
        a.games.push_back(std::move(e));
    return a;
}

void Account_Service::tick(std::uint64_t now_ms)
{
    if (now_ms < refreshed_at_ + 10000)
        return;
    // now_ms is the loop's clock and only spaces the refreshes ten seconds apart; the time written
    // to the store is unix_now(), the clock claim_seat uses as well.
    refreshed_at_ = now_ms;
    std::lock_guard<std::mutex> hold(store_lock_);
    store_->refresh_seats(options_.server, unix_now());
}

bool accounts_available() { return true; }

std::unique_ptr<Player_Directory> open_player_directory(const Directory_Options& options, std::string& error)
{
    // Has to come before the service exists, since hashing passwords and making tokens need
    // libsodium started.
    if (!secrets_ready()) {
        error = "libsodium cannot start (no entropy source)";
        return nullptr;
    }
    std::unique_ptr<Account_Store> store = open_account_store(options.where, error);
    if (!store)
        return nullptr;
    return std::make_unique<Account_Service>(std::move(store), options);
}

} // namespace hall
