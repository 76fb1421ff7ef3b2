// KivnPollUring: the io_uring loop. It keeps the registration lists and the
// dispatch rules of Poll_Select and Poll_Epoll (errors, then reads, then
// writes; list order within a direction; an event removed during dispatch
// is skipped, one added during dispatch is called in the same pass only if
// its handle was reported ready), and enters the kernel once per round:
// everything queued since the last round (new watches, sends, cancels) is
// submitted by the same call that waits for completions.
//
// Two ways of watching a registration:
// - Streams (Socket_Stream) when the kernel has provided buffers: the ring
//   receives into buffers of its own with one multishot receive per stream,
//   and sends from a queue of its own, so a message costs no system call of
//   its own. The stream's read_stream, write_stream and available go
//   through the poll (Stream_Route) while it is registered; a stream is
//   readable while received bytes wait, writable while its send queue has
//   room. A stream taken out of every set keeps its route: what it has
//   received stays readable, and receiving pauses until it is registered
//   again. Closing or destroying the stream lets go of it: bytes it wrote
//   and that are not yet sent still go (through a duplicate of the
//   descriptor the poll keeps until then); bytes received and not read are
//   dropped with it.
// - Listeners (Socket_Listen) on the same kernels: one multishot accept
//   per listener, from its first read registration until it closes; the
//   listener takes its connections from the poll (Accept_Route) and is
//   readable while some wait. When the kernel's accepts fail for want of
//   descriptors, the listener hears it once and sheds what is pending with
//   accept calls of its own, and the kernel accepts again from the next
//   round.
// - Everything else (datagrams, plain events) and everything on an older
//   kernel: a one-shot poll request per direction, asked again after each
//   report, which is level-triggered like select().
//
// The ring keeps the work that completes requests until the round's own
// entry into the kernel where the kernel allows it (6.1 on), so a burst of
// arriving bytes does not stop the loop once per stream.
//
// An event's handle must not change while it is registered (closing it
// through the event, which clears the handle, is fine).
//
// io_uring is Linux's, and may be missing or refused (old kernel,
// kernel.io_uring_disabled, a seccomp filter): is_ready() says whether the
// kernel gave a ring, refusal() why not. create_poll (KivnPollFactory.h)
// falls back to epoll then.
#pragma once

#ifdef __linux__

#include "KivnPoll.h"

#include <memory>
#include <string>

namespace kivn {

class Poll_Uring : public Poll {
public:
    // Accepts event ids 0 .. max - 1.
    explicit Poll_Uring(int max);
    ~Poll_Uring() override;

    Poll_Uring(const Poll_Uring&) = delete;
    Poll_Uring& operator=(const Poll_Uring&) = delete;

    unsigned open_max() const;
    // False when the kernel refused a ring (every insert of a real handle is
    // then refused too); refusal() says why.
    bool is_ready() const;
    const std::string& refusal() const;
    // True when streams are received into provided buffers and sent from
    // the poll's queue (else they are watched like every other event).
    bool moves_stream_bytes() const;

    bool perform(bool block, long seconds, long microseconds) override;
    const char* name() const override { return "uring"; }

    bool open(Event* event) override;
    bool close(Event* event) override;
    bool in_read(Event* event) override;
    bool in_write(Event* event) override;
    bool in_error(Event* event) override;
    // False for an id at or above max, a second registration, or any real
    // handle when there is no ring.
    bool insert_read(Event* event) override;
    bool insert_write(Event* event) override;
    bool insert_error(Event* event) override;
    void remove_read(Event* event) override;
    void remove_write(Event* event) override;
    void remove_error(Event* event) override;
    bool event_read(Event* event) override;
    bool event_write(Event* event) override;
    bool event_error(Event* event) override;

private:
    struct Ring;
    std::unique_ptr<Ring> ring_;
};

} // namespace kivn

#endif // __linux__
