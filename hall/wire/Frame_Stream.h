// Frame_Stream: one TCP connection that carries hall frames, on a kivn
// poll (select or epoll). Incoming bytes go through a Socket_Stream_Buffer into a
// Frame_Reader and come out as whole frames; outgoing frames are queued in a
// second buffer and written as the socket takes them: at once, or, for a
// batched stream, when its owner flushes it at the end of a round, so that
// the frames of one round leave in one write. An owner that serves many
// streams may hold one back: its frames wait in the reader, and the socket
// is not read, until the owner resumes it. A broken stream (bad
// framing, a closed or failed socket, a peer that stops reading) is only
// marked dead: its owner removes it after the poll round, never from inside
// its own callback. Bytes many streams send alike (what a watched chair
// says, to all its watchers) are queued by reference, never copied per
// stream, and go out after whatever the stream had queued before them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wire/Hall_Wire.h"
#include "KivnPoll.h"
#include "KivnSocketBase.h"
#include "KivnSocketStreamBuffer.h"

namespace hall {

class Frame_Stream;

class Frame_Handler
{
public:
    virtual ~Frame_Handler() = default;
    // False drops the stream.
    virtual bool on_frame(Frame_Stream& stream, const Frame_Reader::Frame& frame) = 0;
    // The stream has just been marked dead (once; not for shut()), so that
    // an owner of many streams looks for the dead only when there are some.
    virtual void on_dead(Frame_Stream&) {}
    // Asked before each incoming frame: false holds the stream back (the
    // frame and the rest wait until resume()).
    virtual bool may_take(Frame_Stream&) { return true; }
    // A batched stream has output waiting for its flush (once per flush).
    virtual void on_output(Frame_Stream&) {}
};

class Frame_Stream : public kivn::Socket_Stream
{
public:
    // Incoming bytes a stream may hold unread, and outgoing bytes it may
    // queue for a peer that does not read.
    static constexpr unsigned In_Limit = 1u << 20;
    static constexpr unsigned Out_Limit = 1u << 20;

    // Frames that many streams send alike, framed already, shared by all.
    using Shared_Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // buffer: the first size of each of the two rings (they grow as the
    // traffic asks); a server of thousands of streams that mostly carry
    // small records starts them small.
    Frame_Stream(Frame_Handler& handler, kivn::Poll& poll, unsigned buffer = 8192);
    ~Frame_Stream() override;

    Frame_Stream(const Frame_Stream&) = delete;
    Frame_Stream& operator=(const Frame_Stream&) = delete;

    // Takes the socket over (made non-blocking) and starts reading.
    bool attach(kivn::Socket socket, unsigned id);
    // Queues a frame and, unless the stream is batched, writes what the
    // socket takes now. False when the stream is dead or the frame is
    // refused.
    bool send_frame(WORD main, WORD sub, const void* data, std::size_t size);
    // The same for frames framed already (one or more, back to back).
    bool send_framed(const std::uint8_t* bytes, std::size_t size);
    // Queues shared frames by reference. They are written only by flush()
    // or as the socket takes more: the owner decides when they go.
    bool send_shared(Shared_Bytes bytes);
    // Batched: frames wait for flush(). now_ms dates output the peer has
    // not taken yet (see backlog_since()).
    void set_batched(bool on) { batched_ = on; }
    void flush(std::uint64_t now_ms);
    // Since when (ms, as given to flush) output has waited for the peer
    // without the queue ever running empty; 0 when nothing waits.
    std::uint64_t backlog_since() const { return backlog_since_; }
    std::size_t queued() const;
    // Stops reading and serving frames / serves the frames held and reads on.
    void hold();
    void resume();
    bool held() const { return held_; }
    std::uint64_t writes() const { return writes_; }
    // Leaves the poll and closes the socket.
    void shut();

    bool dead() const { return dead_; }
    const char* why() const { return why_; }
    void kill(const char* why);

    bool event_read() override;
    bool event_write() override;
    bool event_error() override;

private:
    bool flush_out();
    bool flush_shared();
    // Serves the frames the reader holds; false when the stream died.
    bool serve_frames();

    Frame_Handler& handler_;
    kivn::Poll& poll_;
    kivn::Socket_Stream_Buffer in_;
    kivn::Socket_Stream_Buffer out_;
    // Shared output after the ring's (from shared_head_ on; the first one
    // partly written up to shared_offset_), and its bytes not yet written.
    std::vector<Shared_Bytes> shared_;
    std::size_t shared_head_ = 0;
    std::size_t shared_offset_ = 0;
    std::size_t shared_bytes_ = 0;
    Frame_Reader reader_;
    std::vector<char> scratch_;
    bool dead_ = false;
    bool writing_ = false;
    bool batched_ = false;
    bool output_told_ = false;
    bool held_ = false;
    std::uint64_t backlog_since_ = 0;
    std::uint64_t writes_ = 0;
    const char* why_ = "";
};

} // namespace hall
