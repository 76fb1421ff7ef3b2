/*
 * Writes prefixed log lines, flushing after each; line() spends a per-minute budget, while
 * always() bypasses it.
 */
#include "server/Server_Log.h"

#include <cstdarg>

namespace hall {

void Server_Log::line(std::uint64_t now, const char* format, ...)
{
    if (!file_)
        return;
    // A window opens with the first line at least 60000 ms after the last one opened, or when now
    // runs backwards.
    if (now >= minute_start_ + 60000 || now < minute_start_) {
        // This notice goes straight to the file, so it counts neither in used_ nor in written_.
        if (dropped_ > 0)
            std::fprintf(file_, "thumpit-hall: %llu log line(s) left out in the last minute\n",
                         static_cast<unsigned long long>(dropped_));
        minute_start_ = now;
        used_ = 0;
        dropped_ = 0;
    }
    if (used_ >= budget_) {
        ++dropped_;
        ++dropped_total_;
        return;
    }
    ++used_;
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void Server_Log::always(const char* format, ...)
{
    if (!file_)
        return;
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void Server_Log::write(const char* format, va_list args)
{
    ++written_;
    std::fputs("thumpit-hall: ", file_);
    std::vfprintf(file_, format, args);
    std::fputc('\n', file_);
    std::fflush(file_);
}

} // namespace hall
