// Settings_Lock: an exclusive lock between processes over one settings file,
// held for the life of the object. Two games that save the same file take
// turns: each reads the file afresh and writes it back whole in its turn, so
// neither writes over what the other has just saved. The lock is a file of
// its own beside the settings ("<file>.lock"), because the settings file
// itself may be replaced when it is saved.
#pragma once

#include <cstdint>
#include <string>

class Settings_Lock {
public:
    // Waits up to wait_ms for the lock; locked() tells whether it was taken.
    explicit Settings_Lock(const std::string& settings_file, int wait_ms = 2000);
    ~Settings_Lock();

    Settings_Lock(const Settings_Lock&) = delete;
    Settings_Lock& operator=(const Settings_Lock&) = delete;

    bool locked() const { return locked_; }
    // Why the lock was not taken.
    const std::string& error() const { return error_; }

private:
    std::intptr_t handle_ = -1;
    bool locked_ = false;
    std::string error_;
};
