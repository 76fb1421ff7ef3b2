// KivnSocketStreamBuffer: a ring buffer bound to a stream socket. fill()
// reads what the socket has into the free space (growing when more is
// pending), flush() writes the content out in order. Both answer a count or
// a negative code (returned as unsigned; read it as int):
//
//   fill, by where the free space lies:   failed  closed  limit  failed/closed after growing
//     tail >= head, head == 0               -2      -3      -4      -5 / -6
//     tail >= head, head > 0 (first part)   -7      -8      -11     -12 / -13
//                            (second part)  -9      -10
//     tail < head                           -14     -15     -16     -17 / -18
//   flush: -2 buffer over the limit (dropped), -3 / -4 / -5 a write failed
//          (contiguous run / first / second run of wrapped data)
//   both: -1 when no stream is bound.
//
// "Nothing now" from the stream (-100, as Socket_Stream reports it) ends
// fill() with the bytes read so far and flush() with 0, keeping the rest. Growing
// past the size limit drops every buffered byte.
#pragma once

#include "KivnBuffer.h"
#include "KivnSocketBase.h"

namespace kivn {

/// A ring buffer bound to a stream socket: fill() reads what has arrived, flush() writes the
/// content out in order; made for non-blocking sockets.
class Socket_Stream_Buffer : public Buffer {
public:
    static constexpr int would_block = Socket_Stream::would_block;

    Socket_Stream_Buffer(Socket_Stream* stream, unsigned size, unsigned grow, unsigned limit);
    ~Socket_Stream_Buffer() override;

    virtual unsigned fill();
    virtual unsigned flush();

    Socket_Stream* get_stream() const { return stream_; }
    unsigned get_limit() const { return limit_; }

private:
    enum Part_Result { part_complete, part_short, part_stop };
    Part_Result read_part(unsigned at, unsigned size, int failed, int closed, int* code);
    bool write_run(unsigned size, int failed, int* code);

    unsigned limit_;
    Socket_Stream* stream_;
    unsigned long long moved_; // bytes moved by the current call
};

} // namespace kivn
