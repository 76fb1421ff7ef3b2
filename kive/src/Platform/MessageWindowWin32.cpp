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

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

namespace kive {
namespace platform {

namespace {

constexpr const char* Default_Class = "ClientKernelWND";

struct Window_Entry
{
    Window_Handle handle = 0;
    Window_Procedure procedure = nullptr;
    void* user_data = nullptr;
};

// The process's windows: the one piece of global state of this layer. The
// entry pointer also sits in the window's user data, where the window
// procedure finds it without taking the lock.
struct Registry
{
    std::mutex lock;
    std::map<Window_Handle, std::unique_ptr<Window_Entry>> windows;
    std::map<std::string, bool> classes;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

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

bool register_class(Registry& reg, const std::string& name)
{
    if (reg.classes.count(name))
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
    reg.classes[name] = true;
    return true;
}

Window_Entry* find_entry(Window_Handle window)
{
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    auto found = reg.windows.find(window);
    return found == reg.windows.end() ? nullptr : found->second.get();
}

} // namespace

Window_Handle create_message_window(Window_Procedure procedure, void* user_data, const char* class_name)
{
    if (!procedure)
        return 0;
    const std::string name = class_name && *class_name ? class_name : Default_Class;
    auto entry = std::make_unique<Window_Entry>();
    entry->procedure = procedure;
    entry->user_data = user_data;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> guard(reg.lock);
        if (!register_class(reg, name))
            return 0;
    }
    HWND hwnd = CreateWindowExA(0, name.c_str(), name.c_str(), WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(),
                                nullptr, GetModuleHandleA(nullptr), entry.get());
    if (!hwnd)
        return 0;
    entry->handle = from_hwnd(hwnd);
    const Window_Handle handle = entry->handle;
    Registry& reg = registry();
    std::lock_guard<std::mutex> guard(reg.lock);
    reg.windows[handle] = std::move(entry);
    return handle;
}

bool destroy_message_window(Window_Handle window)
{
    std::unique_ptr<Window_Entry> entry;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> guard(reg.lock);
        auto found = reg.windows.find(window);
        if (found == reg.windows.end())
            return false;
        entry = std::move(found->second);
        reg.windows.erase(found);
    }
    HWND hwnd = to_hwnd(window);
    // Nothing reaches the procedure once the window is on its way out, even
    // when it is destroyed from inside its own procedure.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
    return true;
}

void* message_window_user_data(Window_Handle window)
{
    Window_Entry* entry = find_entry(window);
    return entry ? entry->user_data : nullptr;
}

bool send_copy_data(Window_Handle target, Window_Handle sender, std::uint32_t dwData,
                    const void* data, std::uint32_t size)
{
    if (size > Max_Copy_Data || (size > 0 && !data) || !is_window(target))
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
    if (size > Max_Copy_Data || (size > 0 && !data) || !is_window(target))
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
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> guard(reg.lock);
        for (auto& item : reg.windows)
            windows.push_back(to_hwnd(item.first));
    }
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
