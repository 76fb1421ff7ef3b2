// The last-resort fault handler on Windows: an unhandled-exception filter
// writes a normal minidump of the process (MiniDumpWriteDump) into the
// current directory, named "<year>-<month>-<day>-<hour>-<minute>-<second>-
// <ms>-<n>.dmp" (local time, n a random number), and then lets the process
// end. A dump file that cannot be created means no dump.
#include "Platform/KiveCrashHandler.h"

#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <dbghelp.h>

namespace kive {
namespace platform {

namespace {

bool installed = false;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

LONG WINAPI write_minidump(EXCEPTION_POINTERS* exception)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[96];
    std::snprintf(name, sizeof name, "%d-%d-%d-%d-%d-%d-%d-%d.dmp", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds, std::rand());
    HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return EXCEPTION_EXECUTE_HANDLER;
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = exception;
    info.ClientPointers = FALSE;
    MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
                      exception ? &info : nullptr, nullptr, nullptr);
    CloseHandle(file);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

bool install_crash_handler()
{
    if (!installed) {
        previous_filter = SetUnhandledExceptionFilter(&write_minidump);
        installed = true;
    }
    return true;
}

void uninstall_crash_handler()
{
    if (!installed)
        return;
    SetUnhandledExceptionFilter(previous_filter);
    previous_filter = nullptr;
    installed = false;
}

} // namespace platform
} // namespace kive
