// Message windows on Windows: real hidden Win32 windows. Copy-data arrives as
// WM_COPYDATA with its COPYDATASTRUCT (dwData, cbData, lpData) exactly as a
// Win32 sender gives it, from this thread and from another one (a send from
// elsewhere waits until the pumping thread has handled it); posted messages
// come through the pump in order; IsWindow follows the window's life.
#include "Platform/KiveMessageWindow.h"

#include "message_recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "KiveWindowEvent.h"

namespace kp = kive::platform;

namespace {

using message_test::Received;
using message_test::Recorder;
using message_test::record_procedure;

// Widens the handle to pointer size as an integer first, then turns it into the pointer type that
// HWND is.
HWND hwnd_of(kp::Window_Handle window) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(window)); }

class Message_Window_Win32_Test : public ::testing::Test
{
protected:
    // Destroys what make() created. The recorders of the test body are gone by now, so the windows
    // must not be pumped any more.
    void TearDown() override
    {
        for (kp::Window_Handle window : made_)
            kp::destroy_message_window(window);
    }
    // A null class name leaves the choice to the library. Failed creations return 0 and are not
    // remembered.
    kp::Window_Handle make(Recorder& recorder, const char* class_name = nullptr)
    {
        const kp::Window_Handle window = kp::create_message_window(record_procedure, &recorder, class_name);
        if (window)
            made_.push_back(window);
        return window;
    }

private:
    std::vector<kp::Window_Handle> made_;
};

} // namespace

TEST_F(Message_Window_Win32_Test, WindowsAreHiddenWin32WindowsOfTheirClass)
{
    Recorder a, b;
    const kp::Window_Handle plain = make(a);
    const kp::Window_Handle named = make(b, "KiveTestWND");
    ASSERT_NE(plain, 0u);
    ASSERT_NE(named, 0u);
    EXPECT_NE(plain, named);
    char name[64] = {};
    ASSERT_GT(GetClassNameA(hwnd_of(plain), name, sizeof name), 0);
    // The class a window gets when the caller names none.
    EXPECT_STREQ(name, "ClientKernelWND");
    ASSERT_GT(GetClassNameA(hwnd_of(named), name, sizeof name), 0);
    EXPECT_STREQ(name, "KiveTestWND");
    EXPECT_TRUE(IsWindow(hwnd_of(plain)));
    EXPECT_FALSE(IsWindowVisible(hwnd_of(plain)));
    EXPECT_EQ(kp::message_window_user_data(plain), &a);
    // A window without a procedure is refused. This calls the library directly, as make() always
    // supplies one.
    EXPECT_EQ(kp::create_message_window(nullptr, nullptr), 0u);
}

TEST_F(Message_Window_Win32_Test, CopyDataArrivesAsAWin32SenderGaveIt)
{
    Recorder sender_rec, receiver;
    const kp::Window_Handle sender = make(sender_rec);
    const kp::Window_Handle target = make(receiver);
    ASSERT_NE(target, 0u);

    // A raw Win32 sender, the way a hall written for Windows sends.
    const char payload[] = "\x01\x02hello";
    COPYDATASTRUCT cds{};
    // Needs more than 16 bits, so a shortened dwData would be noticed.
    cds.dwData = 0x10002;
    // Two control bytes and five letters; the terminating null is not part of the message.
    cds.cbData = 7;
    // lpData is declared non-const, hence the cast; the recording procedure only reads through it.
    cds.lpData = const_cast<char*>(payload);
    // Sending to a window of the same thread calls its procedure directly, before SendMessageA
    // returns. That is why all three messages are recorded below without a pump.
    SendMessageA(hwnd_of(target), WM_COPYDATA, static_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&cds));
    // And the library's own send.
    ASSERT_TRUE(kp::send_copy_data(target, sender, 7, "abc", 3));
    ASSERT_TRUE(kp::send_copy_data(target, sender, 1, nullptr, 0));

    ASSERT_EQ(receiver.got.size(), 3u);
    EXPECT_TRUE(sender_rec.got.empty());
    EXPECT_EQ(receiver.got[0].msg, kp::Msg_Copy_Data);
    EXPECT_EQ(receiver.got[0].wparam, sender);
    EXPECT_EQ(receiver.got[0].dwData, 0x10002u);
    EXPECT_EQ(std::string(receiver.got[0].bytes.begin(), receiver.got[0].bytes.end()),
              std::string(payload, 7));
    EXPECT_EQ(receiver.got[1].dwData, 7u);
    EXPECT_EQ(std::string(receiver.got[1].bytes.begin(), receiver.got[1].bytes.end()), "abc");
    EXPECT_TRUE(receiver.got[2].bytes.empty());

    // Copy-data cannot be posted; oversized or dataless copy-data is refused.
    EXPECT_FALSE(kp::post_message(target, kp::Msg_Copy_Data, 0, 0));
    std::vector<unsigned char> huge(kp::Max_Copy_Data + 1);
    EXPECT_FALSE(kp::send_copy_data(target, sender, 1, huge.data(), static_cast<std::uint32_t>(huge.size())));
    EXPECT_FALSE(kp::send_copy_data(target, sender, 1, nullptr, 4));
    EXPECT_FALSE(kp::send_copy_data(0, sender, 1, "x", 1));
    // Still the three from before: the refused calls never reached the procedure.
    EXPECT_EQ(receiver.got.size(), 3u);
}

TEST_F(Message_Window_Win32_Test, ASendFromAnotherThreadIsHandledOnThePumpingThread)
{
    Recorder receiver;
    const kp::Window_Handle target = make(receiver);
    ASSERT_NE(target, 0u);
    // Shared between the two threads, so it has to be atomic.
    std::atomic<bool> sent{false};
    // The send blocks in this thread until the thread that owns the window handles it, so the flag
    // turns true only after delivery. The lambda captures locals by reference and must finish
    // before they go.
    std::thread other([&] {
        kp::send_copy_data(target, 0x1234, 9, "from far", 8);
        sent = true;
    });
    // The main thread has to keep pumping or the other one stays blocked. 500 rounds of 2 ms limit
    // the wait to roughly a second.
    for (int i = 0; i < 500 && !sent; ++i) {
        kp::pump_message_windows();
        Sleep(2);
    }
    other.join();
    ASSERT_TRUE(sent);
    ASSERT_EQ(receiver.got.size(), 1u);
    // The procedure ran on the thread that owns the window and not on the sender's.
    EXPECT_EQ(receiver.got[0].thread, std::this_thread::get_id());
    EXPECT_EQ(receiver.got[0].wparam, 0x1234u);
    EXPECT_EQ(std::string(receiver.got[0].bytes.begin(), receiver.got[0].bytes.end()), "from far");
}

TEST_F(Message_Window_Win32_Test, PostedMessagesArriveThroughThePumpInOrder)
{
    Recorder recorder;
    const kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(kp::pump_message_windows());
    for (std::uint32_t i = 0; i < 40; ++i)
        ASSERT_TRUE(kp::post_message(window, 0x400, i, 0xFFFFFFFFu));
    // Unlike a send, a post only queues, even within the same thread.
    EXPECT_TRUE(recorder.got.empty());
    EXPECT_TRUE(kp::pump_message_windows());
    // A single pump call empties the whole queue.
    ASSERT_EQ(recorder.got.size(), 40u);
    for (std::uint32_t i = 0; i < 40; ++i) {
        EXPECT_EQ(recorder.got[i].msg, 0x400u);
        EXPECT_EQ(recorder.got[i].wparam, i);
    }
    // Widened without its sign, so it does not turn into -1 where pointers have 64 bits.
    EXPECT_EQ(recorder.got[0].lparam, static_cast<std::intptr_t>(0xFFFFFFFFu));
    EXPECT_FALSE(kp::pump_message_windows());

    // The engine's message pump runs the windows' queues too.
    ASSERT_TRUE(kp::post_message(window, 2535, 0, 0));
    EXPECT_TRUE(kive::Window_Event_Utilities::message_pump());
    // The 40 from before and this one, as the recorder is not cleared.
    EXPECT_EQ(recorder.got.size(), 41u);
}

TEST_F(Message_Window_Win32_Test, IsWindowFollowsTheWindowsLife)
{
    Recorder recorder;
    // Created without make(), because the test destroys the window itself.
    const kp::Window_Handle window = kp::create_message_window(record_procedure, &recorder);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(kp::is_window(window));
    EXPECT_FALSE(kp::is_window(0));
    ASSERT_TRUE(kp::destroy_message_window(window));
    EXPECT_FALSE(kp::is_window(window));
    // Windows must agree that the window is gone, not just the library's own records.
    EXPECT_FALSE(IsWindow(hwnd_of(window)));
    EXPECT_FALSE(kp::destroy_message_window(window));
    // From here on the dead handle is refused by each call that takes it, and its user data reads
    // as null.
    EXPECT_FALSE(kp::send_copy_data(window, 0, 1, "x", 1));
    EXPECT_FALSE(kp::post_message(window, 0x400, 0, 0));
    EXPECT_EQ(kp::message_window_user_data(window), nullptr);
}

TEST_F(Message_Window_Win32_Test, AProcedureMayDestroyItsOwnWindow)
{
    Recorder recorder;
    recorder.destroy_on_first = true;
    const kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    // Both posts are queued before the first one destroys the window.
    ASSERT_TRUE(kp::post_message(window, 0x400, 1, 0));
    ASSERT_TRUE(kp::post_message(window, 0x400, 2, 0));
    kp::pump_message_windows();
    // Destroying a window discards its queued messages, so the second post never arrives.
    EXPECT_EQ(recorder.got.size(), 1u);
    EXPECT_FALSE(kp::is_window(window));
}
