// KivnLogger: the process-wide log file. Each record is one line, the local
// time ("%Y-%m-%d,%H:%M:%S"), a space, "Error: " or "Debug: " and the text;
// errors are echoed to standard output. Writes are serialised by a lock, so
// lines from several threads never interleave. The file is opened for
// appending and stays readable and writable by other processes.
#pragma once

#include "KivnSingleton.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <string>

namespace kivn {

/// The process-wide log file: time-stamped error and debug records, one line each, safe to write
/// from several threads.
class Kiv_Logger : public Singleton<Kiv_Logger> {
public:
    explicit Kiv_Logger(const std::string& file_name);
    ~Kiv_Logger();

    Kiv_Logger(const Kiv_Logger&) = delete;
    Kiv_Logger& operator=(const Kiv_Logger&) = delete;

    // printf-style; the text is cut at 1023 characters. False when the log
    // file is not open (nothing is written to it then).
    bool WriteErrorLogger(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool WriteDebugLogger(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool is_open() const { return file_.is_open(); }
    const std::string& get_file_name() const { return file_name_; }

    // One record as it is written to the file: time, " Error: " or
    // " Debug: " (kind is "Error" or "Debug"), the text and a line end.
    static std::string format_record(std::time_t when, const char* kind, const char* text);

    // Where the records take their time from (std::time by default); tests
    // set a fixed clock to check a record as the write path makes it.
    typedef std::time_t (*Clock)();
    void set_clock(Clock clock) { clock_ = clock ? clock : &Kiv_Logger::system_clock; }

private:
    static std::time_t system_clock() { return std::time(nullptr); }

    bool write_record(const char* kind, const char* text, bool echo);

    std::string file_name_;
    std::ofstream file_;
    std::mutex lock_;
    Clock clock_ = &Kiv_Logger::system_clock;
};

// An error of the library itself: through the process's logger when there
// is one, on standard error otherwise.
void log_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace kivn

extern template class kivn::Singleton<kivn::Kiv_Logger>;
