#include "wire/Frame_Stream.h"

#include <vector>

namespace hall {

Frame_Stream::Frame_Stream(Frame_Handler& handler, kivn::Poll& poll)
    : handler_(handler), poll_(poll), in_(this, 8192, 8192, In_Limit), out_(this, 8192, 8192, Out_Limit)
{
}

Output_Gate::~Output_Gate()
{
    for (Frame_Stream* s : waiting_)
        s->gated_ = false;
}

void Output_Gate::open()
{
    closed_ = false;
    // Taken out first: a flush that kills its stream may reach the owner.
    std::vector<Frame_Stream*> waiting;
    waiting.swap(waiting_);
    for (Frame_Stream* s : waiting) {
        s->gated_ = false;
        if (!s->dead())
            s->flush_out();
    }
}

Frame_Stream::~Frame_Stream()
{
    if (gated_ && gate_) {
        for (auto it = gate_->waiting_.begin(); it != gate_->waiting_.end(); ++it)
            if (*it == this) {
                gate_->waiting_.erase(it);
                break;
            }
    }
    shut();
}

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
    if (out_.length() + bytes.size() > Out_Limit) {
        kill("peer does not read");
        return false;
    }
    if (out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())) != bytes.size()) {
        kill("out of memory");
        return false;
    }
    if (gate_ && gate_->closed_) {
        if (!gated_) {
            gated_ = true;
            gate_->waiting_.push_back(this);
        }
        return true;
    }
    return flush_out();
}

bool Frame_Stream::flush_out()
{
    if (static_cast<int>(out_.flush()) < 0) {
        kill("write failed");
        return false;
    }
    const bool pending = !out_.is_empty();
    if (pending != writing_) {
        if (pending)
            poll_.insert_write(this);
        else
            poll_.remove_write(this);
        writing_ = pending;
    }
    return true;
}

bool Frame_Stream::event_read()
{
    if (dead_)
        return false;
    const int got = static_cast<int>(in_.fill());
    // Take the bytes out of the ring first: even a stream that has just
    // closed may have delivered whole frames before it went.
    const unsigned have = in_.length();
    if (have > 0) {
        scratch_.resize(have);
        in_.read(scratch_.data(), have);
        reader_.feed(scratch_.data(), have);
    }
    Frame_Reader::Frame frame;
    for (;;) {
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
    if (got < 0) {
        kill(got == -3 || got == -8 || got == -10 || got == -15 || got == -6 || got == -13 || got == -18
                 ? "closed by the peer"
                 : "read failed or too much unread");
        return false;
    }
    return true;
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
