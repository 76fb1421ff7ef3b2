// A window procedure for the message window tests that records every message
// it is given (copy-data payloads copied out, the thread it ran on), and may
// destroy its own window on the first one.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "Platform/KiveMessageWindow.h"

namespace message_test {

struct Received
{
    kive::platform::Window_Handle window;
    std::uint32_t msg;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    std::uint32_t dwData;
    std::vector<unsigned char> bytes;
    std::thread::id thread;
};

struct Recorder
{
    std::vector<Received> got;
    bool destroy_on_first = false;
};

inline std::intptr_t record_procedure(kive::platform::Window_Handle window, std::uint32_t msg,
                                      std::uintptr_t wparam, std::intptr_t lparam, void* user_data)
{
    namespace kp = kive::platform;
    Recorder* recorder = static_cast<Recorder*>(user_data);
    Received item{window, msg, wparam, lparam, 0, {}, std::this_thread::get_id()};
    if (msg == kp::Msg_Copy_Data) {
        const kp::Copy_Data* data = reinterpret_cast<const kp::Copy_Data*>(lparam);
        item.dwData = data->dwData;
        const unsigned char* bytes = static_cast<const unsigned char*>(data->lpData);
        item.bytes.assign(bytes, bytes + data->cbData);
    }
    recorder->got.push_back(item);
    if (recorder->destroy_on_first)
        kp::destroy_message_window(window);
    return 0;
}

} // namespace message_test
