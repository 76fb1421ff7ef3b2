// KivnLogger: the process-wide log file.
#include "KivnLogger.h"

#include <cstdarg>
#include <cstdio>

namespace kivn {

// Writes time-stamped records to one append-only log file, with errors echoed to standard output.
// The variadic methods format into a fixed buffer and pass the text to write_record(), which does
// the output under the lock. log_error() is the entry for code that holds no logger: it uses the
// registered instance, or standard error when there is none.
template class Singleton<Kiv_Logger>;

void report_singleton_check(const char* condition)
{
    // Goes straight to standard error because the check runs while a singleton is being
    // constructed or destroyed.
    std::fprintf(stderr, "check failed: %s (KiveSingleton)\n", condition);
}

namespace {

// Includes the terminating zero, so longer messages are cut to 1023 bytes.
const std::size_t text_size = 1024;

void format_time(std::time_t when, char* out, std::size_t size)
{
    std::tm local;
    // When strftime returns 0 the buffer's content is unspecified, so it is made an empty string.
    if (!localtime_r(&when, &local) || std::strftime(out, size, "%Y-%m-%d,%H:%M:%S", &local) == 0)
        out[0] = '\0';
}

} // namespace

Kiv_Logger::Kiv_Logger(const std::string& file_name)
    : file_name_(file_name), file_(file_name, std::ios::out | std::ios::app | std::ios::binary)
{
}

Kiv_Logger::~Kiv_Logger()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (file_.is_open())
        file_.close();
}

std::string Kiv_Logger::format_record(std::time_t when, const char* kind, const char* text)
{
    char stamp[64];
    format_time(when, stamp, sizeof(stamp));
    std::string line(stamp);
    line += ' ';
    line += kind;
    line += ": ";
    line += text;
    line += '\n';
    return line;
}

bool Kiv_Logger::write_record(const char* kind, const char* text, bool echo)
{
    // Held from reading the clock to the flush, so records from several threads neither mix nor
    // land out of step with their stamps.
    std::lock_guard<std::mutex> guard(lock_);
    // One formatter for the screen and the file, the one tests check.
    const std::string record = format_record(clock_(), kind, text);
    // The echo comes before the file check, so an error still reaches the screen when the file
    // could not be opened.
    if (echo) {
        std::fwrite(record.data(), 1, record.size(), stdout);
        std::fflush(stdout);
    }
    if (!file_.is_open())
        return false;
    file_ << record;
    file_.flush();
    // A stream's failure state is sticky and nothing here clears it, so after one failed write
    // later records answer false too.
    return static_cast<bool>(file_);
}

bool Kiv_Logger::WriteErrorLogger(const char* format, ...)
{
    char text[text_size] = {};
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
    }
    return write_record("Error", text, true);
}

bool Kiv_Logger::WriteDebugLogger(const char* format, ...)
{
    char text[text_size] = {};
    if (format) {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof(text), format, arguments);
        va_end(arguments);
    }
    return write_record("Debug", text, false);
}

void log_error(const char* format, ...)
{
    char text[text_size] = {};
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (Kiv_Logger* logger = Kiv_Logger::singleton())
        logger->WriteErrorLogger("%s", text);
    else
        std::fprintf(stderr, "kivn: %s\n", text);
}

} // namespace kivn
