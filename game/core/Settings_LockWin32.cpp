// Settings_Lock on Windows: an exclusive LockFileEx range on the lock file.
#include "core/Settings_Lock.h"

#include <windows.h>

// Tries to lock one byte of the lock file every 10 ms until it succeeds, another error turns up or
// wait_ms has run out. Each failure leaves its reason in error_. The open handle is kept even when
// the lock was not taken, so the destructor closes it in both cases but unlocks only when locked_
// is set.
Settings_Lock::Settings_Lock(const std::string& settings_file, int wait_ms)
{
    const std::string path = settings_file + ".lock";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = path + ": cannot be opened (error " + std::to_string(GetLastError()) + ")";
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    // A bounded wait: another game holds the lock only while it saves.
    for (int waited = 0;; waited += 10) {
        // Offset 0 and length 1 name the same byte in every process; it need not exist, so an
        // empty file will do.
        OVERLAPPED at{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            locked_ = true;
            return;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            error_ = path + ": cannot be locked (error " + std::to_string(code) + ")";
            return;
        }
        if (waited >= wait_ms) {
            error_ = path + ": still held by another game after " + std::to_string(wait_ms) + " ms";
            return;
        }
        Sleep(10);
    }
}

Settings_Lock::~Settings_Lock()
{
    if (handle_ == -1)
        return;
    HANDLE file = reinterpret_cast<HANDLE>(handle_);
    if (locked_) {
        OVERLAPPED at{};
        UnlockFileEx(file, 0, 1, 0, &at);
    }
    CloseHandle(file);
}
