// KivnSocketStreamBuffer: a ring buffer bound to a stream socket.
#include "KivnSocketStreamBuffer.h"

namespace kivn {

namespace {

unsigned as_code(int code) { return static_cast<unsigned>(code); }

struct Shape_Codes {
    int failed;
    int closed;
    int limit;
    int failed_after;
    int closed_after;
};

const Shape_Codes shape_one = {-2, -3, -4, -5, -6};
const Shape_Codes shape_two = {-7, -8, -11, -12, -13};
const Shape_Codes shape_three = {-14, -15, -16, -17, -18};
const int shape_two_second_failed = -9;
const int shape_two_second_closed = -10;

} // namespace

Socket_Stream_Buffer::Socket_Stream_Buffer(Socket_Stream* stream, unsigned size, unsigned grow,
                                           unsigned limit)
    : Buffer(size, grow), limit_(limit), stream_(stream), moved_(0)
{
}

Socket_Stream_Buffer::~Socket_Stream_Buffer() {}

// Reads up to size bytes at position at and advances the tail. part_stop
// means the call is over: *code holds the error code, or 0 for "nothing now"
// (the count read so far is then the answer).
Socket_Stream_Buffer::Part_Result Socket_Stream_Buffer::read_part(unsigned at, unsigned size,
                                                                  int failed, int closed, int* code)
{
    if (size == 0)
        return part_complete;
    int count = stream_->read_stream(get_buffer() + at, size);
    if (count == would_block) {
        *code = 0;
        return part_stop;
    }
    if (count < 0) {
        *code = failed;
        return part_stop;
    }
    if (count == 0) {
        *code = closed;
        return part_stop;
    }
    if (static_cast<unsigned>(count) > size)
        count = static_cast<int>(size); // never trust a count past the space offered
    set_tail(static_cast<unsigned>((static_cast<unsigned long long>(at) + count) % capacity()));
    moved_ += static_cast<unsigned>(count);
    return static_cast<unsigned>(count) == size ? part_complete : part_short;
}

unsigned Socket_Stream_Buffer::fill()
{
    if (!stream_)
        return as_code(-1);
    moved_ = 0;
    const unsigned cap = capacity();
    const unsigned head = get_head();
    const unsigned tail = get_tail();
    const Shape_Codes* codes;
    Part_Result result;
    int code = 0;

    if (tail >= head && head == 0) {
        codes = &shape_one;
        const unsigned part = cap > tail ? cap - tail - 1 : 0;
        result = read_part(tail, part, codes->failed, codes->closed, &code);
    } else if (tail >= head) {
        codes = &shape_two;
        result = read_part(tail, cap - tail, codes->failed, codes->closed, &code);
        if (result == part_complete)
            result = read_part(0, head - 1, shape_two_second_failed, shape_two_second_closed, &code);
    } else {
        codes = &shape_three;
        result = read_part(tail, head - tail - 1, codes->failed, codes->closed, &code);
    }
    if (result == part_stop)
        return code ? as_code(code) : static_cast<unsigned>(moved_);
    if (result == part_short)
        return static_cast<unsigned>(moved_);

    // Every free byte was used: the socket may hold more than fits.
    const unsigned pending = stream_->available();
    if (pending == 0)
        return static_cast<unsigned>(moved_);
    if (static_cast<unsigned long long>(capacity()) + pending + 1 > limit_) {
        initsize();
        return as_code(codes->limit);
    }
    if (!resize(pending + 1))
        return 0;
    result = read_part(get_tail(), pending, codes->failed_after, codes->closed_after, &code);
    if (result == part_stop && code)
        return as_code(code);
    return static_cast<unsigned>(moved_);
}

// Writes size bytes from the head, advancing it by each count written.
// False ends the flush: *code is the error code, or 0 for "no room now".
bool Socket_Stream_Buffer::write_run(unsigned size, int failed, int* code)
{
    while (size > 0) {
        int count = stream_->write_stream(get_buffer() + get_head(), size);
        if (count == 0 || count == would_block) {
            *code = 0;
            return false;
        }
        if (count < 0) {
            *code = failed;
            return false;
        }
        if (static_cast<unsigned>(count) > size)
            count = static_cast<int>(size);
        set_head(get_head() + static_cast<unsigned>(count));
        size -= static_cast<unsigned>(count);
        moved_ += static_cast<unsigned>(count);
    }
    return true;
}

unsigned Socket_Stream_Buffer::flush()
{
    if (capacity() > limit_) {
        initsize();
        return as_code(-2);
    }
    if (is_empty()) {
        cleanup();
        return 0;
    }
    if (!stream_)
        return as_code(-1);
    moved_ = 0;
    int code = 0;
    if (get_head() <= get_tail()) {
        if (!write_run(get_tail() - get_head(), -3, &code))
            return as_code(code);
    } else {
        if (!write_run(capacity() - get_head(), -4, &code))
            return as_code(code);
        set_head(0);
        if (!write_run(get_tail(), -5, &code))
            return as_code(code);
    }
    cleanup();
    return static_cast<unsigned>(moved_);
}

} // namespace kivn
