/*
 * Keeps one entry per source address, holding three token buckets (connections, seats taken,
 * frames) and counts of its open, waiting and seated connections. The may_ calls answer before an
 * event; connected, seated, stood and closed move the counts once it has happened, so a caller
 * must report each event once. Buckets refill lazily from the time since the last refill, so no
 * timer is needed. Sweep then drops the entries that are at rest.
 */
#include "server/Address_Limits.h"

#include "wire/Hall_Wire.h"

#include <algorithm>

namespace hall {

// A new entry starts with full buckets, so a first burst passes at once. The reference holds until
// sweep erases the entry.
Address_Limits::Entry& Address_Limits::at(Key key, std::uint64_t now)
{
    auto found = entries_.find(key);
    if (found != entries_.end()) {
        refill(found->second, now);
        return found->second;
    }
    Entry& e = entries_[key];
    e.join_tokens = settings_.join_burst;
    e.connect_tokens = settings_.connect_burst;
    e.frame_tokens = settings_.frame_burst;
    e.refilled_at = now;
    e.exempt = exempt_.count(key) != 0;
    return e;
}

// Fractions of a token are kept: at 20 joins a minute, 3000 ms give one join and 1500 ms half of
// one. A time that does not advance adds nothing.
void Address_Limits::refill(Entry& e, std::uint64_t now)
{
    if (now <= e.refilled_at)
        return;
    const double ms = static_cast<double>(now - e.refilled_at);
    e.join_tokens = std::min<double>(settings_.join_burst, e.join_tokens + ms * settings_.joins_per_minute / 60000.0);
    e.frame_tokens =
        std::min<double>(settings_.frame_burst, e.frame_tokens + ms * settings_.frames_per_second / 1000.0);
    e.connect_tokens =
        std::min<double>(settings_.connect_burst, e.connect_tokens + ms * settings_.connects_per_second / 1000.0);
    e.refilled_at = now;
}

const Address_Limits::Entry* Address_Limits::find(Key key) const
{
    auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

int Address_Limits::may_connect(Key key, std::uint64_t now)
{
    Entry& e = at(key, now);
    if (e.exempt)
        return 0;
    if (e.connect_tokens < 1.0)
        return REFUSE_ADDRESS_CONNECTS;
    // Spent before the waiting count is looked at, so an attempt refused for too many waiting
    // halls costs a token too.
    e.connect_tokens -= 1.0;
    return e.waiting < settings_.waiting ? 0 : REFUSE_ADDRESS_WAITING;
}

void Address_Limits::connected(Key key, std::uint64_t now)
{
    Entry& e = at(key, now);
    ++e.connections;
    ++e.waiting;
}

int Address_Limits::may_sit(Key key, std::uint64_t now, std::uint32_t& retry_ms)
{
    Entry& e = at(key, now);
    retry_ms = 0;
    if (e.exempt)
        return 0;
    if (e.seated >= settings_.seats) {
        retry_ms = 30000;
        return REFUSE_ADDRESS_SEATS;
    }
    if (e.join_tokens < 1.0) {
        const double per_ms = settings_.joins_per_minute / 60000.0;
        // The time until the bucket reaches one token: with 0.4 left at 20 joins a minute, 0.6 is
        // missing, about 1800 ms. The added 1 makes up for the cut fraction.
        retry_ms = per_ms > 0 ? static_cast<std::uint32_t>((1.0 - e.join_tokens) / per_ms) + 1 : 60000;
        return REFUSE_ADDRESS_JOINS;
    }
    return 0;
}

void Address_Limits::seated(Key key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    Entry& e = found->second;
    if (e.waiting > 0)
        --e.waiting;
    // The join token is spent here and not in may_sit, so asking costs nothing.
    ++e.seated;
    if (!e.exempt)
        e.join_tokens -= 1.0;
}

void Address_Limits::stood(Key key)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    Entry& e = found->second;
    if (e.seated > 0)
        --e.seated;
    ++e.waiting;
}

void Address_Limits::closed(Key key, bool was_seated)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    Entry& e = found->second;
    if (e.connections > 0)
        --e.connections;
    // The connection leaves the count it was in; both counts stop at 0 because an unsigned count
    // would wrap.
    std::uint32_t& count = was_seated ? e.seated : e.waiting;
    if (count > 0)
        --count;
}

bool Address_Limits::take_frame(Key key, std::uint64_t now)
{
    Entry& e = at(key, now);
    if (e.exempt)
        return true;
    if (e.frame_tokens < 1.0)
        return false;
    e.frame_tokens -= 1.0;
    return true;
}

bool Address_Limits::take_round_share(Key key, std::uint64_t share)
{
    auto found = entries_.find(key);
    if (found == entries_.end())
        return true;
    Entry& e = found->second;
    // new_round only raises round_, so each entry clears its own count when first used in the new
    // round.
    if (e.round != round_) {
        e.round = round_;
        e.round_frames = 0;
    }
    if (e.round_frames >= share)
        return false;
    ++e.round_frames;
    return true;
}

void Address_Limits::sweep(std::uint64_t now)
{
    for (auto it = entries_.begin(); it != entries_.end();) {
        Entry& e = it->second;
        refill(e, now);
        const bool rested = e.join_tokens >= settings_.join_burst && e.frame_tokens >= settings_.frame_burst &&
                            e.connect_tokens >= settings_.connect_burst;
        it = e.connections == 0 && rested ? entries_.erase(it) : std::next(it);
    }
}

} // namespace hall
