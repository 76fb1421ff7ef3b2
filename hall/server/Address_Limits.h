// Address_Limits: what one source address may hold and do at once on the
// game server. A person plays from one address with one hall, a household
// or a small club with a few; a script opens hundreds. Each address may keep
// a few halls waiting for a seat, hold one table's worth of chairs, join so
// often a minute and send so many frames a second in all; what lies past
// that is refused with a reason, for that address alone. Entries are kept
// only while an address has connections or buckets still refilling.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace hall {

struct Address_Settings
{
    std::uint32_t waiting = 8;            // halls not yet seated
    std::uint32_t connects_per_second = 10; // new connections, refilled steadily
    std::uint32_t connect_burst = 20;
    std::uint32_t seats = 4;              // chairs held (one table)
    std::uint32_t joins_per_minute = 20;  // seats taken, refilled steadily
    std::uint32_t join_burst = 8;         // ... of which this many at once
    std::uint32_t frames_per_second = 240; // all its connections together
    std::uint32_t frame_burst = 480;
};

class Address_Limits
{
public:
    // Addresses as the socket gives them (IPv4, network byte order).
    using Key = std::uint32_t;

    struct Entry
    {
        std::uint32_t connections = 0;
        std::uint32_t waiting = 0;
        std::uint32_t seated = 0;
        double join_tokens = 0;
        double connect_tokens = 0;
        double frame_tokens = 0;
        std::uint64_t refilled_at = 0;
        std::uint64_t round = 0;        // the round round_frames counts
        std::uint64_t round_frames = 0; // frames served that round
        bool exempt = false;
    };

    explicit Address_Limits(const Address_Settings& settings) : settings_(settings) {}

    const Address_Settings& settings() const { return settings_; }
    // An address the limits do not apply to (an operator's own load run,
    // a trusted gateway).
    void exempt(Key key) { exempt_[key] = true; }

    // A new connection: 0 when it may stay, else the refusal reason (the
    // address opens connections too often, or has as many halls waiting as
    // it may). Every attempt counts against the connection rate.
    int may_connect(Key key, std::uint64_t now);
    void connected(Key key, std::uint64_t now);
    // A waiting hall asks for a seat: 0 when it may sit, else the refusal
    // reason, with how long until it may try again.
    int may_sit(Key key, std::uint64_t now, std::uint32_t& retry_ms);
    void seated(Key key);
    // A seated hall stood up and waits again (its connection stays).
    void stood(Key key);
    // A connection goes; seated says whether it held a chair.
    void closed(Key key, bool seated);

    // One incoming frame: false when the address has sent more than it may.
    bool take_frame(Key key, std::uint64_t now);
    // One frame served this round: false (nothing counted) when the
    // address has had its share of the round already.
    bool take_round_share(Key key, std::uint64_t share);
    // A new round: every address's share is full again.
    void new_round() { ++round_; }
    // Forgets addresses without connections whose buckets are full again
    // (now and then: a forgotten address starts with full buckets).
    void sweep(std::uint64_t now);
    // Addresses known now (with connections, or buckets refilling).
    std::size_t known() const { return entries_.size(); }
    const Entry* find(Key key) const;

private:
    Entry& at(Key key, std::uint64_t now);
    void refill(Entry& e, std::uint64_t now);

    Address_Settings settings_;
    std::unordered_map<Key, Entry> entries_;
    std::unordered_map<Key, bool> exempt_;
    std::uint64_t round_ = 1;
};

} // namespace hall
