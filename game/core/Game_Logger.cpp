// Game_Logger: the game's run log.
#include "core/Game_Logger.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
// Lines end in one newline on every desktop: Windows would write two bytes
// for it unless the file is opened in binary mode.
#ifndef O_BINARY
#define O_BINARY 0
#endif
// A log that is a link is never written through: emptying it would empty
// whatever file the link names; nor does a pipe in its place hold the
// game up waiting for a reader. (Windows has neither to follow.)
#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#include <unistd.h>

namespace {

bool write_all(int fd, const std::string& bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// printf into a zero-filled 1024-byte buffer: at most 1023 characters kept.
std::string format_text(const char* format, va_list args)
{
    char text[1024] = {};
    if (format)
        std::vsnprintf(text, sizeof(text), format, args);
    return text;
}

} // namespace

Game_Logger::Game_Logger(const std::string& file_name) : file_name_(file_name)
{
    // Emptied at start; every write then goes to the end of the file.
    fd_ = ::open(file_name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_BINARY, 0644);
}

Game_Logger::~Game_Logger()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::string format_log_time(long long when)
{
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    std::strftime(buf, sizeof(buf), "%Y-%m-%d,%H:%M:%S", &local);
    return buf;
}

bool Game_Logger::write_record(const char* kind, const char* text)
{
    const std::string time_text = format_log_time(static_cast<long long>(std::time(nullptr)));
    std::printf("%s %s: %s\n", time_text.c_str(), kind, text);
    std::fflush(stdout);
    if (fd_ < 0)
        return false;
    std::string line;
    line.reserve(time_text.size() + 16 + std::char_traits<char>::length(text));
    line.append(time_text).append(" ").append(kind).append(": ").append(text).append("\n");
    return write_all(fd_, line);
}

bool Game_Logger::WriteErrorLogger(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    return write_record("Error", text.c_str());
}

bool Game_Logger::WriteDebugLogger(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = format_text(format, args);
    va_end(args);
    return write_record("Debug", text.c_str());
}

std::string format_error_record(long long when, const char* file, int line, const char* message)
{
    const std::time_t t = static_cast<std::time_t>(when);
    char stamp[64] = {};
    if (!ctime_r(&t, stamp))
        stamp[0] = '\0';
    std::string record = stamp;
    record.append("File: \"").append(file ? file : "").append("\"");
    record.append(" Line: \"").append(std::to_string(line)).append("\"");
    record.append(" Error: \"").append(message ? message : "").append("\"");
    record.append("\n\n");
    return record;
}

bool append_error_record(const char* path, const char* file, int line, const char* message)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_BINARY, 0644);
    if (fd < 0)
        return false;
    const bool ok =
        write_all(fd, format_error_record(static_cast<long long>(std::time(nullptr)), file, line, message));
    ::close(fd);
    return ok;
}

bool append_error_record(const char* path, const kive::base_error& error)
{
    return append_error_record(path, error.file(), error.line(), error.what());
}

void log_check_report(const char* condition, const char* source)
{
    const char* what = condition ? condition : "";
    const char* where = source ? source : "";
    if (Game_Logger* log = Game_Logger::singleton()) {
        log->WriteDebugLogger("check failed: %s (%s)", what, where);
        return;
    }
    const int fd = ::open(GAME_LOG_FILE, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_BINARY, 0644);
    if (fd < 0)
        return;
    const std::string line = format_log_time(static_cast<long long>(std::time(nullptr))) +
                             " Debug: check failed: " + what + " (" + where + ")\n";
    write_all(fd, line);
    ::close(fd);
}
