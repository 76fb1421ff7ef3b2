// Packet_Log: one line per packet the hall passes, in both directions, with
// the game's messages spelled out field by field, so a run can be read (and
// checked by the end-to-end tests) afterwards. Records follow the project's
// log format: "<local time> Debug: <text>".
#pragma once

// The notes are formatted by the C99 printf on every desktop (MinGW's, not
// the Microsoft one, on Windows), so %zu and friends are checked as such.
#if defined(__MINGW32__)
#define PACKET_LOG_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#else
#define PACKET_LOG_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#endif

#include <cstdint>
#include <cstdio>
#include <string>

#include "GlobalField.h"

namespace hall {

// The hops a packet takes.
enum class Hop { game_to_hall, hall_to_game, hall_to_server, server_to_hall, note };

class Packet_Log
{
public:
    Packet_Log() = default;
    ~Packet_Log();
    Packet_Log(const Packet_Log&) = delete;
    Packet_Log& operator=(const Packet_Log&) = delete;

    // Opens (truncating) the file; an empty path logs nowhere.
    bool open(const std::string& path);
    void close();
    bool is_open() const { return file_ != nullptr; }

    // An IPC packet between hall and game: its header ids, then for relayed
    // server messages the command and the decoded record.
    void ipc(Hop hop, WORD main, WORD sub, const void* data, std::size_t size);
    // A frame between hall and server.
    void frame(Hop hop, WORD main, WORD sub, const void* data, std::size_t size);
    void note(const char* format, ...) PACKET_LOG_PRINTF(2, 3);

    // "100/105 chair=0 gold=10012 rage=8" and the like; raw hex for records
    // that are not the game's.
    static std::string describe(WORD main, WORD sub, const void* data, std::size_t size);

private:
    static std::string account_record(WORD sub, const void* data, std::size_t size);
    void line(const char* hop, const std::string& text);

    std::FILE* file_ = nullptr;
};

const char* hop_name(Hop hop);

} // namespace hall
