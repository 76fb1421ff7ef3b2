// Server_Log: the game server's lines for its operator, with a total
// budget. Every connection that closes, every refusal and every forged
// strike may want a line; a crowd of bad clients must not turn that into
// thousands of lines a second. Past the budget of a minute lines are only
// counted, and the first line after the minute says how many were left out.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>

// Checked as the C99 printf on every desktop (MinGW's on Windows, as the
// packet log's notes are).
#if defined(__MINGW32__)
#define SERVER_LOG_PRINTF(a, b) __attribute__((format(gnu_printf, a, b)))
#elif defined(__GNUC__) || defined(__clang__)
#define SERVER_LOG_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define SERVER_LOG_PRINTF(a, b)
#endif

namespace hall {

class Server_Log
{
public:
    explicit Server_Log(std::uint32_t lines_per_minute = 120) : budget_(lines_per_minute) {}

    // Where lines go (stderr by default; null: nowhere, nothing counted).
    void set_file(std::FILE* file) { file_ = file; }
    std::FILE* file() const { return file_; }
    void set_budget(std::uint32_t lines_per_minute) { budget_ = lines_per_minute; }

    // One line (the prefix and the newline are added) at time now (ms).
    void line(std::uint64_t now, const char* format, ...) SERVER_LOG_PRINTF(3, 4);
    // A line that is never dropped (the operator asked for it).
    void always(const char* format, ...) SERVER_LOG_PRINTF(2, 3);

    std::uint64_t written() const { return written_; }
    std::uint64_t dropped() const { return dropped_total_; }

private:
    void write(const char* format, va_list args);

    std::FILE* file_ = stderr;
    std::uint32_t budget_;
    std::uint64_t minute_start_ = 0;
    std::uint32_t used_ = 0;
    std::uint64_t dropped_ = 0; // this minute
    std::uint64_t dropped_total_ = 0;
    std::uint64_t written_ = 0;
};

} // namespace hall
