// Frame_Stream: one TCP connection that carries hall frames, on a kivn poll
// (select or epoll).
#include "wire/Frame_Stream.h"

#include <vector>

namespace hall {

Frame_Stream::Frame_Stream(Frame_Handler& handler, kivn::Poll& poll, unsigned buffer)
    : handler_(handler), poll_(poll), in_(this, buffer, 8192, In_Limit), out_(this, buffer, 8192, Out_Limit)
{
}

Frame_Stream::~Frame_Stream() { shut(); }

bool Frame_Stream::attach(kivn::Socket socket, unsigned id)
{
    set_socket(socket);
    set_event_id(id);
    // Frames are small answers a player waits for: never held back for an
    // acknowledgement (best effort; a socket that is not TCP keeps going).
    get_socket().set_no_delay(true);
    if (!get_socket().set_nonblock() || !poll_.insert_read(this)) {
        kill("cannot watch the socket");
        return false;
    }
    return true;
}

void Frame_Stream::shut()
{
    if (get_event_id() != kivn::Event::invalid_id) {
        poll_.remove_read(this);
        poll_.remove_write(this);
    }
    close();
    dead_ = true;
}

void Frame_Stream::kill(const char* why)
{
    if (dead_)
        return;
    why_ = why;
    dead_ = true;
    handler_.on_dead(*this);
}

bool Frame_Stream::send_frame(WORD main, WORD sub, const void* data, std::size_t size)
{
    if (dead_)
        return false;
    std::vector<std::uint8_t> bytes;
    if (!append_frame(bytes, main, sub, data, size))
        return false;
    return send_framed(bytes.data(), bytes.size());
}

bool Frame_Stream::send_framed(const std::uint8_t* bytes, std::size_t size)
{
    if (dead_)
        return false;
    if (out_.length() + shared_bytes_ + size > Out_Limit) {
        kill("peer does not read: its output passed the limit");
        return false;
    }
    if (shared_bytes_ > 0) {
        // Shared frames wait: these go after them, in order.
        if (!send_shared(std::make_shared<const std::vector<std::uint8_t>>(bytes, bytes + size)))
            return false;
        if (batched_)
            return true;
        return flush_out();
    }
    if (out_.write(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(size)) != size) {
        kill("out of memory");
        return false;
    }
    if (batched_) {
        if (!output_told_) {
            output_told_ = true;
            handler_.on_output(*this);
        }
        return true;
    }
    return flush_out();
}

bool Frame_Stream::send_shared(Shared_Bytes bytes)
{
    if (dead_ || !bytes || bytes->empty())
        return !dead_;
    if (out_.length() + shared_bytes_ + bytes->size() > Out_Limit) {
        kill("peer does not read: its output passed the limit");
        return false;
    }
    if (shared_head_ == shared_.size()) {
        shared_.clear();
        shared_head_ = 0;
        shared_offset_ = 0;
    }
    shared_bytes_ += bytes->size();
    shared_.push_back(std::move(bytes));
    return true;
}

std::size_t Frame_Stream::queued() const { return out_.length() + shared_bytes_; }

void Frame_Stream::flush(std::uint64_t now_ms)
{
    output_told_ = false;
    if (dead_)
        return;
    // While the socket is known to be full, the poll's write event does
    // the writing; a flush would only be refused again.
    if (!writing_)
        flush_out();
    if (!dead_ && queued() > 0 && backlog_since_ == 0)
        backlog_since_ = now_ms ? now_ms : 1;
}

bool Frame_Stream::flush_out()
{
    if (!out_.is_empty())
        ++writes_;
    if (static_cast<int>(out_.flush()) < 0) {
        kill("write failed");
        return false;
    }
    if (out_.is_empty() && shared_bytes_ > 0 && !flush_shared())
        return false;
    const bool pending = !out_.is_empty() || shared_bytes_ > 0;
    if (!pending)
        backlog_since_ = 0;
    if (pending != writing_) {
        if (pending)
            poll_.insert_write(this);
        else
            poll_.remove_write(this);
        writing_ = pending;
    }
    return true;
}

bool Frame_Stream::flush_shared()
{
    ++writes_;
    while (shared_head_ < shared_.size()) {
        const std::vector<std::uint8_t>& bytes = *shared_[shared_head_];
        const std::size_t left = bytes.size() - shared_offset_;
        const int n =
            write_stream(reinterpret_cast<const char*>(bytes.data() + shared_offset_), static_cast<unsigned>(left));
        if (n == -1) {
            kill("write failed");
            return false;
        }
        if (n <= 0)
            return true; // the socket is full (0 or would block): the rest waits
        shared_bytes_ -= static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < left) {
            shared_offset_ += static_cast<std::size_t>(n);
            return true;
        }
        shared_[shared_head_].reset(); // its bytes go once every stream is done with them
        ++shared_head_;
        shared_offset_ = 0;
    }
    shared_.clear();
    shared_head_ = 0;
    return true;
}

bool Frame_Stream::event_read()
{
    if (dead_)
        return false;
    if (held_)
        return true; // reported in the same poll round that held it
    const int got = static_cast<int>(in_.fill());
    // Take the bytes out of the ring first: even a stream that has just
    // closed may have delivered whole frames before it went.
    const unsigned have = in_.length();
    if (have > 0) {
        scratch_.resize(have);
        in_.read(scratch_.data(), have);
        reader_.feed(scratch_.data(), have);
    }
    if (!serve_frames())
        return false;
    if (got < 0 && !held_) {
        kill(got == -3 || got == -8 || got == -10 || got == -15 || got == -6 || got == -13 || got == -18
                 ? "closed by the peer"
                 : "read failed or too much unread");
        return false;
    }
    return true;
}

bool Frame_Stream::serve_frames()
{
    Frame_Reader::Frame frame;
    while (!held_) {
        if (reader_.buffered() > 0 && !handler_.may_take(*this)) {
            hold();
            break;
        }
        const Frame_Reader::Result r = reader_.next(frame);
        if (r == Frame_Reader::Result::need_more)
            break;
        if (r == Frame_Reader::Result::broken) {
            kill("bad frame length");
            return false;
        }
        if (!handler_.on_frame(*this, frame)) {
            kill("refused by the peer's handler");
            return false;
        }
        if (dead_)
            return false;
    }
    return true;
}

void Frame_Stream::hold()
{
    if (held_ || dead_)
        return;
    held_ = true;
    poll_.remove_read(this);
}

void Frame_Stream::resume()
{
    if (!held_ || dead_)
        return;
    held_ = false;
    if (!serve_frames() || held_)
        return;
    // A peer that closed while held is seen at the next read.
    poll_.insert_read(this);
}

bool Frame_Stream::event_write()
{
    if (dead_)
        return false;
    return flush_out();
}

bool Frame_Stream::event_error()
{
    kill("socket error");
    return false;
}

} // namespace hall
