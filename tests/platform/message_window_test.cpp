// Message windows: handles, the datagram format on the wire, delivery by the
// pump, and the private directory.
#include "Platform/KiveMessageWindow.h"

#include "message_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "KiveWindowEvent.h"
#include "private_runtime_dir.h"

namespace kp = kive::platform;

namespace {

using message_test::Received;
using message_test::Recorder;
using message_test::record_procedure;

// Pumps until a round reports nothing handled, but at most ten times, so that a pump which never
// goes idle fails a test instead of hanging it.
void pump_all()
{
    for (int i = 0; i < 10 && kp::pump_message_windows(); ++i) {
    }
}

// A raw socket bound at a window path: an outside program speaking the format.
class Raw_Peer
{
public:
    // Removes a leftover file before binding, because bind fails on a path that already exists.
    // The outcome is kept for bound(), as a constructor cannot use the ASSERT macros.
    explicit Raw_Peer(kp::Window_Handle handle) : handle_(handle)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = address_of(handle);
        ::unlink(address.sun_path);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Closing the descriptor does not remove a bound socket's file, so the path is unlinked as
    // well.
    ~Raw_Peer()
    {
        ::close(fd_);
        ::unlink(kp::message_window_path(handle_).c_str());
    }
    bool bound() const { return bound_; }

    // One pending datagram, or empty when none arrives.
    std::vector<unsigned char> receive()
    {
        // Must be larger than the datagrams expected: recv cuts a longer one to the buffer and
        // drops the rest.
        std::vector<unsigned char> buffer(70000);
        ssize_t got = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        // A failed receive becomes an empty vector, which also means that an empty datagram looks
        // like none at all.
        buffer.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return buffer;
    }

    // The zeroed struct and a copy limit one below the array size keep sun_path null-terminated.
    static sockaddr_un address_of(kp::Window_Handle handle)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = kp::message_window_path(handle);
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        return address;
    }

    // Sends raw bytes to a window as an outside program would.
    static bool send_raw(kp::Window_Handle to, const std::vector<unsigned char>& bytes)
    {
        // Left unbound: a datagram socket needs no path of its own in order to send.
        int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = address_of(to);
        ssize_t sent = ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address),
                                sizeof address);
        ::close(fd);
        // Holds for an empty datagram too, where sendto returns 0 and the size is 0.
        return sent == static_cast<ssize_t>(bytes.size());
    }

private:
    kp::Window_Handle handle_;
    int fd_ = -1;
    bool bound_ = false;
};

// Lays each value out lowest byte first, whatever the machine's own order: 0x12345678 becomes 78
// 56 34 12.
std::vector<unsigned char> le32(std::initializer_list<std::uint32_t> values)
{
    std::vector<unsigned char> out;
    for (std::uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return out;
}

// A handle no process of ours uses: another pid's prefix.
kp::Window_Handle foreign_handle(unsigned slot)
{
    // The mask keeps the low 24 bits, so the addition wraps to 0 after 0xFFFFFF. With pid 0x1234
    // and slot 9 the handle is 0x00123509; slot must fit in the low byte.
    std::uint32_t pid = (static_cast<std::uint32_t>(::getpid()) + 1) & 0xFFFFFFu;
    return (pid << 8) | slot;
}

// Keeps the windows of each test in the private directory and destroys them afterwards, so the
// next test starts with all handle slots free.
class Message_Window_Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before the window calls, because the first call of path() is what points
        // XDG_RUNTIME_DIR at the private directory.
        ASSERT_FALSE(Private_Runtime_Dir::path().empty());
        ASSERT_TRUE(kp::message_window_directory_ok(true));
    }

    // Runs after the test body, when its Recorder locals are gone while the windows still point at
    // them, so nothing may be pumped here. Handles a test has already destroyed are simply
    // refused.
    void TearDown() override
    {
        for (kp::Window_Handle window : windows_)
            kp::destroy_message_window(window);
    }

    // Creates a window that reports to the recorder, and remembers it for TearDown. The recorder
    // must live as long as messages are pumped. Returns 0 when no window could be made, and then
    // remembers nothing.
    kp::Window_Handle make(Recorder& recorder)
    {
        kp::Window_Handle window = kp::create_message_window(&record_procedure, &recorder);
        if (window)
            windows_.push_back(window);
        return window;
    }

    std::vector<kp::Window_Handle> windows_;
};

} // namespace

TEST_F(Message_Window_Test, HandleCarriesThePidAndNamesItsSocketFile)
{
    Recorder recorder;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    // The low 24 bits of the pid sit above an 8-bit slot: pid 0x1234 with slot 1 gives 0x00123401.
    EXPECT_EQ(window >> 8, static_cast<std::uint32_t>(::getpid()) & 0xFFFFFFu);
    // Slots start at 1, which leaves 255 of them for a process.
    EXPECT_GE(window & 0xFFu, 1u);

    char name[32];
    // Eight hex digits with leading zeros, so handle 0x00123401 gives "/wnd-00123401".
    std::snprintf(name, sizeof name, "/wnd-%08x", window);
    std::string path = Private_Runtime_Dir::path() + "/kive" + name;
    EXPECT_EQ(kp::message_window_path(window), path);
    struct stat info;
    // lstat does not follow links, so the socket must be at this very path and not behind a
    // symlink.
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    struct stat dir;
    ASSERT_EQ(::lstat((Private_Runtime_Dir::path() + "/kive").c_str(), &dir), 0);
    EXPECT_EQ(dir.st_mode & 0777, 0700u);

    EXPECT_TRUE(kp::is_window(window));
    EXPECT_EQ(kp::message_window_user_data(window), &recorder);
    EXPECT_TRUE(kp::destroy_message_window(window));
    EXPECT_FALSE(kp::is_window(window));
    // Destroying the window takes its file away, and a second destroy then has nothing to find.
    EXPECT_NE(::lstat(path.c_str(), &info), 0);
    EXPECT_FALSE(kp::destroy_message_window(window));
}

TEST_F(Message_Window_Test, CopyDataAndPostedMessagesReachTheProcedureInOrder)
{
    Recorder a, b;
    kp::Window_Handle wa = make(a);
    kp::Window_Handle wb = make(b);
    ASSERT_NE(wa, 0u);
    ASSERT_NE(wb, 0u);
    EXPECT_FALSE(kp::pump_message_windows());

    // The arguments are target, sender, dwData, data and length. The sends only queue datagrams on
    // the target's socket; the procedure first runs in the pump below, which delivers all three in
    // one call.
    ASSERT_TRUE(kp::send_copy_data(wb, wa, 7, "hello", 5));
    ASSERT_TRUE(kp::post_message(wb, 2535, 11, 0xFFFFFFFFu));
    ASSERT_TRUE(kp::send_copy_data(wb, wa, 1, nullptr, 0));
    EXPECT_TRUE(kp::pump_message_windows());

    ASSERT_EQ(b.got.size(), 3u);
    EXPECT_TRUE(a.got.empty());
    EXPECT_EQ(b.got[0].window, wb);
    EXPECT_EQ(b.got[0].msg, kp::Msg_Copy_Data);
    // The sender's handle travels as wparam.
    EXPECT_EQ(b.got[0].wparam, wa);
    EXPECT_EQ(b.got[0].dwData, 7u);
    EXPECT_EQ(std::string(b.got[0].bytes.begin(), b.got[0].bytes.end()), "hello");
    EXPECT_EQ(b.got[1].msg, 2535u);
    EXPECT_EQ(b.got[1].wparam, 11u);
    // The 32-bit value is widened without its sign: where pointers have 64 bits it arrives as
    // 4294967295, not -1.
    EXPECT_EQ(b.got[1].lparam, static_cast<std::intptr_t>(0xFFFFFFFFu));
    EXPECT_EQ(b.got[2].msg, kp::Msg_Copy_Data);
    EXPECT_TRUE(b.got[2].bytes.empty());

    // Copy-data cannot be posted; oversized or dataless copy-data is refused.
    EXPECT_FALSE(kp::post_message(wb, kp::Msg_Copy_Data, 0, 0));
    // One byte over the limit, the smallest size that has to be refused.
    std::vector<unsigned char> huge(kp::Max_Copy_Data + 1);
    EXPECT_FALSE(kp::send_copy_data(wb, wa, 1, huge.data(), static_cast<std::uint32_t>(huge.size())));
    // A null pointer is refused only together with a length; with length 0 it was accepted above.
    EXPECT_FALSE(kp::send_copy_data(wb, wa, 1, nullptr, 4));
    EXPECT_FALSE(kp::send_copy_data(0, wa, 1, "x", 1));
    // None of the refused calls may have left a datagram behind.
    EXPECT_FALSE(kp::pump_message_windows());
}

TEST_F(Message_Window_Test, ManyDatagramsArriveInSendingOrder)
{
    Recorder recorder;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    // Posts eight at a time and empties the queue between rounds, since a post to a full queue
    // fails. wparam numbers the messages across rounds: round 2, i 3 is number 19.
    for (std::uint32_t round = 0; round < 5; ++round) {
        for (std::uint32_t i = 0; i < 8; ++i)
            ASSERT_TRUE(kp::post_message(window, 0x400, round * 8 + i, 0));
        pump_all();
    }
    ASSERT_EQ(recorder.got.size(), 40u);
    for (std::uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(recorder.got[i].wparam, i);
}

TEST_F(Message_Window_Test, SentDatagramsHaveTheExactWireFormat)
{
    Raw_Peer peer(foreign_handle(9));
    ASSERT_TRUE(peer.bound());
    // A handle of another process counts as a window as soon as a live socket is bound at its
    // path.
    EXPECT_TRUE(kp::is_window(foreign_handle(9)));

    // The zero byte inside shows that the length comes from the count and not from a terminator.
    const unsigned char payload[] = {0x05, 0x00, 'a', 'b'};
    ASSERT_TRUE(kp::send_copy_data(foreign_handle(9), 0x12345678u, 1, payload, 4));
    // The head is message, wparam, dwData and cbData, four bytes each, with the payload straight
    // after it: 16 + 4 = 20 bytes here.
    std::vector<unsigned char> expected = le32({0x4A, 0x12345678u, 1, 4});
    expected.insert(expected.end(), {0x05, 0x00, 'a', 'b'});
    EXPECT_EQ(peer.receive(), expected);

    ASSERT_TRUE(kp::post_message(foreign_handle(9), 0x9E7, 0xA1B2C3D4u, 3));
    // Other messages are just three values, 12 bytes, with no length field.
    EXPECT_EQ(peer.receive(), le32({0x9E7, 0xA1B2C3D4u, 3}));
}

TEST_F(Message_Window_Test, MalformedDatagramsAreDropped)
{
    Recorder recorder;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);

    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool delivered;
    };
    std::vector<unsigned char> copy_ok = le32({0x4A, 1, 1, 3});
    copy_ok.insert(copy_ok.end(), {'x', 'y', 'z'});
    // Announces 4 bytes but carries 3.
    std::vector<unsigned char> copy_short = le32({0x4A, 1, 1, 4});
    copy_short.insert(copy_short.end(), {'x', 'y', 'z'});
    // Announces 2 bytes but carries 3.
    std::vector<unsigned char> copy_long = le32({0x4A, 1, 1, 2});
    copy_long.insert(copy_long.end(), {'x', 'y', 'z'});
    // 13 bytes, one more than the fixed size of a plain message.
    std::vector<unsigned char> plain_13 = le32({0x401, 0, 0});
    plain_13.push_back(0);
    // The announced length matches what follows, so only the size limit can reject this one.
    std::vector<unsigned char> huge = le32({0x4A, 1, 1, static_cast<std::uint32_t>(kp::Max_Copy_Data + 1)});
    huge.resize(huge.size() + kp::Max_Copy_Data + 1);
    const std::vector<Case> cases = {
        {"copy-data of the right length", copy_ok, true},
        {"copy-data shorter than cbData", copy_short, false},
        {"copy-data longer than cbData", copy_long, false},
        {"copy-data head cut short", le32({0x4A, 1, 1}), false},
        {"plain message", le32({0x401, 2, 3}), true},
        {"plain message with a byte too many", plain_13, false},
        {"three bytes", {1, 2, 3}, false},
        {"empty datagram", {}, false},
        {"copy-data larger than any accepted", huge, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count below belongs to one datagram.
        recorder.got.clear();
        // The send itself must succeed; otherwise a count of 0 would not show that the receiver
        // dropped the datagram.
        ASSERT_TRUE(Raw_Peer::send_raw(window, c.bytes)) << c.what;
        pump_all();
        EXPECT_EQ(recorder.got.size(), c.delivered ? 1u : 0u) << c.what;
    }
}

TEST_F(Message_Window_Test, IsWindowTellsLivePeersFromStaleFiles)
{
    EXPECT_FALSE(kp::is_window(0));
    EXPECT_FALSE(kp::is_window(foreign_handle(3)));
    {
        Raw_Peer peer(foreign_handle(3));
        EXPECT_TRUE(kp::is_window(foreign_handle(3)));
    }
    // A socket file whose owner closed it without removing it.
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address = Raw_Peer::address_of(foreign_handle(4));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The file still exists but no socket answers behind it, so the existence of the path is not
    // enough.
    EXPECT_FALSE(kp::is_window(foreign_handle(4)));
    EXPECT_FALSE(kp::send_copy_data(foreign_handle(4), 0, 1, "x", 1));
    ::unlink(address.sun_path);
}

TEST_F(Message_Window_Test, StaleFilesOfOurHandlesAreReplaced)
{
    std::uint32_t prefix = (static_cast<std::uint32_t>(::getpid()) & 0xFFFFFFu) << 8;
    ASSERT_TRUE(kp::message_window_directory_ok(true));
    // Puts an ordinary file in the way of all 255 slots, so whichever slot the next window takes,
    // its path is already occupied.
    for (unsigned slot = 1; slot <= 255; ++slot) {
        int fd = ::open(kp::message_window_path(prefix | slot).c_str(), O_CREAT | O_WRONLY, 0600);
        ::close(fd);
    }
    Recorder recorder;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kp::post_message(window, 0x401, 0, 0));
    pump_all();
    EXPECT_EQ(recorder.got.size(), 1u);
    // Spares the live window's own path, since unlinking it would cut the window off from its
    // senders.
    for (unsigned slot = 1; slot <= 255; ++slot)
        if ((prefix | slot) != window)
            ::unlink(kp::message_window_path(prefix | slot).c_str());
}

TEST_F(Message_Window_Test, AProcedureMayDestroyItsOwnWindow)
{
    Recorder recorder;
    recorder.destroy_on_first = true;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(kp::post_message(window, 0x401, 1, 0));
    ASSERT_TRUE(kp::post_message(window, 0x401, 2, 0));
    // Both messages are queued before the pump runs, so the window disappears while one is still
    // waiting for it.
    pump_all();
    // The second message is lost with the window; the procedure must not be called again for a
    // handle that is gone.
    ASSERT_EQ(recorder.got.size(), 1u);
    EXPECT_EQ(recorder.got[0].wparam, 1u);
    EXPECT_FALSE(kp::is_window(window));
}

TEST_F(Message_Window_Test, AllHandlesOfAProcessCanBeUsedUp)
{
    Recorder recorder;
    std::vector<kp::Window_Handle> made;
    // Uses every slot from 1 to 255, which works only if no earlier test left a window alive.
    for (int i = 0; i < 255; ++i) {
        kp::Window_Handle window = make(recorder);
        ASSERT_NE(window, 0u) << i;
        made.push_back(window);
    }
    EXPECT_EQ(kp::create_message_window(&record_procedure, &recorder), 0u);
    // Freeing one slot from the middle is enough for another window to be made.
    ASSERT_TRUE(kp::destroy_message_window(made[17]));
    EXPECT_NE(make(recorder), 0u);
}

TEST_F(Message_Window_Test, ASendToAFullQueueGivesUpAfterItsTimeout)
{
    Raw_Peer peer(foreign_handle(5));
    ASSERT_TRUE(peer.bound());
    int accepted = 0;
    // The peer never reads: the queue fills, and the send that finds no room
    // fails after waiting instead of hanging.
    for (int i = 0; i < 64; ++i) {
        if (!kp::post_message(foreign_handle(5), 0x401, static_cast<std::uint32_t>(i), 0))
            break;
        ++accepted;
    }
    // The exact queue length belongs to the system, so the test asks only that some sends fit and
    // that fewer than 64 do.
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, 64);
    // The oldest message is still first in line: the failed send displaced nothing.
    EXPECT_EQ(peer.receive(), le32({0x401, 0, 0}));
}

namespace {

// Points XDG_RUNTIME_DIR elsewhere for one test, then back.
class Runtime_Dir_Override
{
public:
    explicit Runtime_Dir_Override(const std::string& dir) : saved_(Private_Runtime_Dir::path())
    {
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~Runtime_Dir_Override() { ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1); }

private:
    std::string saved_;
};

} // namespace

TEST_F(Message_Window_Test, ADirectoryOpenToOthersIsRefused)
{
    Recorder recorder;
    // Made while the private directory is still in force, so the refused posts below are due to
    // the directory and not to a missing window.
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);

    std::string base = Private_Runtime_Dir::path() + "/elsewhere";
    std::filesystem::create_directories(base + "/open/kive");
    ::chmod((base + "/open/kive").c_str(), 0755);
    // Mode 0710 gives the group nothing but the search bit, and even that is too much.
    std::filesystem::create_directories(base + "/group/kive");
    ::chmod((base + "/group/kive").c_str(), 0710);
    std::filesystem::create_directories(base + "/link");
    // The link leads to the good directory, so what gets refused is the link itself.
    std::filesystem::create_directory_symlink(Private_Runtime_Dir::path() + "/kive", base + "/link/kive");
    std::filesystem::create_directories(base + "/file");
    { int fd = ::open((base + "/file/kive").c_str(), O_CREAT | O_WRONLY, 0600); ::close(fd); }

    for (const char* name : {"open", "group", "link", "file"}) {
        // Lives for one pass of the loop, so each name starts from the restored setting.
        Runtime_Dir_Override override_dir(base + "/" + name);
        EXPECT_FALSE(kp::message_window_directory_ok(true)) << name;
        EXPECT_EQ(kp::create_message_window(&record_procedure, &recorder), 0u) << name;
        EXPECT_FALSE(kp::post_message(window, 0x401, 0, 0)) << name;
        EXPECT_FALSE(kp::is_window(foreign_handle(1))) << name;
    }
    // Back in the private directory everything works again.
    EXPECT_TRUE(kp::post_message(window, 0x401, 0, 0));
    pump_all();
    // Exactly one message: the posts refused in the loop queued nothing.
    EXPECT_EQ(recorder.got.size(), 1u);
}

TEST_F(Message_Window_Test, TheEngineMessagePumpAlsoPumpsMessageWindows)
{
    Recorder recorder;
    kp::Window_Handle window = make(recorder);
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(kive::Window_Event_Utilities::message_pump());
    ASSERT_TRUE(kp::post_message(window, 2535, 0, 0));
    EXPECT_TRUE(kive::Window_Event_Utilities::message_pump());
    EXPECT_EQ(recorder.got.size(), 1u);
}
