// The game's process on Windows: CreateProcessA in a new console process
// group, its exit code read without waiting, WM_CLOSE to its windows as the
// polite request and TerminateProcess as the last resort.
#include "seat/Game_Process.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <shlobj.h>

namespace hall {

namespace {

// Runs one child game on Windows and answers the same questions about stop requests, CPU time and
// folders through Win32 calls. Console events raise a counter that the hall polls. A running game
// is held by two values set together in start: the process handle, used for waiting, exit code and
// termination, and the process id, used to find its windows. ended releases both once the handle
// is signalled, after which stop does nothing.
std::atomic<int> stop_count{0};

// Windows calls this on a thread of its own, so the counter is atomic. TRUE marks the event as
// handled and keeps the default handler from ending the process; other events pass on.
BOOL WINAPI on_console_event(DWORD event)
{
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        ++stop_count;
        return TRUE;
    }
    return FALSE;
}

BOOL CALLBACK close_window_of(HWND window, LPARAM process)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The message is posted, not sent, so a hung game cannot block the hall.
    if (owner == static_cast<DWORD>(process))
        PostMessageA(window, WM_CLOSE, 0, 0);
    // Keeps the enumeration going, since a game may own several top-level windows.
    return TRUE;
}

} // namespace

void install_stop_requests() { SetConsoleCtrlHandler(&on_console_event, TRUE); }

int stop_requests() { return stop_count.load(); }

// Windows has no signal for it: the counters come every minute only.
void install_report_requests() {}
int report_requests() { return 0; }

double process_cpu_seconds()
{
    FILETIME created, ended, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user))
        return 0;
    const auto seconds = [](const FILETIME& t) {
        // A FILETIME counts 100 ns units in two 32-bit halves: high 0 and low 25000000 give 2.5 s.
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

std::string program_folder()
{
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A path too long for the buffer is cut and reported as the full buffer size, so that case
    // falls back like a failure.
    if (n == 0 || n >= MAX_PATH)
        return ".";
    std::string p(path, n);
    const std::size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

std::string parent_folder(const std::string& dir)
{
    const std::size_t slash = dir.find_last_of("\\/");
    // "C:\hall\bin" gives "C:\hall"; a name without a separator comes back unchanged.
    return slash == std::string::npos || slash == 0 ? dir : dir.substr(0, slash);
}

bool folder_exists(const std::string& folder)
{
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    // The failure value has all bits set and would pass the directory test, so it is ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string user_data_folder(const std::string& name)
{
    const char* appdata = std::getenv("APPDATA");
    if (!appdata || !*appdata)
        return {};
    const std::string folder = std::string(appdata) + "\\" + name;
    // Fails when the folder already exists, so the check below decides, not this result.
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder_exists(folder) ? folder : std::string();
}

const char* game_program_name() { return "thumpit.exe"; }

std::string player_data_base()
{
    char path[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return std::string();
    return path;
}

Game_Process::~Game_Process()
{
    // Closing the handle does not end the game; one still running goes on.
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

bool Game_Process::start(const std::string& program, const std::string& stage, const std::string& token)
{
    // Changes the hall's own current folder, which the game inherits because CreateProcessA gets
    // no folder of its own.
    if (!SetCurrentDirectoryA(stage.c_str())) {
        std::fprintf(stderr, "thumpit-hall: cannot enter %s\n", stage.c_str());
        return false;
    }
    // Quotes keep a program path with spaces as one argument. The string is a named variable
    // because CreateProcessA takes a writable buffer.
    std::string command = "\"" + program + "\" /RoomToken:" + token;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(program.c_str(), &command[0], nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                        nullptr, nullptr, &startup, &info)) {
        std::fprintf(stderr, "thumpit-hall: cannot start %s: error %lu\n", program.c_str(), GetLastError());
        return false;
    }
    CloseHandle(info.hThread);
    // Keeping the process handle open holds the exit code readable and the process id from being
    // reused, so the window search in stop cannot match another process.
    handle_ = info.hProcess;
    id_ = static_cast<int>(info.dwProcessId);
    return true;
}

bool Game_Process::ended(int& code)
{
    // A timeout of 0 only tests the handle and returns at once.
    if (!handle_ || WaitForSingleObject(static_cast<HANDLE>(handle_), 0) != WAIT_OBJECT_0)
        return false;
    DWORD exit_code = 1;
    GetExitCodeProcess(static_cast<HANDLE>(handle_), &exit_code);
    code = static_cast<int>(exit_code);
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
    id_ = -1;
    return true;
}

void Game_Process::stop(bool force)
{
    if (!handle_)
        return;
    // A forced end leaves exit code 1 for ended to report.
    if (force)
        TerminateProcess(static_cast<HANDLE>(handle_), 1);
    else
        EnumWindows(&close_window_of, static_cast<LPARAM>(id_));
}

} // namespace hall
