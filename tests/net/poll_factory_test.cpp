// The poll back end chosen at run time: names, what each name gives here,
// and the fall back from io_uring to epoll when the kernel refuses a ring.
// The refusal is real: a child process installs a seccomp filter that
// fails io_uring_setup as a container's or a hardened kernel's would, and
// reports what create_poll gave it and what it logged.
#include "KivnPollFactory.h"

#ifndef _WIN32
#include "KivnPollUring.h"
#endif

#include <gtest/gtest.h>

#ifdef __linux__
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#endif

#include <cerrno>
#include <cstring>
#include <string>

using kivn::Poll_Kind;

namespace {

TEST(PollFactory, NamesReadBackAndAnythingElseIsRefused)
{
    const struct {
        const char* text;
        bool known;
        Poll_Kind kind;
    } cases[] = {
        {"best", true, Poll_Kind::best},     {"select", true, Poll_Kind::select}, {"epoll", true, Poll_Kind::epoll},
        {"uring", true, Poll_Kind::uring},   {"", false, Poll_Kind::select},      {"Epoll", false, Poll_Kind::select},
        {"io_uring", false, Poll_Kind::select}, {"uring ", false, Poll_Kind::select},
    };
    for (const auto& c : cases) {
        Poll_Kind kind = Poll_Kind::select;
        EXPECT_EQ(c.known, kivn::parse_poll_kind(c.text, &kind)) << '"' << c.text << '"';
        EXPECT_EQ(c.kind, kind) << '"' << c.text << '"';
        if (c.known) {
            EXPECT_STREQ(c.text, kivn::poll_kind_name(kind));
        }
    }
    EXPECT_FALSE(kivn::parse_poll_kind(nullptr, nullptr));
}

TEST(PollFactory, EachNameGivesItsBackEndWhereThereIsOne)
{
#ifdef _WIN32
    for (Poll_Kind kind : {Poll_Kind::best, Poll_Kind::select, Poll_Kind::epoll, Poll_Kind::uring})
        EXPECT_STREQ("select", kivn::create_poll(kind, 8)->name());
#else
    kivn::Poll_Uring probe(1);
    const char* best = probe.is_ready() ? "uring" : "epoll";
    EXPECT_STREQ("select", kivn::create_poll(Poll_Kind::select, 8)->name());
    EXPECT_STREQ("epoll", kivn::create_poll(Poll_Kind::epoll, 8)->name());
    EXPECT_STREQ(best, kivn::create_poll(Poll_Kind::uring, 8)->name());
    EXPECT_STREQ(best, kivn::create_poll(Poll_Kind::best, 8)->name());
#endif
}

#ifdef __linux__
// In a child: io_uring_setup answers `error` from now on.
bool refuse_io_uring(int error)
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program, 0, 0) == 0;
}

// Runs create_poll three times in a child whose io_uring_setup fails with
// `error`; answers the back ends' names and the child's standard error.
std::string refused_run(int error, std::string* said)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err[1], 2);
        std::string names;
        if (refuse_io_uring(error)) {
            names += kivn::create_poll(Poll_Kind::uring, 8)->name();
            names += ' ';
            names += kivn::create_poll(Poll_Kind::best, 8)->name();
            names += ' ';
            names += kivn::create_poll(Poll_Kind::uring, 8)->name();
        } else {
            names = "no seccomp";
        }
        const ssize_t written = ::write(out[1], names.data(), names.size());
        ::_exit(written == static_cast<ssize_t>(names.size()) ? 0 : 1);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string names;
    char chunk[512];
    for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;)
        names.append(chunk, static_cast<std::size_t>(n));
    for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;)
        said->append(chunk, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return names;
}

TEST(PollFactory, ARefusedRingFallsBackToEpollSayingWhyOnce)
{
    // EPERM: a seccomp filter or kernel.io_uring_disabled; ENOSYS: a kernel
    // built without io_uring.
    for (const int error : {EPERM, ENOSYS}) {
        std::string said;
        EXPECT_EQ("epoll epoll epoll", refused_run(error, &said)) << said;
        const std::string line = std::string("io_uring refused (io_uring_setup: ") + std::strerror(error)
            + "); polling with epoll";
        EXPECT_NE(std::string::npos, said.find(line)) << said;
        EXPECT_EQ(said.find("refused"), said.rfind("refused")) << "said once: " << said;
    }
}

TEST(PollFactory, ARefusedRingRefusesRealHandlesAndNeverWaits)
{
    // Asked for directly (not through the factory), the back end itself
    // says no rather than keeping registrations it cannot watch.
    std::string said;
    int result[2];
    ASSERT_EQ(0, ::pipe(result));
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(result[1], 2);
        char answer = 'n';
        if (refuse_io_uring(EPERM)) {
            struct Plain : kivn::Event {
                bool event_read() override { return true; }
                bool event_write() override { return true; }
                bool event_error() override { return true; }
            } event;
            event.set_event_id(1);
            event.set_handle(0);
            kivn::Poll_Uring poll(4);
            if (!poll.is_ready() && !poll.refusal().empty() && !poll.insert_read(&event) && !poll.in_read(&event)
                && poll.perform(true, 0, 0))
                answer = 'y';
        }
        const ssize_t written = ::write(result[1], &answer, 1);
        ::_exit(written == 1 ? 0 : 1);
    }
    ::close(result[1]);
    char chunk[512];
    for (ssize_t n; (n = ::read(result[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(std::string::npos, said.find('y')) << said;
    EXPECT_NE(std::string::npos, said.find("cannot be watched")) << said;
}
#endif

} // namespace
