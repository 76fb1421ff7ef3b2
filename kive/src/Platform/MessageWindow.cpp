// Message windows: the registry of live windows and the rules both systems
// share; MessageWindowPosix.cpp carries them over datagram sockets,
// MessageWindowWin32.cpp over real hidden Win32 windows.
#include "Platform/MessageWindowRegistry.h"

namespace kive {
namespace platform {

std::shared_ptr<Window_Entry> Window_Registry::find(Window_Handle window)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = windows_.find(window);
    return found == windows_.end() ? nullptr : found->second;
}

std::shared_ptr<Window_Entry> Window_Registry::take(Window_Handle window)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = windows_.find(window);
    if (found == windows_.end())
        return nullptr;
    std::shared_ptr<Window_Entry> entry = std::move(found->second);
    windows_.erase(found);
    return entry;
}

std::vector<std::shared_ptr<Window_Entry>> Window_Registry::snapshot()
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Window_Entry>> out;
    out.reserve(windows_.size());
    for (auto& item : windows_)
        out.push_back(item.second);
    return out;
}

Window_Registry& window_registry()
{
    static Window_Registry instance;
    return instance;
}

bool copy_data_fits(const void* data, std::uint32_t size) { return size <= Max_Copy_Data && (size == 0 || data); }

void* message_window_user_data(Window_Handle window)
{
    const std::shared_ptr<Window_Entry> entry = window_registry().find(window);
    return entry ? entry->user_data : nullptr;
}

} // namespace platform
} // namespace kive
