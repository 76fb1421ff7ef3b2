// The poll back ends: registration, the dispatch order and the changes made
// from inside a callback, run over select(), epoll() and io_uring alike;
// then what each back end does at its own limits.
#include "net_test_util.h"
#include "poll_back_ends.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "KivnSocketSystem.h"
#else
#include <sys/select.h>
#endif

#include <fcntl.h>

#include <functional>
#include <string>
#include <type_traits>
#include <memory>
#include <vector>

using kivn::Event;
#ifndef _WIN32
using kivn::Poll_Epoll;
using kivn::Poll_Uring;
#endif
using kivn::Poll_Select;
using net_test::Fd;

namespace {

// An event that records its callbacks in a shared log and may run an action
// from inside the read callback.
class Recording_Event : public Event {
public:
    // The log is borrowed and must outlive the event. Sharing one log between events is what makes
    // the order of their callbacks visible.
    Recording_Event(unsigned id, unsigned handle, std::vector<unsigned>* log)
        : log_(log)
    {
        set_event_id(id);
        set_handle(handle);
    }
    bool event_read() override
    {
        // Reads are logged as the id, writes as 100 plus the id and errors as 200 plus the id, so
        // event 2 leaves 2, 102 or 202. The id is logged before on_read runs because that action
        // may delete the event; no member is touched afterwards.
        log_->push_back(get_event_id());
        if (on_read)
            on_read();
        return true;
    }
    bool event_write() override
    {
        log_->push_back(100 + get_event_id());
        return false; // the poll ignores answers
    }
    bool event_error() override
    {
        log_->push_back(200 + get_event_id());
        return true;
    }
    std::function<void()> on_read;

private:
    std::vector<unsigned>* log_;
};

// Pairs of connected local sockets; the first end of each pair is made
// readable by writing into the second.
struct Readable_Ends {
    explicit Readable_Ends(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Each Fd starts out empty and local_pair puts the descriptor in. Destroying the
            // struct closes both ends of each pair.
            ends.emplace_back(new Fd);
            peers.emplace_back(new Fd);
            net_test::local_pair(*ends.back(), *peers.back());
        }
    }
    // Recording_Event never reads the byte, so the end stays readable for later calls of perform
    // too.
    void make_readable(int i) { net_test::send_all(peers[i]->get(), "x"); }
    unsigned handle(int i) const { return ends[i]->handle(); }
    std::vector<std::unique_ptr<Fd>> ends, peers;
};

template <class P>
class PollBackEnd : public testing::Test {
protected:
    // A skip raised inside SetUp keeps the test body from running, so the cases need no check of
    // their own.
    void SetUp() override { net_test::skip_unless_usable<P>(); }
};
TYPED_TEST_SUITE(PollBackEnd, net_test::Poll_Back_Ends, net_test::Poll_Back_End_Names);

// Stands for an event that has no socket yet, which lets registration be tested without opening
// any.
const unsigned no_handle = kivn::Socket::invalid_handle;

TYPED_TEST(PollBackEnd, RegistrationRefusesIdsAtOrAboveMaxAndDuplicates)
{
    // A maximum of 5 admits the ids 0 to 4, so event five is the first one refused and event four
    // the last one accepted.
    TypeParam poll(5);
    EXPECT_EQ(5u, poll.open_max());
    std::vector<unsigned> log;
    Recording_Event five(5, no_handle, &log), four(4, no_handle, &log), other_four(4, no_handle, &log);
    Recording_Event none(Event::invalid_id, no_handle, &log);

    EXPECT_FALSE(poll.insert_read(&five));
    EXPECT_FALSE(poll.insert_write(&five));
    EXPECT_FALSE(poll.insert_error(&five));
    EXPECT_FALSE(poll.insert_read(&none));
    EXPECT_FALSE(poll.in_read(&five)); // ids at or above max count as absent

    // The read, write and error registrations are separate: four is refused a second time for
    // reading but accepted for writing, and in_error stays false.
    EXPECT_TRUE(poll.insert_read(&four));
    EXPECT_FALSE(poll.insert_read(&four));
    EXPECT_FALSE(poll.insert_read(&other_four)); // ids are unique within a poll
    EXPECT_TRUE(poll.insert_write(&four));       // each direction on its own
    EXPECT_TRUE(poll.in_read(&four));
    EXPECT_TRUE(poll.in_write(&four));
    EXPECT_FALSE(poll.in_error(&four));
}

TYPED_TEST(PollBackEnd, OpenAndCloseAnswerWhetherTheEventIsUnregisteredAndUsable)
{
    TypeParam poll(4);
    std::vector<unsigned> log;
    Recording_Event event(2, no_handle, &log), too_high(4, no_handle, &log);
    EXPECT_TRUE(poll.open(&event));
    EXPECT_TRUE(poll.close(&event));
    EXPECT_FALSE(poll.open(&too_high));
    EXPECT_FALSE(poll.open(nullptr));

    // One registration, here for errors only, is enough to make both open and close answer false.
    ASSERT_TRUE(poll.insert_error(&event));
    EXPECT_FALSE(poll.open(&event));
    EXPECT_FALSE(poll.close(&event));
    EXPECT_TRUE(poll.in_error(&event)); // neither changed anything
    poll.remove_error(&event);
    EXPECT_FALSE(poll.in_error(&event));
    EXPECT_TRUE(poll.open(&event));
    poll.remove_error(&event);    // removing twice is harmless
    poll.remove_read(&too_high);  // as is removing what was never there
}

TYPED_TEST(PollBackEnd, PerformWithNothingRegisteredReturnsAtOnceEvenWhenBlocking)
{
    TypeParam poll(8);
    // A back end that waited here would hang the test rather than fail it, since nothing could
    // ever wake it.
    EXPECT_TRUE(poll.perform(true, 0, 0));
}

TYPED_TEST(PollBackEnd, PerformWithOnlyHandlelessEventsDoesNotWait)
{
    // Events without a handle yet are registered but skipped: a blocking
    // perform must come back rather than sleep on nothing.
    TypeParam poll(8);
    std::vector<unsigned> log;
    Recording_Event a(0, no_handle, &log), b(1, no_handle, &log);
    // Each of the three directions gets one event without a handle, so none of them offers
    // anything to wait for.
    ASSERT_TRUE(poll.insert_read(&a));
    ASSERT_TRUE(poll.insert_write(&b));
    ASSERT_TRUE(poll.insert_error(&b));
    EXPECT_TRUE(poll.perform(true, 0, 0));
    EXPECT_TRUE(log.empty());
}

// select() cannot hold a descriptor at or above FD_SETSIZE: registering one
// is refused, said once on the log, and the rest of the loop goes on.
TEST(PollSelect, HandlesBeyondTheSetSizeAreRefusedLoudlyOnce)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' select sets are lists of handles, not bitmaps indexed by descriptor number: "
                    "no handle lies beyond FD_SETSIZE";
#endif
    Poll_Select poll(8);
    Readable_Ends ends(1);
    ends.make_readable(0);
    std::vector<unsigned> log;
    Recording_Event real(0, ends.handle(0), &log);
    // Valid numbers end at FD_SETSIZE - 1, so FD_SETSIZE itself is the first to be refused. The
    // number alone decides; no such descriptor has to be open.
    Recording_Event beyond(1, FD_SETSIZE, &log), far_beyond(2, 50000, &log);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(poll.insert_read(&beyond));
    EXPECT_FALSE(poll.insert_write(&far_beyond));
    EXPECT_FALSE(poll.insert_error(&far_beyond));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("FD_SETSIZE")) << said;
    // The first and the last occurrence coincide, so three refusals in three directions produced a
    // single message.
    EXPECT_EQ(said.find("FD_SETSIZE"), said.rfind("FD_SETSIZE")) << "said once: " << said;
    EXPECT_FALSE(poll.in_read(&beyond));
    EXPECT_FALSE(poll.in_write(&far_beyond));
    // Registered after the refusals, to show that they left the poll working for a handle within
    // range.
    ASSERT_TRUE(poll.insert_read(&real));
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({0}), log);
}

#ifndef _WIN32  // epoll is Linux's
// epoll() has no such limit: a descriptor far above 1024 is watched.
TEST(PollEpoll, WatchesDescriptorsAboveTheSelectLimit)
{
    Readable_Ends ends(1);
    // Yields the lowest free descriptor at or above the given number, so at least 1124 where
    // FD_SETSIZE is 1024. The copy refers to the same socket, so a byte sent by the peer makes it
    // readable as well. The call fails when the process limit is too low.
    const int high = ::fcntl(ends.ends[0]->get(), F_DUPFD_CLOEXEC, FD_SETSIZE + 100);
    if (high < 0)
        GTEST_SKIP() << "descriptor limit too low for a descriptor above " << FD_SETSIZE;
    Fd high_guard(high);
    Poll_Epoll poll(4);
    std::vector<unsigned> log;
    Recording_Event event(3, high_guard.handle(), &log);
    ASSERT_TRUE(poll.insert_read(&event));
    ends.make_readable(0);
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({3}), log);
}

TEST(PollEpoll, AHandleTheKernelWillNotWatchIsRefused)
{
    // A regular file is always ready; epoll refuses it, and so must insert.
    char path[] = "/tmp/kivn_epoll_XXXXXX";
    // mkstemp writes the final name into the array, which therefore cannot be a string constant.
    // The name is unlinked right after the check, and the open descriptor keeps the file in
    // existence until Fd closes it.
    Fd file(::mkstemp(path));
    ASSERT_GE(file.get(), 0);
    ::unlink(path);
    Poll_Epoll poll(4);
    std::vector<unsigned> log;
    Recording_Event event(1, file.handle(), &log);
    // Keeps whatever the refusal prints out of the test output; its wording is not checked.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(poll.insert_read(&event));
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(poll.in_read(&event));
    // A true answer shows that the refused insert left no half-made registration behind.
    EXPECT_TRUE(poll.open(&event));
    EXPECT_TRUE(poll.perform(true, 0, 0)); // nothing watched: no wait
}

#endif

TYPED_TEST(PollBackEnd, ASocketClosedWhileRegisteredAndItsNumberReusedIsWatchedAgain)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows hands out socket handles in no order that a test can count on";
#endif
    TypeParam poll(4);
    std::vector<unsigned> log;
    // Held by pointer so that both sockets can be closed in the middle of the test.
    auto old_ends = std::make_unique<Readable_Ends>(1);
    const unsigned number = old_ends->handle(0);
    Recording_Event stale(0, number, &log);
    ASSERT_TRUE(poll.insert_read(&stale));
    // The kernel drops a closed socket from an epoll set by itself, while the poll still lists the
    // stale event. The number then means a different socket, and the poll must not take it for one
    // already watched.
    old_ends.reset(); // closed under the poll's feet
    stale.clear();
    Readable_Ends ends(1);
    ASSERT_EQ(number, ends.handle(0)) << "the lowest free number is reused";
    Recording_Event fresh(1, ends.handle(0), &log);
    ASSERT_TRUE(poll.insert_read(&fresh));
    // The stale event goes only after the fresh one has been registered under the same number. Its
    // removal must not end the watch that fresh now relies on, which the logged 1 confirms.
    poll.remove_read(&stale);
    ends.make_readable(0);
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({1}), log);
}

TYPED_TEST(PollBackEnd, DispatchesErrorsThenReadsThenWrites)
{
    TypeParam poll(8);
    Readable_Ends ends(2);
    ends.make_readable(0);
    ends.make_readable(1);
    std::vector<unsigned> log;
    Recording_Event a(0, ends.handle(0), &log), b(1, ends.handle(1), &log);
    // The write is registered first on purpose, so the result shows that the direction decides the
    // order and not the time of registration.
    ASSERT_TRUE(poll.insert_write(&a));
    ASSERT_TRUE(poll.insert_read(&b));
    ASSERT_TRUE(poll.insert_read(&a));
    ASSERT_TRUE(poll.insert_error(&a)); // no out-of-band data: never in error
    EXPECT_TRUE(poll.perform(false, 1, 0));
    // Within one direction the order is that of registration: b's read gives 1, a's read gives 0,
    // then a's write gives 100. Nothing comes from the error set.
    EXPECT_EQ(std::vector<unsigned>({1, 0, 100}), log);
}

TYPED_TEST(PollBackEnd, PerformTimesOutWhenNothingIsReady)
{
    TypeParam poll(8);
    Readable_Ends ends(1);
    std::vector<unsigned> log;
    Recording_Event idle(0, ends.handle(0), &log);
    ASSERT_TRUE(poll.insert_read(&idle));
    // Waits at most 1000 microseconds. Running out of time also answers true, so only the empty
    // log tells it from a dispatch.
    EXPECT_TRUE(poll.perform(false, 0, 1000));
    EXPECT_TRUE(log.empty()); // nothing was readable
}

TYPED_TEST(PollBackEnd, CompactionMovesTheLastEventIntoTheHole)
{
    TypeParam poll(8);
    Readable_Ends ends(3);
    std::vector<unsigned> log;
    Recording_Event first(0, ends.handle(0), &log), second(1, ends.handle(1), &log),
        third(2, ends.handle(2), &log);
    ASSERT_TRUE(poll.insert_read(&first));
    ASSERT_TRUE(poll.insert_read(&second));
    ASSERT_TRUE(poll.insert_read(&third));
    for (int i = 0; i < 3; ++i)
        ends.make_readable(i);
    // The read list 0, 1, 2 becomes 2, 1, because the last entry fills the freed first place.
    // Dispatch order therefore matches registration order only as long as nothing is removed.
    poll.remove_read(&first);
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({2, 1}), log); // the third now sits first

    // Re-registration appends again.
    log.clear();
    ASSERT_TRUE(poll.insert_read(&first));
    // The bytes sent earlier are still unread, so all three ends are reported again without
    // further writes.
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({2, 1, 0}), log);
}

TYPED_TEST(PollBackEnd, RemovalDuringDispatchSkipsTheRemovedEvent)
{
    TypeParam poll(8);
    Readable_Ends ends(3);
    std::vector<unsigned> log;
    Recording_Event a(0, ends.handle(0), &log), b(1, ends.handle(1), &log),
        c(2, ends.handle(2), &log);
    for (Recording_Event* e : {&a, &b, &c}) {
        ASSERT_TRUE(poll.insert_read(e));
        ASSERT_TRUE(poll.insert_write(e));
    }
    for (int i = 0; i < 3; ++i)
        ends.make_readable(i);
    // a removes b from both directions, and itself from writing.
    a.on_read = [&] {
        poll.remove_read(&b);
        poll.remove_write(&b);
        poll.remove_write(&a);
    };
    // All handles are ready when the wait ends, but a's callback then changes the lists. Taking b
    // out moves c into its place, and c must still run exactly once: the reads log 0 and 2. In the
    // write pass only c is left, which logs 102.
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({0, 2, 102}), log);
    EXPECT_FALSE(poll.in_read(&b));
    EXPECT_FALSE(poll.in_write(&a));
}

TYPED_TEST(PollBackEnd, EventsInsertedDuringDispatchRunOnlyWhenReported)
{
    TypeParam poll(8);
    Readable_Ends ends(3);
    std::vector<unsigned> log;
    Recording_Event a(0, ends.handle(0), &log);
    Recording_Event ready_twin(1, ends.handle(0), &log); // same handle as a: reported ready
    Recording_Event not_watched(2, ends.handle(1), &log); // readable, but not in this round
    ASSERT_TRUE(poll.insert_read(&a));
    ends.make_readable(0);
    ends.make_readable(1);
    // Both events join while the reads are being dispatched. The twin's handle was already
    // reported ready, so it runs in the same round; the other handle was not part of the wait, so
    // its event must not run although a byte is there.
    a.on_read = [&] {
        poll.insert_read(&ready_twin);
        poll.insert_read(&not_watched);
    };
    EXPECT_TRUE(poll.perform(false, 1, 0));
    EXPECT_EQ(std::vector<unsigned>({0, 1}), log);
}

TYPED_TEST(PollBackEnd, AnEventRemovingAndDeletingItselfIsSafe)
{
    TypeParam poll(8);
    Readable_Ends ends(2);
    std::vector<unsigned> log;
    Recording_Event* doomed = new Recording_Event(0, ends.handle(0), &log);
    Recording_Event survivor(1, ends.handle(1), &log);
    ASSERT_TRUE(poll.insert_read(doomed));
    ASSERT_TRUE(poll.insert_write(doomed));
    ASSERT_TRUE(poll.insert_read(&survivor));
    ends.make_readable(0);
    ends.make_readable(1);
    // The event has to leave both directions before it is deleted, since the poll would otherwise
    // call it again in the write pass. The lambda takes the pointer from the test's own variable,
    // and nothing follows the delete.
    doomed->on_read = [&] {
        poll.remove_read(doomed);
        poll.remove_write(doomed);
        delete doomed;
    };
    EXPECT_TRUE(poll.perform(false, 1, 0));
    // The missing 100 shows that the deleted event's write never ran, and the 1 that the survivor
    // was not skipped when it moved into the freed place.
    EXPECT_EQ(std::vector<unsigned>({0, 1}), log);
}

TYPED_TEST(PollBackEnd, ErrorSetReportsOutOfBandData)
{
    // Urgent data belongs to TCP, so this test uses a real loopback connection instead of
    // local_pair.
    kivn::Socket_Listen listener;
    ASSERT_TRUE(net_test::open_loopback_listener(listener));
    kivn::Socket client = net_test::connect_loopback(listener.get_port());
    Fd client_guard(client);
    // Waits until the connection has reached the listener's queue, so that the accept below finds
    // it.
    ASSERT_TRUE(net_test::wait_readable(static_cast<int>(listener.get_handle())));
    Fd accepted(listener.get_socket().accept(nullptr));
    ASSERT_GE(accepted.get(), 0);

    TypeParam poll(4);
    std::vector<unsigned> log;
    Recording_Event event(3, accepted.handle(), &log);
    ASSERT_TRUE(poll.insert_error(&event));
    // MSG_OOB sends the byte as urgent data, which select's exception set and its counterparts in
    // the other back ends report.
    ASSERT_EQ(1, ::send(client_guard.get(), "!", 1, MSG_OOB | MSG_NOSIGNAL));
    // Up to 50 rounds of at most 0.1 seconds give the byte about 5 seconds to arrive. The loop
    // stops at the first callback, so the log holds a single 203, from 200 + 3, although the byte
    // is never read.
    for (int round = 0; round < 50 && log.empty(); ++round)
        poll.perform(false, 0, 100000);
    EXPECT_EQ(std::vector<unsigned>({203}), log);
}

TYPED_TEST(PollBackEnd, PollCallsTheEventsOwnOperations)
{
    TypeParam poll(2);
    std::vector<unsigned> log;
    // The event is never registered: these calls go straight to its own callbacks and hand back
    // their answers, including the false from event_write that perform ignores.
    Recording_Event event(1, 0, &log);
    EXPECT_TRUE(poll.event_read(&event));
    EXPECT_FALSE(poll.event_write(&event));
    EXPECT_TRUE(poll.event_error(&event));
    EXPECT_EQ(std::vector<unsigned>({1, 101, 201}), log);
}

} // namespace
