/*
 * Keeps a crowd of hostile connections busy against the table server under test and counts what
 * they did. run_attack turns the attack name into a Plan, builds the bytes to send once, then
 * loops over an array of Slots in one thread: open what is due, send what is due, poll briefly,
 * read and discard, then close and reschedule what ended. The sockets are nonblocking, so a slow
 * connection does not hold up the rest. Callers screen the name with known_attack first, because
 * plan_of rejects nothing.
 */
#include "Attack_Clients.h"

#include "wire/Hall_Wire.h"

#include "CMD_Game.h"
#include "CMD_Game_Codec.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace bench {

namespace {

// The steady clock keeps the schedule intact when the system time is changed.
std::uint64_t now_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// An fd of -1 marks a closed slot that waits for open_at. next_send times the join first and the
// play frames after it.
struct Slot
{
    int fd = -1;
    std::uint64_t open_at = 0;  // when to (re)open
    std::uint64_t next_send = 0;
    bool joined = false;
};

struct Plan
{
    int connections;
    bool join;
    // Zero means silence after the join.
    double frames_per_second; // after the join
    bool leave_at_once;       // churn: close as soon as the join is sent and read back
    std::uint32_t reopen_ms;
};

Plan plan_of(const std::string& name, int tables)
{
    // Four chairs a table: 10 tables give 40 chairs, so lockout opens 40 connections but waiting
    // opens 64.
    const int chairs = 4 * tables;
    if (name == "lockout")
        return {chairs, true, 0, false, 200};
    if (name == "waiting")
        return {std::max(64, chairs), false, 0, false, 0};
    if (name == "swarm")
        return {1600, true, 29, false, 1000};
    // Any name not matched above lands here.
    return {200, true, 0, true, 0}; // churn
}

std::vector<std::uint8_t> join_frame()
{
    hall::Tbl_Join j{};
    std::strcpy(j.szNickName, "attacker");
    std::vector<std::uint8_t> out;
    hall::append_frame(out, hall::MDM_TABLE, hall::SUB_T_JOIN, &j, sizeof j);
    return out;
}

std::vector<std::uint8_t> mixed_frames()
{
    // run_attack counts and paces this buffer as three frames, so adding or removing one means
    // changing its 3 and 3000 too.
    std::vector<std::uint8_t> out;
    CMD_C_Strike strike{};
    strike.nKind = STRIKE_KIND_HAMMER;
    strike.cbCount = 1;
    strike.nHoles[0] = 4;
    const auto s = game_codec::encode(strike);
    CMD_C_Strike thunder{};
    thunder.nKind = STRIKE_KIND_THUNDER;
    const auto t = game_codec::encode(thunder);
    CMD_C_HammerLevel level{1};
    hall::append_frame(out, MDM_GAME, SUB_C_STRIKE, s.data(), s.size());
    hall::append_frame(out, MDM_GAME, SUB_C_STRIKE, t.data(), t.size());
    hall::append_frame(out, MDM_GAME, SUB_C_HAMMER_LEVEL, &level, sizeof level);
    return out;
}

int open_from_attacker(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding before the connect fixes the source address, and the zero port lets the kernel pick
    // one. EINPROGRESS is the normal answer of a nonblocking connect; a later failure shows up in
    // recv.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool known_attack(const std::string& name)
{
    return name == "lockout" || name == "waiting" || name == "swarm" || name == "churn";
}

Attack_Figures run_attack(const std::string& name, std::uint16_t port, int tables, double seconds,
                          volatile int* stop)
{
    const Plan plan = plan_of(name, tables);
    const std::vector<std::uint8_t> join = join_frame();
    const std::vector<std::uint8_t> frames = mixed_frames(); // three frames
    std::vector<Slot> slots(static_cast<std::size_t>(plan.connections));
    Attack_Figures f;
    const std::uint64_t start = now_ms();
    const std::uint64_t end = start + static_cast<std::uint64_t>(seconds * 1000);
    // Opened in a stagger, as a script would, not all in one instant.
    for (std::size_t i = 0; i < slots.size(); ++i)
        slots[i].open_at = start + i / 50;
    std::vector<pollfd> fds;
    // Closed slots are left out of fds, so index[k] leads from fds[k] back to its slot.
    std::vector<std::size_t> index;
    char buf[16384];
    while (!*stop && now_ms() < end) {
        const std::uint64_t now = now_ms();
        fds.clear();
        index.clear();
        for (std::size_t i = 0; i < slots.size(); ++i) {
            Slot& s = slots[i];
            if (s.fd < 0 && now >= s.open_at) {
                s.fd = open_from_attacker(port);
                s.joined = false;
                // Leaves the connect 20 ms to finish; if the join still cannot be sent, joined
                // stays false and the next pass tries again.
                s.next_send = now + 20;
                if (s.fd >= 0)
                    ++f.opened;
                else
                    s.open_at = now + 100;
            }
            if (s.fd < 0)
                continue;
            if (plan.join && !s.joined && now >= s.next_send) {
                if (::send(s.fd, join.data(), join.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(join.size())) {
                    s.joined = true;
                    ++f.frames;
                    // At 29 frames a second this is 1000 / 9.67, about 103 ms. The floor of 1.0
                    // avoids dividing by zero for plans that stay silent.
                    s.next_send = now + 1000 / std::max(1.0, plan.frames_per_second / 3);
                }
            } else if (s.joined && plan.frames_per_second > 0 && now >= s.next_send) {
                // Three frames at a time, 29 a second on average.
                if (::send(s.fd, frames.data(), frames.size(), MSG_NOSIGNAL) > 0)
                    f.frames += 3;
                // 3000 / 29 gives 103 ms between batches. The time moves on even when the send
                // fails, so a full socket skips a batch instead of retrying at once.
                s.next_send = now + static_cast<std::uint64_t>(3000.0 / plan.frames_per_second);
            }
            fds.push_back({s.fd, POLLIN, 0});
            index.push_back(i);
        }
        ::poll(fds.data(), fds.size(), 5);
        for (std::size_t k = 0; k < fds.size(); ++k) {
            Slot& s = slots[index[k]];
            bool gone = false;
            if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
                for (;;) {
                    const ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
                    if (n > 0) {
                        f.bytes_in += static_cast<std::uint64_t>(n);
                        continue;
                    }
                    // Zero is the peer's close, tested first so that a stale errno is not read.
                    // EAGAIN only means the socket is drained.
                    gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                    break;
                }
            }
            // Churn leaves as soon as the server has answered its join.
            if (!gone && plan.leave_at_once && s.joined && f.bytes_in > 0 && (fds[k].revents & POLLIN))
                gone = true;
            if (gone) {
                ::close(s.fd);
                s.fd = -1;
                ++f.closed;
                // A delay of 0 reopens the slot on the next pass.
                s.open_at = now_ms() + plan.reopen_ms;
            }
        }
    }
    // Connections still open at the end are not counted as closed.
    for (Slot& s : slots)
        if (s.fd >= 0)
            ::close(s.fd);
    return f;
}

} // namespace bench
