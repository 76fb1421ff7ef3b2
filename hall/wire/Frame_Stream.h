// Frame_Stream: one TCP connection that carries hall frames, on a kivn
// poll (select or epoll). Incoming bytes go through a Socket_Stream_Buffer into a
// Frame_Reader and come out as whole frames; outgoing frames are queued in a
// second buffer and written as the socket takes them. A broken stream (bad
// framing, a closed or failed socket, a peer that stops reading) is only
// marked dead: its owner removes it after the poll round, never from inside
// its own callback.
#pragma once

#include <cstdint>
#include <vector>

#include "wire/Hall_Wire.h"
#include "KivnPoll.h"
#include "KivnSocketBase.h"
#include "KivnSocketStreamBuffer.h"

namespace hall {

class Frame_Stream;

// Holds back the output of many streams for a while: a server closes it
// for a round, so that nothing a player is told (gold above all) leaves
// before the round's payments are kept, and opens it to send every stream's
// queued frames in one write each.
class Output_Gate
{
public:
    ~Output_Gate();
    void close() { closed_ = true; }
    void open();
    bool closed() const { return closed_; }

private:
    friend class Frame_Stream;
    bool closed_ = false;
    std::vector<Frame_Stream*> waiting_;
};

class Frame_Handler
{
public:
    virtual ~Frame_Handler() = default;
    // False drops the stream.
    virtual bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) = 0;
    // The stream has just been marked dead (once; not for shut()), so that
    // an owner of many streams looks for the dead only when there are some.
    virtual void on_dead(Frame_Stream&) {}
};

class Frame_Stream : public kivn::Socket_Stream
{
public:
    // Incoming bytes a stream may hold unread, and outgoing bytes it may
    // queue for a peer that does not read.
    static constexpr unsigned In_Limit = 1u << 20;
    static constexpr unsigned Out_Limit = 1u << 20;

    Frame_Stream(Frame_Handler& handler, kivn::Poll& poll);
    ~Frame_Stream() override;

    Frame_Stream(const Frame_Stream&) = delete;
    Frame_Stream& operator=(const Frame_Stream&) = delete;

    // Takes the socket over (made non-blocking) and starts reading.
    bool attach(kivn::Socket socket, unsigned id);
    // Queues a frame and writes what the socket takes now. False when the
    // stream is dead or the frame is refused.
    bool send_frame(WORD main, WORD sub, const void* data, std::size_t size);
    // Leaves the poll and closes the socket.
    void shut();
    // Frames sent while this gate is closed wait for it to open.
    void set_gate(Output_Gate* gate) { gate_ = gate; }

    bool dead() const { return dead_; }
    const char* why() const { return why_; }
    void kill(const char* why);

    bool event_read() override;
    bool event_write() override;
    bool event_error() override;

private:
    friend class Output_Gate;
    bool flush_out();

    Frame_Handler& handler_;
    kivn::Poll& poll_;
    kivn::Socket_Stream_Buffer in_;
    kivn::Socket_Stream_Buffer out_;
    Frame_Reader reader_;
    std::vector<char> scratch_;
    bool dead_ = false;
    bool writing_ = false;
    const char* why_ = "";
    Output_Gate* gate_ = nullptr;
    bool gated_ = false; // queued in gate_'s waiting list
};

} // namespace hall
