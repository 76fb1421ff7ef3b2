// Game_Logger: the game's run log. Every record is one line,
// "<local time> Error: <text>" or "<local time> Debug: <text>", with the time
// as "%Y-%m-%d,%H:%M:%S"; each record is also echoed to standard output.
// The file is emptied when the logger opens it, so it holds one run only.
//
// Records are written with a single append each, which keeps lines whole when
// the loading thread and the main thread log at the same time, and lets the
// fault handlers append their own records without being overwritten.
#pragma once

#include "KiveSingleton.h"
#include "KiveError.h"

#include <string>

class Game_Logger : public kive::Singleton<Game_Logger> {
public:
    explicit Game_Logger(const std::string& file_name);
    ~Game_Logger();

    Game_Logger(const Game_Logger&) = delete;
    Game_Logger& operator=(const Game_Logger&) = delete;

    // false when the file could not be opened or the write failed.
    bool WriteErrorLogger(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool WriteDebugLogger(const char* format, ...) __attribute__((format(printf, 2, 3)));

    bool is_open() const { return fd_ >= 0; }
    const std::string& file_name() const { return file_name_; }

private:
    bool write_record(const char* kind, const char* text);

    std::string file_name_;
    int fd_ = -1;
};

// The log file every part of the game writes to.
inline constexpr const char* GAME_LOG_FILE = "./thumpit/client.log";

// The record the fault handlers append for an engine exception: the local time
// as ctime text (with its line end), then
//   File: "<file>" Line: "<line>" Error: "<message>"
// and two line ends. Opens the file for appending on its own, so it works with
// or without a logger. Returns false when the file cannot be written.
bool append_error_record(const char* path, const char* file, int line, const char* message);

// The record for an engine exception, with its file, line and message.
bool append_error_record(const char* path, const kive::base_error& error);

// The same record built in memory (the time given as seconds since the epoch).
std::string format_error_record(long long when, const char* file, int line, const char* message);

// The game's receiver of the engine's and the channel's check reports (a
// malformed hall packet, a refused file): a Debug record
// "check failed: <condition> (<source>)" in the run log, through the logger
// when there is one, else appended to GAME_LOG_FILE on its own. Installed
// with kive::set_check_report_handler at start.
void log_check_report(const char* condition, const char* source);

// Local time text of a log line, "%Y-%m-%d,%H:%M:%S".
std::string format_log_time(long long when);
