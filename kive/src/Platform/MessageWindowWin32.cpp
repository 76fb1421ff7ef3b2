// Message windows on Windows: real hidden Win32 windows.
//
// Each window is a child of the desktop window of the class "ClientKernelWND"
// (or the class the creator names), so a hall anywhere on the desktop reaches
// it by its handle. Copy-data travels as WM_COPYDATA with a COPYDATASTRUCT
// (dwData, cbData, lpData) through SendMessageA; plain messages through
// PostMessageA. A window's procedure sees WM_COPYDATA and the application's
// own messages (WM_USER and above); the system's messages get the default
// handling. The procedure runs on the thread that created the window, while
// that thread pumps (pump_message_windows, or SDL's own pump, which
// dispatches the same queue).
#include "Platform/KiveMessageWindow.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "Platform/MessageWindowRegistry.h"

namespace kive {
namespace platform {

namespace {

constexpr const char* Default_Class = "ClientKernelWND";

// The window classes registered so far. A window's registry entry also
// sits in the window's user data, where the window procedure finds it
// without taking the registry's lock.
std::mutex classes_lock;
std::map<std::string, bool> classes;

// Counts procedure calls, so that a pump can tell whether it dispatched
// anything (sent messages are delivered inside PeekMessage itself).
thread_local unsigned long dispatch_count = 0;

HWND to_hwnd(Window_Handle window) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window)); }

// Window handles hold 32 significant bits on 64-bit Windows too, which is
// what lets the hall pass them in 32-bit fields.
Window_Handle from_hwnd(HWND window)
{
    return static_cast<Window_Handle>(reinterpret_cast<ULONG_PTR>(window));
}

LRESULT CALLBACK message_window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam)
{
    if (msg == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcA(hwnd, msg, wparam, lparam);
    }
    auto* entry = reinterpret_cast<Window_Entry*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!entry || !entry->procedure)
        return DefWindowProcA(hwnd, msg, wparam, lparam);

    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        if (!cds || cds->cbData > Max_Copy_Data || (cds->cbData > 0 && !cds->lpData))
            return 0;
        Copy_Data copy{static_cast<std::uint32_t>(cds->dwData), static_cast<std::uint32_t>(cds->cbData),
                       cds->lpData};
        ++dispatch_count;
        return entry->procedure(entry->handle, Msg_Copy_Data, static_cast<std::uintptr_t>(wparam),
                                reinterpret_cast<std::intptr_t>(&copy), entry->user_data);
    }
    if (msg >= WM_USER) {
        ++dispatch_count;
        // Posted messages carry 32-bit values between processes.
        return entry->procedure(entry->handle, msg, static_cast<std::uint32_t>(wparam),
                                static_cast<std::intptr_t>(static_cast<std::uint32_t>(lparam)),
                                entry->user_data);
    }
    return DefWindowProcA(hwnd, msg, wparam, lparam);
}

bool register_class(const std::string& name)
{
    std::lock_guard<std::mutex> guard(classes_lock);
    if (classes.count(name))
        return true;
    WNDCLASSA wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &message_window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = name.c_str();
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    classes[name] = true;
    return true;
}

} // namespace

Window_Handle create_message_window(Window_Procedure procedure, void* user_data, const char* class_name)
{
    if (!procedure)
        return 0;
    const std::string name = class_name && *class_name ? class_name : Default_Class;
    auto entry = std::make_shared<Window_Entry>();
    entry->procedure = procedure;
    entry->user_data = user_data;
    if (!register_class(name))
        return 0;
    HWND hwnd = CreateWindowExA(0, name.c_str(), name.c_str(), WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(),
                                nullptr, GetModuleHandleA(nullptr), entry.get());
    if (!hwnd)
        return 0;
    entry->handle = from_hwnd(hwnd);
    const Window_Handle handle = entry->handle;
    window_registry().locked([&](Window_Registry::Map& windows) { windows[handle] = std::move(entry); });
    return handle;
}

bool destroy_message_window(Window_Handle window)
{
    const std::shared_ptr<Window_Entry> entry = window_registry().take(window);
    if (!entry)
        return false;
    HWND hwnd = to_hwnd(window);
    // Nothing reaches the procedure once the window is on its way out, even
    // when it is destroyed from inside its own procedure.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return true;
}

bool send_copy_data(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                    const void* data, std::uint32_t size)
{
    if (!copy_data_fits(data, size) || !is_window(target))
        return false;
    COPYDATASTRUCT cds{};
    cds.dwData = dwData;
    cds.cbData = size;
    cds.lpData = const_cast<void*>(data);
    // The receiver handles the packet before SendMessageA returns; its answer
    // is not part of the contract.
    SendMessageA(to_hwnd(target), WM_COPYDATA, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds));
    return true;
}

Send_Status send_copy_data_now(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                               const void* data, std::uint32_t size)
{
    if (!copy_data_fits(data, size) || !is_window(target))
        return Send_Status::failed;
    COPYDATASTRUCT cds{};
    cds.dwData = dwData;
    cds.cbData = size;
    cds.lpData = const_cast<void*>(data);
    // A receiver that does not answer soon (hung, stopped in a debugger) is
    // "full": the sender keeps the packet and tries again later.
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(to_hwnd(target), WM_COPYDATA, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds),
                            SMTO_ABORTIFHUNG | SMTO_NORMAL, Send_Now_Timeout_Ms, &answer) == 0)
        return is_window(target) ? Send_Status::full : Send_Status::failed;
    return Send_Status::sent;
}

bool post_message(Window_Handle target, std::uint32_t msg, std::uint32_t wparam,
                  std::uint32_t lparam)
{
    // Copy-data carries a pointer; it cannot be posted.
    if (msg == Msg_Copy_Data || target == 0)
        return false;
    return PostMessageA(to_hwnd(target), msg, wparam, static_cast<LPARAM>(lparam)) != 0;
}

bool is_window(Window_Handle window) { return window != 0 && IsWindow(to_hwnd(window)) != 0; }

bool pump_message_windows()
{
    std::vector<HWND> windows;
    for (const auto& entry : window_registry().snapshot())
        windows.push_back(to_hwnd(entry->handle));
    const unsigned long before = dispatch_count;
    // Only our own windows' queued messages: the render window's belong to
    // SDL's pump. Messages sent from other processes are delivered by any
    // PeekMessage call, so one call runs even without a window of ours.
    MSG msg;
    if (windows.empty())
        PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE);
    for (HWND hwnd : windows) {
        for (int count = 0; count < 4096 && PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE); ++count)
            DispatchMessageA(&msg);
    }
    return dispatch_count != before;
}

} // namespace platform
} // namespace kive
