// MessageWindowRegistry: the process's table of live message windows, the
// one piece of global state of the platform layer, kept the same way on
// every system. A system's window derives from Window_Entry with what it
// needs (a socket, a native handle); entries are shared so that a pump that
// is calling a window while its procedure destroys it keeps the entry alive
// until the call returns.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/KiveMessageWindow.h"

namespace kive {
namespace platform {

struct Window_Entry {
    virtual ~Window_Entry() = default;

    Window_Handle handle = 0;
    Window_Procedure procedure = nullptr;
    void* user_data = nullptr;
};

class Window_Registry {
public:
    using Map = std::map<Window_Handle, std::shared_ptr<Window_Entry>>;

    // Runs call(windows) under the registry's lock, for the steps that must
    // not be split (choosing a free handle and taking it).
    template <typename Call>
    auto locked(Call&& call)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return call(windows_);
    }

    std::shared_ptr<Window_Entry> find(Window_Handle window);
    // Removes the window's entry and hands it over; null when unknown.
    std::shared_ptr<Window_Entry> take(Window_Handle window);
    // The live windows at this moment, in handle order.
    std::vector<std::shared_ptr<Window_Entry>> snapshot();

private:
    std::mutex lock_;
    Map windows_;
};

Window_Registry& window_registry();

// True when a copy-data payload may be sent: at most Max_Copy_Data bytes,
// and bytes to read when there are any.
bool copy_data_fits(const void* data, std::uint32_t size);

} // namespace platform
} // namespace kive
