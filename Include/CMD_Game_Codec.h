// CMD_Game_Codec: turns the game records of CMD_Game.h into wire bytes and
// back. Header-only, so the reference game server and the hall tools share it
// with the game without linking the game.
//
// Every decode checks the message size before it reads a single field, then
// the value ranges that the receiver uses as table indexes (chair, hole, act,
// hammer level, mole kind). A refused message leaves the output untouched.
// Every encode writes reserved bytes as zero.
#pragma once

#include "CMD_Game.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace game_codec {

enum class Refusal {
    none,        // accepted
    wrong_size,  // size differs from the record's (or exceeds it, or misses used entries)
    bad_chair,   // chair outside 0..3
    bad_hole,    // hole outside 0..8
    bad_act,     // act outside 0..15
    bad_level,   // hammer level outside 0..5 (or 255 where "no hammer" is allowed)
    bad_kind,    // mole kind or strike kind the receiver cannot show
    bad_count,   // entry count that does not fit the record or its kind
};

inline const char* refusal_text(Refusal r)
{
    switch (r) {
    case Refusal::none: return "accepted";
    case Refusal::wrong_size: return "wrong size";
    case Refusal::bad_chair: return "chair out of range";
    case Refusal::bad_hole: return "hole out of range";
    case Refusal::bad_act: return "act out of range";
    case Refusal::bad_level: return "hammer level out of range";
    case Refusal::bad_kind: return "kind out of range";
    case Refusal::bad_count: return "count out of range";
    }
    return "unknown";
}

namespace detail {

inline bool chair_ok(uint16_t chair) { return chair < GAME_PLAYER; }
inline bool hole_ok(int32_t hole) { return hole >= 0 && hole < MAX_HOLE; }
inline bool act_ok(uint8_t act) { return act < MAX_ACT; }
inline bool level_ok(int32_t level) { return level >= 0 && level < MAX_HAMMER_LEVEL; }
inline bool seat_level_ok(uint8_t level) { return level < MAX_HAMMER_LEVEL || level == HAMMER_LEVEL_NONE; }

// Exact-size records: refuse before touching the bytes, then copy.
template <class T>
bool copy_exact(const void* data, std::size_t size, T& out)
{
    if (size != sizeof(T) || data == nullptr)
        return false;
    std::memcpy(&out, data, sizeof(T));
    return true;
}

template <class T>
std::size_t put(const T& rec, std::size_t size, void* out, std::size_t capacity)
{
    if (out == nullptr || capacity < size)
        return 0;
    std::memcpy(out, &rec, size);
    return size;
}

// Entries a strike result actually carries: the thunder result lists cbCount
// (never more than the table), any other result entry 0 only.
inline std::size_t strike_entries_used(int32_t kind, uint8_t count)
{
    if (kind == STRIKE_KIND_THUNDER)
        return count < MAX_HOLE ? count : MAX_HOLE;
    return 1;
}

constexpr std::size_t strike_result_head = offsetof(CMD_S_StrikeResult, Entries);

} // namespace detail

// ---- server to client -------------------------------------------------------

inline Refusal decode(const void* data, std::size_t size, CMD_S_MoleUp& out)
{
    CMD_S_MoleUp rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    if (!detail::hole_ok(rec.nHole)) return Refusal::bad_hole;
    if (rec.dwMoleKind >= static_cast<uint32_t>(MAX_MOLE_KIND)) return Refusal::bad_kind;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_MoleGone& out)
{
    CMD_S_MoleGone rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    if (!detail::hole_ok(rec.nHole)) return Refusal::bad_hole;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_ActChange& out)
{
    CMD_S_ActChange rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::act_ok(rec.cbAct)) return Refusal::bad_act;
    out = rec;
    return Refusal::none;
}

// The strike result may stop after its last used entry; it must not be longer
// than the full record, nor shorter than the entries it announces. Entries
// past the used ones come back zeroed.
inline Refusal decode(const void* data, std::size_t size, CMD_S_StrikeResult& out)
{
    if (data == nullptr || size < detail::strike_result_head || size > sizeof(CMD_S_StrikeResult))
        return Refusal::wrong_size;
    CMD_S_StrikeResult rec;
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(&rec, data, detail::strike_result_head);
    if (rec.nKind == STRIKE_KIND_THUNDER && rec.cbCount > MAX_HOLE) return Refusal::bad_count;
    const std::size_t used = detail::strike_entries_used(rec.nKind, rec.cbCount);
    if (size < detail::strike_result_head + used * sizeof(tagStrikeEntry)) return Refusal::wrong_size;
    std::memcpy(rec.Entries, static_cast<const uint8_t*>(data) + detail::strike_result_head,
                used * sizeof(tagStrikeEntry));
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    for (std::size_t i = 0; i < used; ++i) {
        if (!detail::hole_ok(rec.Entries[i].nHole)) return Refusal::bad_hole;
        if (!detail::level_ok(rec.Entries[i].cbHammerLevel)) return Refusal::bad_level;
    }
    out = rec;
    return Refusal::none;
}

// The receiver's reading of a strike result: the size, chair and count are
// checked as above, but an entry whose hole or hammer level lies outside the
// tables is dropped rather than refusing the record, so a thunder result for
// a chair always arrives (the entries left are moved to the front and
// counted). `dropped` tells how many went. A hammer result whose only entry
// is bad has nothing to show and is refused as before.
inline Refusal decode_keeping_good_entries(const void* data, std::size_t size, CMD_S_StrikeResult& out,
                                           int& dropped)
{
    dropped = 0;
    if (data == nullptr || size < detail::strike_result_head || size > sizeof(CMD_S_StrikeResult))
        return Refusal::wrong_size;
    CMD_S_StrikeResult rec;
    std::memset(&rec, 0, sizeof(rec));
    std::memcpy(&rec, data, detail::strike_result_head);
    if (rec.nKind != STRIKE_KIND_THUNDER)
        return decode(data, size, out);
    if (rec.cbCount > MAX_HOLE) return Refusal::bad_count;
    const std::size_t used = rec.cbCount;
    if (size < detail::strike_result_head + used * sizeof(tagStrikeEntry)) return Refusal::wrong_size;
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    tagStrikeEntry entries[MAX_HOLE];
    std::memcpy(entries, static_cast<const uint8_t*>(data) + detail::strike_result_head,
                used * sizeof(tagStrikeEntry));
    uint8_t kept = 0;
    for (std::size_t i = 0; i < used; ++i) {
        if (detail::hole_ok(entries[i].nHole) && detail::level_ok(entries[i].cbHammerLevel))
            rec.Entries[kept++] = entries[i];
        else
            ++dropped;
    }
    rec.cbCount = kept;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_Error& out)
{
    return detail::copy_exact(data, size, out) ? Refusal::none : Refusal::wrong_size;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_GoldRage& out)
{
    CMD_S_GoldRage rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_AutoPlay& out)
{
    return detail::copy_exact(data, size, out) ? Refusal::none : Refusal::wrong_size;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_HammerLevel& out)
{
    CMD_S_HammerLevel rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::chair_ok(rec.wChairID)) return Refusal::bad_chair;
    if (!detail::seat_level_ok(rec.cbLevel)) return Refusal::bad_level;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_S_GameScene& out)
{
    CMD_S_GameScene rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::act_ok(rec.cbAct)) return Refusal::bad_act;
    for (uint8_t level : rec.cbHammerLevel)
        if (!detail::seat_level_ok(level)) return Refusal::bad_level;
    out = rec;
    return Refusal::none;
}

// The receiver's reading of the game scene: a seat whose hammer level lies
// outside the tables gets "no hammer" (255) instead of refusing the whole
// record; `dropped` tells how many seats. Size and act are checked as above.
inline Refusal decode_keeping_good_seats(const void* data, std::size_t size, CMD_S_GameScene& out, int& dropped)
{
    dropped = 0;
    CMD_S_GameScene rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::act_ok(rec.cbAct)) return Refusal::bad_act;
    for (uint8_t& level : rec.cbHammerLevel) {
        if (!detail::seat_level_ok(level)) {
            level = HAMMER_LEVEL_NONE;
            ++dropped;
        }
    }
    out = rec;
    return Refusal::none;
}

// ---- client to server -------------------------------------------------------

inline Refusal decode(const void* data, std::size_t size, CMD_C_Strike& out)
{
    CMD_C_Strike rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (rec.nKind == STRIKE_KIND_HAMMER) {
        if (rec.cbCount != 1) return Refusal::bad_count;
    } else if (rec.nKind == STRIKE_KIND_THUNDER) {
        if (rec.cbCount > MAX_HOLE) return Refusal::bad_count;
    } else {
        return Refusal::bad_kind;
    }
    for (int i = 0; i < rec.cbCount; ++i)
        if (!detail::hole_ok(rec.nHoles[i])) return Refusal::bad_hole;
    for (int i = rec.cbCount; i < MAX_HOLE; ++i)
        rec.nHoles[i] = 0;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_C_HammerLevel& out)
{
    CMD_C_HammerLevel rec;
    if (!detail::copy_exact(data, size, rec)) return Refusal::wrong_size;
    if (!detail::level_ok(rec.nLevel)) return Refusal::bad_level;
    out = rec;
    return Refusal::none;
}

inline Refusal decode(const void* data, std::size_t size, CMD_C_ActEnd& out)
{
    return detail::copy_exact(data, size, out) ? Refusal::none : Refusal::wrong_size;
}

// ---- encoding ---------------------------------------------------------------
// encoded_size gives the bytes a record takes on the wire; encode writes them
// into out (returns the count, or 0 when capacity is too small).

template <class T>
inline std::size_t encoded_size(const T&) { return sizeof(T); }

inline std::size_t encoded_size(const CMD_S_StrikeResult& rec)
{
    return detail::strike_result_head +
           detail::strike_entries_used(rec.nKind, rec.cbCount) * sizeof(tagStrikeEntry);
}

inline std::size_t encode(const CMD_C_Strike& in, void* out, std::size_t capacity)
{
    CMD_C_Strike rec = in;
    std::memset(rec.cbReserved, 0, sizeof(rec.cbReserved));
    for (int i = rec.cbCount; i < MAX_HOLE; ++i)
        rec.nHoles[i] = 0;
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_C_HammerLevel& in, void* out, std::size_t capacity)
{
    return detail::put(in, sizeof(in), out, capacity);
}

inline std::size_t encode(const CMD_C_ActEnd&, void* out, std::size_t capacity)
{
    CMD_C_ActEnd rec{};
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_MoleUp& in, void* out, std::size_t capacity)
{
    CMD_S_MoleUp rec = in;
    std::memset(rec.cbReserved, 0, sizeof(rec.cbReserved));
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_MoleGone& in, void* out, std::size_t capacity)
{
    CMD_S_MoleGone rec = in;
    std::memset(rec.cbReserved, 0, sizeof(rec.cbReserved));
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_ActChange& in, void* out, std::size_t capacity)
{
    CMD_S_ActChange rec{};
    rec.cbAct = in.cbAct;
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_StrikeResult& in, void* out, std::size_t capacity)
{
    CMD_S_StrikeResult rec = in;
    std::memset(rec.cbReserved0, 0, sizeof(rec.cbReserved0));
    std::memset(rec.cbReserved1, 0, sizeof(rec.cbReserved1));
    for (tagStrikeEntry& e : rec.Entries)
        std::memset(e.cbReserved, 0, sizeof(e.cbReserved));
    return detail::put(rec, encoded_size(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_Error& in, void* out, std::size_t capacity)
{
    return detail::put(in, sizeof(in), out, capacity);
}

inline std::size_t encode(const CMD_S_GoldRage& in, void* out, std::size_t capacity)
{
    CMD_S_GoldRage rec = in;
    std::memset(rec.cbReserved, 0, sizeof(rec.cbReserved));
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_AutoPlay& in, void* out, std::size_t capacity)
{
    return detail::put(in, sizeof(in), out, capacity);
}

inline std::size_t encode(const CMD_S_HammerLevel& in, void* out, std::size_t capacity)
{
    CMD_S_HammerLevel rec = in;
    std::memset(rec.cbReserved0, 0, sizeof(rec.cbReserved0));
    std::memset(rec.cbReserved1, 0, sizeof(rec.cbReserved1));
    return detail::put(rec, sizeof(rec), out, capacity);
}

inline std::size_t encode(const CMD_S_GameScene& in, void* out, std::size_t capacity)
{
    CMD_S_GameScene rec = in;
    std::memset(rec.cbReserved, 0, sizeof(rec.cbReserved));
    return detail::put(rec, sizeof(rec), out, capacity);
}

// The record as a byte vector, ready for send_socket_data or a relay packet.
template <class T>
std::vector<uint8_t> encode(const T& rec)
{
    std::vector<uint8_t> bytes(encoded_size(rec));
    bytes.resize(encode(rec, bytes.data(), bytes.size()));
    return bytes;
}

} // namespace game_codec
