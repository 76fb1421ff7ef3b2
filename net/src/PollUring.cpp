// PollUring: Poll_Uring on liburing. Requests are queued in lists while the
// program registers, removes, writes and reads, and only turned into
// submission entries at the start of the next round, just before the one
// io_uring_enter that submits them and waits: at that moment every
// registered handle is still the one it was registered with (owners remove
// an event before closing its socket), so no request can land on a number
// that has been closed and handed to another socket in between.
#include "KivnPollUring.h"

#ifdef __linux__

#include "EventSet.h"
#include "KivnLogger.h"
#include "KivnSocketBase.h"
#include "KivnSocketListen.h"

#include <liburing.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

namespace kivn {

namespace {

const unsigned submission_entries = 4096;
const unsigned completion_entries = 16384;
// Provided buffers: room for one per event id the poll takes (a power of
// two, as the ring needs, within the kernel's 32768), so that every
// connection of a full server can have a message in hand; small, so that
// they stay in the caches (a larger message fills several). The ring hands
// its buffers out in turn, so it starts with a few and grows only when
// receives run out: a server of 64 connections then cycles through 256 KiB
// rather than through 16 MiB of cold memory.
const unsigned first_buffers = 256;
const unsigned fewest_buffers = 64;
const unsigned most_buffers = 16384;
const unsigned buffer_size = 1024;
const int buffer_group = 0;
// What one stream may hold in the poll: bytes received and not yet read
// (past it, receiving pauses until the stream reads), bytes written and not
// yet sent (past it, write_stream answers would_block).
const std::size_t stage_limit = 256 * 1024;
const std::size_t send_limit = 256 * 1024;
// Connections the kernel may accept for a listener ahead of it: past this,
// accepting pauses from the next round until half are taken, so that a
// listener that takes a few a round (its accept limit) leaves a flood of
// connects in the kernel's listen queue, as accept() would, rather than in
// descriptors of ours. (Within one entry the kernel takes all that wait
// in the queue, at most its backlog.)
const std::size_t accept_ahead = 128;

enum Direction { direction_read = 0, direction_write = 1, direction_error = 2 };
// The watch kinds equal their directions.
enum Kind : unsigned {
    kind_watch_read,
    kind_watch_write,
    kind_watch_error,
    kind_receive,
    kind_send,
    kind_cancel,
    kind_accept
};

unsigned char bit_of(int direction) { return static_cast<unsigned char>(1u << direction); }

// A request's tag: what it is, whose it is (an event id or a stream slot)
// and the serial it was made under. A completion whose serial is no longer
// the one its owner holds belongs to a request given up since.
std::uint64_t tag(Kind kind, std::uint32_t index, std::uint32_t serial)
{
    return (static_cast<std::uint64_t>(kind) << 56) | (static_cast<std::uint64_t>(index & 0xFFFFFF) << 32) | serial;
}
unsigned buffers_for(unsigned max)
{
    unsigned count = fewest_buffers;
    while (count < max && count < most_buffers)
        count *= 2;
    return count;
}

Kind kind_of(std::uint64_t t) { return static_cast<Kind>(t >> 56); }
std::uint32_t index_of(std::uint64_t t) { return static_cast<std::uint32_t>(t >> 32) & 0xFFFFFF; }
std::uint32_t serial_of(std::uint64_t t) { return static_cast<std::uint32_t>(t); }

unsigned mask_of(int direction)
{
    return direction == direction_read ? POLLIN : direction == direction_write ? POLLOUT : POLLPRI;
}

// Multishot receive came with Linux 6.0 (provided buffer rings with 5.19).
bool kernel_has_multishot_receive()
{
    utsname name;
    int major = 0, minor = 0;
    return ::uname(&name) == 0 && std::sscanf(name.release, "%d.%d", &major, &minor) == 2 && major >= 6;
}

__kernel_timespec time_limit(long seconds, long microseconds)
{
    if (seconds < 0)
        seconds = 0;
    if (microseconds < 0)
        microseconds = 0;
    __kernel_timespec limit;
    limit.tv_sec = seconds + microseconds / 1000000;
    limit.tv_nsec = (microseconds % 1000000) * 1000;
    return limit;
}

} // namespace

struct Poll_Uring::Ring {
    // One direction of one event id.
    struct Watch {
        unsigned handle = Socket::invalid_handle;
        std::uint32_t serial = 0;
        bool registered = false;
        bool armed = false; // a poll request is queued or in the kernel
        bool held = false;  // a stream's write report waiting for room in its queue
    };

    // Received bytes in one provided buffer.
    struct Piece {
        unsigned buffer;
        unsigned offset;
        unsigned length;
    };

    // A stream whose bytes the ring moves, from its first registration to
    // its last removal, and after that until what it wrote has been sent.
    struct Stream_State final : Stream_Route {
        Ring* ring = nullptr;
        unsigned slot = 0;
        bool in_use = false;
        Socket_Stream* stream = nullptr; // null once the stream left the poll
        unsigned id = 0;
        int fd = -1;
        int own_fd = -1; // the duplicate a departed stream's last sends use
        std::uint32_t first_serial = 0; // this stay's requests have serials from here on
        std::uint32_t receive_serial = 0;
        bool receiving = false;
        bool closed = false;
        int failure = 0;
        std::deque<Piece> staged;
        std::size_t staged_bytes = 0;
        std::vector<char> queued;  // written, not yet handed to the kernel
        std::vector<char> sending; // handed to the kernel from `sent` on
        std::size_t sent = 0;
        bool send_in_flight = false;
        bool send_listed = false;
        std::uint32_t send_serial = 0;
        int send_failure = 0;

        std::size_t unsent() const { return queued.size() + sending.size() - sent; }
        bool has_news() const { return staged_bytes > 0 || closed || failure != 0; }
        int receive(char* buffer, unsigned size) override { return ring->receive(*this, buffer, size); }
        void leave() override
        {
            if (ring->stream_of(id) == this)
                ring->detach(id);
        }
        int send(const char* data, unsigned size) override { return ring->send(*this, data, size); }
        unsigned pending() override { return ring->pending(*this); }
    };

    // A listener whose connections the ring accepts, with one multishot
    // accept, from its first read registration until it closes.
    struct Accept_State final : Accept_Route {
        Ring* ring = nullptr;
        Socket_Listen* listener = nullptr;
        unsigned id = 0;
        int fd = -1;
        int flags = 0;                  // of the accepted sockets (the listener's blocking mode)
        std::uint32_t first_serial = 0; // this listener's requests have serials from here on
        std::uint32_t serial = 0;
        bool armed = false;
        bool paused = false; // far ahead of the listener: accepting waits
        int failure = 0;     // why the kernel's accepting stopped, told once to the listener
        std::deque<int> accepted;

        Socket accept(Socket_Address* peer) override { return ring->take_accepted(*this, peer); }
        void leave() override { ring->drop_acceptor(id); }
    };

    explicit Ring(int max);
    ~Ring();

    bool set_up_buffers();
    void give_back(unsigned buffer);
    void add_buffers(unsigned count);
    char* buffer_at(unsigned buffer) { return buffer_memory + static_cast<std::size_t>(buffer) * buffer_size; }
    std::size_t buffer_bytes() const { return static_cast<std::size_t>(buffer_count) * buffer_size; }
    io_uring_sqe* next_entry();

    bool insert(Direction direction, Event* event);
    void remove(Direction direction, Event* event);
    bool in_any(unsigned id) const;
    Stream_State* attach(unsigned id, Socket_Stream* stream, unsigned handle);
    void detach(unsigned id);
    Accept_State* acceptor_for(unsigned id, Socket_Listen* listener, unsigned handle);
    void drop_acceptor(unsigned id);
    Socket take_accepted(Accept_State& state, Socket_Address* peer);
    void complete_accept(unsigned id, std::uint32_t serial, int result, unsigned flags);
    bool acceptor_has_news(const Accept_State& state) const
    {
        return (!state.accepted.empty() || state.failure) && watches[direction_read][state.id].registered;
    }
    void release(Stream_State& state);
    Stream_State* stream_of(unsigned id) { return id < stream_slot.size() && stream_slot[id] >= 0 ? states[stream_slot[id]].get() : nullptr; }

    int receive(Stream_State& state, char* buffer, unsigned size);
    int send(Stream_State& state, const char* data, unsigned size);
    unsigned pending(Stream_State& state);

    void prepare();
    void prepare_cancels();
    void submit_cancels();
    void submit_now();
    void complete(const io_uring_cqe& cqe);
    void complete_watch(Direction direction, unsigned id, std::uint32_t serial, int result);
    void complete_receive(Stream_State& state, std::uint32_t serial, int result, unsigned flags);
    void complete_send(Stream_State& state, std::uint32_t serial, int result);
    void mark_ready(unsigned id, Direction direction, unsigned handle);
    bool handle_ready(unsigned handle, Direction direction) const
    {
        return handle < ready_handles.size() && (ready_handles[handle] & bit_of(direction));
    }
    void dispatch(Poll& poll, Direction direction);
    bool perform(Poll& poll, bool block, long seconds, long microseconds);
    void reap();

    io_uring uring;
    bool ready = false;
    bool deferred = false; // completion work runs only in entries that wait
    std::string refusal;
    bool told_refusal = false;
    bool moves_bytes = false;
    bool accepts = false; // listeners' connections come from a multishot accept
    io_uring_buf_ring* buffer_ring = nullptr;
    std::size_t buffer_ring_bytes = 0;
    char* buffer_memory = nullptr;
    unsigned max;
    unsigned buffer_count;    // room in the ring
    unsigned buffers_made = 0; // buffers 0 .. buffers_made - 1 are in use
    unsigned buffers_out = 0;  // handed to a receive and not yet given back
    bool buffers_ran_out = false;
    std::unique_ptr<Event_Set> sets[3];
    std::vector<Watch> watches[3];
    std::vector<int> stream_slot; // per id: its stream state, or -1
    std::vector<std::unique_ptr<Stream_State>> states;
    std::vector<unsigned> free_states;
    std::vector<std::unique_ptr<Accept_State>> acceptors; // per id, null for none
    std::vector<unsigned> acceptor_ids;                   // the ids that have one
    std::vector<unsigned> to_accept;                      // ids whose accept is (re)armed next round
    std::uint32_t next_serial = 1;
    std::size_t watched = 0;   // registrations with a handle
    std::size_t departing = 0; // states of streams gone, with bytes still to send

    // Queued until the next round's submission.
    std::vector<std::pair<unsigned, int>> to_watch; // id, direction
    std::vector<unsigned> to_receive, to_send;      // stream slots
    // Streams whose receive ended for want of buffers: asked again only as
    // buffers come back, since asking them all at once would only run the
    // buffers out again, round after round.
    std::deque<unsigned> starved;
    std::vector<std::uint64_t> to_cancel_watch, to_cancel_receive;

    // This round's readiness, per id and per handle, and whose it is.
    std::vector<unsigned char> ready_ids;
    std::vector<unsigned> reported_ids;
    std::vector<unsigned char> ready_handles;
    std::vector<unsigned> reported_handles;
    // Streams with received bytes left unread: ready again next round.
    std::vector<unsigned> carried;
    std::vector<int> positions;
};

Poll_Uring::Ring::Ring(int max_ids)
    : max(max_ids > 0 ? static_cast<unsigned>(max_ids) : 0u), buffer_count(buffers_for(max))
{
    std::memset(&uring, 0, sizeof(uring));
    for (int d = 0; d < 3; ++d) {
        sets[d].reset(new Event_Set(max));
        watches[d].resize(max);
    }
    stream_slot.assign(max, -1);
    ready_ids.assign(max, 0);

    // One thread submits and reaps. Best: the kernel keeps the work that
    // completes requests (a receive's bytes, a send's count) until our next
    // entry that waits, and runs it there in one go, rather than stopping
    // the loop for each (6.1 on). Else that work at least waits for our
    // next entry (6.0), else a plain ring.
    io_uring_params params;
    std::memset(&params, 0, sizeof(params));
    params.flags = IORING_SETUP_CQSIZE | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    params.cq_entries = completion_entries;
    int result = io_uring_queue_init_params(submission_entries, &uring, &params);
    deferred = result >= 0;
    if (result == -EINVAL) {
        std::memset(&params, 0, sizeof(params));
        params.flags = IORING_SETUP_CQSIZE | IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
        params.cq_entries = completion_entries;
        result = io_uring_queue_init_params(submission_entries, &uring, &params);
    }
    if (result == -EINVAL) {
        std::memset(&params, 0, sizeof(params));
        params.flags = IORING_SETUP_CQSIZE;
        params.cq_entries = completion_entries;
        result = io_uring_queue_init_params(submission_entries, &uring, &params);
    }
    if (result < 0) {
        refusal = std::string("io_uring_setup: ") + std::strerror(-result);
        return;
    }
    ready = true;
    // Each round's entry then skips looking the ring's descriptor up.
    io_uring_register_ring_fd(&uring);
    moves_bytes = kernel_has_multishot_receive() && set_up_buffers();
    // Multishot accept came with 5.19, before multishot receive.
    accepts = kernel_has_multishot_receive();
    acceptors.resize(max);
}

// Submits what is queued without waiting. A ring that defers completion
// work runs it here too: a cancelled request lets go of its socket only
// then, and the owner's close that follows must end the connection now.
void Poll_Uring::Ring::submit_now()
{
    if (deferred)
        io_uring_submit_and_get_events(&uring);
    else
        io_uring_submit(&uring);
}

Poll_Uring::Ring::~Ring()
{
    if (!ready)
        return;
    // What departed streams wrote is still sent, for a short while at most.
    for (int round = 0; round < 20 && departing > 0; ++round) {
        prepare();
        io_uring_cqe* cqe = nullptr;
        __kernel_timespec limit = time_limit(0, 50000);
        io_uring_submit_and_wait_timeout(&uring, &cqe, 1, &limit, nullptr);
        reap();
    }
    for (const unsigned id : acceptor_ids) {
        acceptors[id]->listener->set_accept_route(nullptr);
        for (const int fd : acceptors[id]->accepted)
            ::close(fd);
    }
    for (auto& state : states) {
        if (state->stream)
            state->stream->set_route(nullptr);
        if (state->own_fd >= 0)
            ::close(state->own_fd);
    }
    io_uring_queue_exit(&uring);
    if (buffer_ring)
        ::munmap(buffer_ring, buffer_ring_bytes);
    if (buffer_memory)
        ::munmap(buffer_memory, buffer_bytes());
}

bool Poll_Uring::Ring::set_up_buffers()
{
    buffer_ring_bytes = buffer_count * sizeof(io_uring_buf);
    void* ring_memory = ::mmap(nullptr, buffer_ring_bytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    void* memory = ::mmap(nullptr, buffer_bytes(), PROT_READ | PROT_WRITE,
                          MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
    if (ring_memory == MAP_FAILED || memory == MAP_FAILED) {
        if (ring_memory != MAP_FAILED)
            ::munmap(ring_memory, buffer_ring_bytes);
        if (memory != MAP_FAILED)
            ::munmap(memory, buffer_bytes());
        return false;
    }
    io_uring_buf_reg registration;
    std::memset(&registration, 0, sizeof(registration));
    registration.ring_addr = reinterpret_cast<std::uint64_t>(ring_memory);
    registration.ring_entries = buffer_count;
    registration.bgid = buffer_group;
    if (io_uring_register_buf_ring(&uring, &registration, 0) != 0) {
        ::munmap(ring_memory, buffer_ring_bytes);
        ::munmap(memory, buffer_bytes());
        return false;
    }
    buffer_ring = static_cast<io_uring_buf_ring*>(ring_memory);
    buffer_memory = static_cast<char*>(memory);
    io_uring_buf_ring_init(buffer_ring);
    add_buffers(std::min(first_buffers, buffer_count));
    return true;
}

// Buffers buffers_made .. buffers_made + count - 1 join the ring.
void Poll_Uring::Ring::add_buffers(unsigned count)
{
    for (unsigned i = 0; i < count; ++i) {
        const unsigned b = buffers_made + i;
        io_uring_buf_ring_add(buffer_ring, buffer_at(b), buffer_size, static_cast<unsigned short>(b),
                              io_uring_buf_ring_mask(buffer_count), static_cast<int>(i));
    }
    io_uring_buf_ring_advance(buffer_ring, static_cast<int>(count));
    buffers_made += count;
}

void Poll_Uring::Ring::give_back(unsigned buffer)
{
    --buffers_out;
    io_uring_buf_ring_add(buffer_ring, buffer_at(buffer), buffer_size, static_cast<unsigned short>(buffer),
                          io_uring_buf_ring_mask(buffer_count), 0);
    io_uring_buf_ring_advance(buffer_ring, 1);
}

// A free submission entry; a full queue is submitted first (the only case
// in which a round enters the kernel more than once).
io_uring_sqe* Poll_Uring::Ring::next_entry()
{
    io_uring_sqe* entry = io_uring_get_sqe(&uring);
    if (!entry) {
        io_uring_submit(&uring);
        entry = io_uring_get_sqe(&uring);
    }
    return entry;
}

bool Poll_Uring::Ring::in_any(unsigned id) const
{
    return id < max && (watches[0][id].registered || watches[1][id].registered || watches[2][id].registered);
}

bool Poll_Uring::Ring::insert(Direction direction, Event* event)
{
    if (!sets[direction]->insert(event))
        return false;
    const unsigned id = event->get_event_id();
    const unsigned handle = event->get_handle();
    Watch& watch = watches[direction][id];
    watch = Watch();
    watch.registered = true;
    watch.handle = handle;
    if (handle == Socket::invalid_handle)
        return true; // skipped until it has a handle, as select() does
    if (!ready) {
        sets[direction]->remove(event);
        watch = Watch();
        if (!told_refusal) {
            told_refusal = true;
            log_error("Poll_Uring: descriptor %u cannot be watched: %s", handle, refusal.c_str());
        }
        return false;
    }
    ++watched;
    Socket_Listen* listener = accepts && direction == direction_read ? dynamic_cast<Socket_Listen*>(event) : nullptr;
    if (listener) {
        if (acceptor_for(id, listener, handle)) {
            to_accept.push_back(id);
            return true;
        }
    }
    Socket_Stream* stream = moves_bytes ? dynamic_cast<Socket_Stream*>(event) : nullptr;
    Stream_State* state = stream ? attach(id, stream, handle) : nullptr;
    if (state && direction == direction_read) {
        to_receive.push_back(state->slot);
        if (state->has_news())
            carried.push_back(state->slot);
    } else {
        to_watch.emplace_back(id, direction);
    }
    return true;
}

void Poll_Uring::Ring::remove(Direction direction, Event* event)
{
    if (!sets[direction]->contains(event))
        return;
    const unsigned id = event->get_event_id();
    Watch& watch = watches[direction][id];
    sets[direction]->remove(event);
    if (watch.handle != Socket::invalid_handle && ready)
        --watched;
    if (watch.armed)
        to_cancel_watch.push_back(tag(static_cast<Kind>(direction), id, watch.serial));
    watch = Watch();
    // Out of the read set, a listener keeps what was accepted for it (read
    // when it is back); accepting pauses until then.
    const bool stops_accepting = direction == direction_read && acceptors[id] && acceptors[id]->armed;
    if (stops_accepting) {
        to_cancel_receive.push_back(tag(kind_accept, id, acceptors[id]->serial));
        acceptors[id]->armed = false;
    }
    if (in_any(id)) {
        if (stops_accepting)
            submit_cancels(); // as below: the owner may close the listener next
        return;
    }
    // Out of every set, a stream keeps its route and what it has received
    // (a server holding a stream back reads it later); receiving pauses
    // until it is registered again. Closing or destroying it lets go.
    if (Stream_State* state = stream_of(id))
        if (state->receiving) {
            to_cancel_receive.push_back(tag(kind_receive, state->slot, state->receive_serial));
            state->receiving = false;
        }
    // A request in the kernel holds the socket open: the owner's close,
    // which usually comes next, must end the connection now, not at the
    // next round (which may never come).
    submit_cancels();
}

void Poll_Uring::Ring::submit_cancels()
{
    if (to_cancel_watch.empty() && to_cancel_receive.empty())
        return;
    prepare_cancels();
    submit_now();
}

Poll_Uring::Ring::Stream_State* Poll_Uring::Ring::attach(unsigned id, Socket_Stream* stream, unsigned handle)
{
    if (Stream_State* state = stream_of(id)) {
        if (state->stream == stream)
            return state;
        detach(id); // the id's earlier stream, kept out of the sets, is another object
    }
    unsigned slot;
    if (!free_states.empty()) {
        slot = free_states.back();
        free_states.pop_back();
    } else {
        if (states.size() >= 0xFFFFFF)
            return nullptr; // the tags' room: watch it as a plain event
        slot = static_cast<unsigned>(states.size());
        states.emplace_back(new Stream_State);
    }
    Stream_State& state = *states[slot];
    std::vector<char> queued, sending;
    queued.swap(state.queued); // keep the storage, not the bytes
    sending.swap(state.sending);
    queued.clear();
    sending.clear();
    state = Stream_State();
    state.queued.swap(queued);
    state.sending.swap(sending);
    state.ring = this;
    state.slot = slot;
    state.in_use = true;
    state.stream = stream;
    state.id = id;
    state.fd = static_cast<int>(handle);
    state.first_serial = next_serial;
    stream_slot[id] = static_cast<int>(slot);
    stream->set_route(&state);
    return &state;
}

// The stream is closing or going away (or its id has gone to another): it
// reads and writes on its socket again.
void Poll_Uring::Ring::detach(unsigned id)
{
    Stream_State& state = *states[stream_slot[id]];
    stream_slot[id] = -1;
    // A socket closed through the stream before it left has taken its
    // unsent bytes with it; its number may already be another socket's.
    const bool socket_open = state.stream && state.stream->get_handle() == static_cast<unsigned>(state.fd);
    if (state.stream)
        state.stream->set_route(nullptr);
    state.stream = nullptr;
    if (state.receiving) {
        to_cancel_receive.push_back(tag(kind_receive, state.slot, state.receive_serial));
        state.receiving = false;
    }
    for (const Piece& piece : state.staged)
        give_back(piece.buffer);
    state.staged.clear();
    state.staged_bytes = 0;
    if (state.unsent() > 0 && state.send_failure == 0 && socket_open) {
        // The owner closes the socket next; the bytes go through a duplicate.
        state.own_fd = ::fcntl(state.fd, F_DUPFD_CLOEXEC, 0);
        if (state.own_fd >= 0) {
            state.fd = state.own_fd;
            ++departing;
            if (!state.send_in_flight && !state.send_listed) {
                state.send_listed = true;
                to_send.push_back(state.slot);
            }
            return;
        }
    }
    if (state.send_in_flight) {
        ++departing; // its buffer must outlive the send
        state.queued.clear();
        return;
    }
    release(state);
}

void Poll_Uring::Ring::release(Stream_State& state)
{
    if (state.own_fd >= 0)
        ::close(state.own_fd);
    state.own_fd = -1;
    state.fd = -1;
    state.in_use = false;
    state.queued.clear();
    state.sending.clear();
    state.sent = 0;
    free_states.push_back(state.slot);
}

Poll_Uring::Ring::Accept_State* Poll_Uring::Ring::acceptor_for(unsigned id, Socket_Listen* listener, unsigned handle)
{
    Accept_State* state = acceptors[id].get();
    if (state && (state->listener != listener || state->fd != static_cast<int>(handle))) {
        drop_acceptor(id); // the id's earlier listener, or the listener on another socket
        state = nullptr;
    }
    if (state)
        return state;
    if (listener->get_accept_route())
        return nullptr; // another poll accepts for it: watched for readiness here
    acceptors[id].reset(new Accept_State);
    state = acceptors[id].get();
    state->ring = this;
    state->listener = listener;
    state->id = id;
    state->fd = static_cast<int>(handle);
    // Accepted sockets take over the listener's blocking mode, as accept() gives them.
    const int mode = ::fcntl(state->fd, F_GETFL);
    state->flags = SOCK_CLOEXEC | (mode >= 0 && (mode & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    state->first_serial = next_serial;
    acceptor_ids.push_back(id);
    listener->set_accept_route(state);
    return state;
}

// The listener is closing or going away (or its id has gone to another):
// what was accepted for it and not taken is closed, and the kernel stops
// accepting at once, since its request holds the listening socket open.
void Poll_Uring::Ring::drop_acceptor(unsigned id)
{
    Accept_State* state = acceptors[id].get();
    if (!state)
        return;
    state->listener->set_accept_route(nullptr);
    for (const int fd : state->accepted)
        ::close(fd);
    if (state->armed)
        to_cancel_receive.push_back(tag(kind_accept, id, state->serial));
    acceptor_ids.erase(std::find(acceptor_ids.begin(), acceptor_ids.end(), id));
    acceptors[id].reset();
    submit_cancels();
}

Socket Poll_Uring::Ring::take_accepted(Accept_State& state, Socket_Address* peer)
{
    if (state.accepted.empty()) {
        if (state.failure) {
            // Said once: the listener sheds with accept() calls of its own,
            // and the kernel accepts again from the next round.
            errno = state.failure;
            state.failure = 0;
            to_accept.push_back(state.id);
        } else {
            errno = EAGAIN;
        }
        return Socket();
    }
    const int fd = state.accepted.front();
    state.accepted.pop_front();
    if (state.paused && state.accepted.size() <= accept_ahead / 2) {
        state.paused = false; // far enough behind again: accepting goes on
        to_accept.push_back(state.id);
    }
    if (peer) {
        sockaddr_in from;
        std::memset(&from, 0, sizeof(from));
        socklen_t length = sizeof(from);
        if (::getpeername(fd, reinterpret_cast<sockaddr*>(&from), &length) == 0)
            *peer = Socket_Address(from);
    }
    return Socket(static_cast<unsigned>(fd));
}

void Poll_Uring::Ring::complete_accept(unsigned id, std::uint32_t serial, int result, unsigned flags)
{
    Accept_State* state = id < max ? acceptors[id].get() : nullptr;
    if (!state || serial < state->first_serial) {
        if (result >= 0)
            ::close(result); // for a listener gone since
        return;
    }
    const bool current = serial == state->serial;
    const bool ended = current && !(flags & IORING_CQE_F_MORE);
    if (ended)
        state->armed = false;
    if (result >= 0) {
        // Also one accepted just before its request was given up: kept.
        state->accepted.push_back(result);
        if (current && state->armed && state->accepted.size() >= accept_ahead) {
            to_cancel_receive.push_back(tag(kind_accept, id, state->serial));
            state->armed = false;
            state->paused = true; // until half are taken
            return;
        }
    } else if (result != -ECANCELED && current) {
        state->failure = -result; // re-armed once the listener has heard it
        return;
    }
    // The kernel ended the multishot request on its own: asked again.
    if (ended && !state->paused && result != -ECANCELED)
        to_accept.push_back(id);
}

int Poll_Uring::Ring::receive(Stream_State& state, char* buffer, unsigned size)
{
    if (state.staged_bytes == 0) {
        if (state.failure) {
            errno = state.failure;
            return -1;
        }
        if (state.closed)
            return 0;
        if (!state.receiving) {
            // Never asked to read (or paused): the socket still holds it all.
            const ssize_t count = ::recv(state.fd, buffer, size, 0);
            if (count >= 0)
                return static_cast<int>(count);
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Socket_Stream::would_block : -1;
        }
        return Socket_Stream::would_block;
    }
    unsigned copied = 0;
    while (copied < size && !state.staged.empty()) {
        Piece& piece = state.staged.front();
        const unsigned n = std::min(size - copied, piece.length);
        std::memcpy(buffer + copied, buffer_at(piece.buffer) + piece.offset, n);
        copied += n;
        piece.offset += n;
        piece.length -= n;
        if (piece.length == 0) {
            give_back(piece.buffer);
            state.staged.pop_front();
        }
    }
    state.staged_bytes -= copied;
    // Paused for holding too much: receiving again once half is read.
    if (!state.receiving && state.stream && !state.closed && !state.failure && state.staged_bytes <= stage_limit / 2
        && watches[direction_read][state.id].registered)
        to_receive.push_back(state.slot);
    return static_cast<int>(copied);
}

int Poll_Uring::Ring::send(Stream_State& state, const char* data, unsigned size)
{
    if (state.send_failure) {
        errno = state.send_failure;
        return -1;
    }
    const std::size_t held = state.unsent();
    const std::size_t room = held < send_limit ? send_limit - held : 0;
    if (room == 0)
        return Socket_Stream::would_block;
    const std::size_t n = std::min<std::size_t>(size, room);
    state.queued.insert(state.queued.end(), data, data + n);
    if (!state.send_in_flight && !state.send_listed) {
        state.send_listed = true;
        to_send.push_back(state.slot);
    }
    return static_cast<int>(n);
}

unsigned Poll_Uring::Ring::pending(Stream_State& state)
{
    if (state.staged_bytes > 0 || state.receiving)
        return static_cast<unsigned>(state.staged_bytes);
    int count = 0;
    return ::ioctl(state.fd, FIONREAD, &count) == 0 && count > 0 ? static_cast<unsigned>(count) : 0u;
}

void Poll_Uring::Ring::prepare_cancels()
{
    for (const std::uint64_t cancelled : to_cancel_watch)
        if (io_uring_sqe* entry = next_entry()) {
            io_uring_prep_poll_remove(entry, cancelled);
            io_uring_sqe_set_data64(entry, tag(kind_cancel, 0, 0));
        }
    to_cancel_watch.clear();
    for (const std::uint64_t cancelled : to_cancel_receive)
        if (io_uring_sqe* entry = next_entry()) {
            io_uring_prep_cancel64(entry, cancelled, 0);
            io_uring_sqe_set_data64(entry, tag(kind_cancel, 0, 0));
        }
    to_cancel_receive.clear();
}

// Turns what was queued since the last round into submission entries.
void Poll_Uring::Ring::prepare()
{
    prepare_cancels();
    for (const auto& wanted : to_watch) {
        const unsigned id = wanted.first;
        const int direction = wanted.second;
        Watch& watch = watches[direction][id];
        if (!watch.registered || watch.armed || watch.held || watch.handle == Socket::invalid_handle)
            continue;
        const int position = sets[direction]->position(id);
        const Event* event = position >= 0 ? sets[direction]->at(static_cast<std::size_t>(position)) : nullptr;
        if (!event || event->get_handle() != watch.handle)
            continue; // closed under the poll: skipped until removed
        io_uring_sqe* entry = next_entry();
        if (!entry)
            break;
        io_uring_prep_poll_add(entry, static_cast<int>(watch.handle), mask_of(direction));
        watch.serial = next_serial++;
        watch.armed = true;
        io_uring_sqe_set_data64(entry, tag(static_cast<Kind>(direction), id, watch.serial));
    }
    to_watch.clear();

    for (const unsigned id : to_accept) {
        Accept_State* state = acceptors[id].get();
        if (!state || state->armed || state->paused || state->failure || !watches[direction_read][id].registered ||
            state->listener->get_handle() != static_cast<unsigned>(state->fd))
            continue; // out of the read set or closed under the poll: waits
        io_uring_sqe* entry = next_entry();
        if (!entry)
            break;
        io_uring_prep_multishot_accept(entry, state->fd, nullptr, nullptr, state->flags);
        state->serial = next_serial++;
        state->armed = true;
        io_uring_sqe_set_data64(entry, tag(kind_accept, id, state->serial));
    }
    to_accept.clear();

    // Receives ran out: twice the buffers, as far as the ring has room.
    if (buffers_ran_out && buffers_made < buffer_count)
        add_buffers(std::min(buffers_made, buffer_count - buffers_made));
    buffers_ran_out = false;
    // Each receive asked again may take a buffer at once.
    for (unsigned spare = buffers_made - buffers_out; spare > 0 && !starved.empty(); --spare) {
        to_receive.push_back(starved.front());
        starved.pop_front();
    }
    for (const unsigned slot : to_receive) {
        Stream_State& state = *states[slot];
        if (!state.in_use || !state.stream || state.receiving || state.closed || state.failure
            || state.staged_bytes > stage_limit / 2 || state.stream->get_handle() != static_cast<unsigned>(state.fd)
            || !watches[direction_read][state.id].registered)
            continue; // out of the read set, receiving waits until it is back
        io_uring_sqe* entry = next_entry();
        if (!entry)
            break;
        io_uring_prep_recv_multishot(entry, state.fd, nullptr, 0, 0);
        entry->flags |= IOSQE_BUFFER_SELECT;
        entry->buf_group = buffer_group;
        state.receive_serial = next_serial++;
        state.receiving = true;
        io_uring_sqe_set_data64(entry, tag(kind_receive, slot, state.receive_serial));
    }
    to_receive.clear();

    for (const unsigned slot : to_send) {
        Stream_State& state = *states[slot];
        state.send_listed = false;
        if (!state.in_use || state.send_in_flight || state.send_failure)
            continue;
        if (state.stream && state.stream->get_handle() != static_cast<unsigned>(state.fd)) {
            state.send_failure = EBADF; // closed under the poll
            continue;
        }
        if (state.sent == state.sending.size()) {
            state.sending.clear();
            state.sent = 0;
            state.sending.swap(state.queued);
        }
        if (state.sending.empty())
            continue;
        io_uring_sqe* entry = next_entry();
        if (!entry) {
            state.send_listed = true;
            continue;
        }
        io_uring_prep_send(entry, state.fd, state.sending.data() + state.sent, state.sending.size() - state.sent,
                           MSG_NOSIGNAL);
        state.send_serial = next_serial++;
        state.send_in_flight = true;
        io_uring_sqe_set_data64(entry, tag(kind_send, slot, state.send_serial));
    }
    // Entries that did not fit stay listed for the next round.
    to_send.erase(std::remove_if(to_send.begin(), to_send.end(),
                                 [this](unsigned slot) { return !states[slot]->send_listed; }),
                  to_send.end());
}

void Poll_Uring::Ring::mark_ready(unsigned id, Direction direction, unsigned handle)
{
    if (!ready_ids[id])
        reported_ids.push_back(id);
    ready_ids[id] |= bit_of(direction);
    if (handle == Socket::invalid_handle)
        return;
    if (handle >= ready_handles.size())
        ready_handles.resize(static_cast<std::size_t>(handle) + 1, 0);
    if (!ready_handles[handle])
        reported_handles.push_back(handle);
    ready_handles[handle] |= bit_of(direction);
}

void Poll_Uring::Ring::complete_watch(Direction direction, unsigned id, std::uint32_t serial, int result)
{
    if (id >= max)
        return;
    Watch& watch = watches[direction][id];
    if (!watch.registered || !watch.armed || watch.serial != serial)
        return; // given up since
    watch.armed = false;
    if (result < 0)
        return; // cancelled, or a handle the kernel will not watch
    const unsigned what = static_cast<unsigned>(result);
    // As select() sees it: a hang-up or an error makes a socket readable
    // and writable (the call then reports what happened); out-of-band data
    // is the "error" direction.
    if (direction == direction_read && (what & (POLLIN | POLLHUP | POLLERR | POLLRDHUP))) {
        mark_ready(id, direction, watch.handle);
    } else if (direction == direction_write && (what & (POLLOUT | POLLHUP | POLLERR))) {
        Stream_State* state = stream_of(id);
        if (state && state->unsent() >= send_limit) {
            watch.held = true; // told once the queue has room
            return;
        }
        mark_ready(id, direction, watch.handle);
    } else if (direction == direction_error && (what & POLLPRI)) {
        mark_ready(id, direction, watch.handle);
    } else if (direction == direction_error) {
        // Hung up with no urgent byte: the other directions tell, and
        // asking again would wake every round for a socket nobody reads.
        return;
    }
    to_watch.emplace_back(id, direction); // level-triggered: asked again after this round
}

void Poll_Uring::Ring::complete_receive(Stream_State& state, std::uint32_t serial, int result, unsigned flags)
{
    const bool has_buffer = (flags & IORING_CQE_F_BUFFER) != 0;
    const unsigned buffer = flags >> IORING_CQE_BUFFER_SHIFT;
    if (has_buffer)
        ++buffers_out;
    if (!state.in_use || !state.stream || serial < state.first_serial) {
        if (has_buffer)
            give_back(buffer);
        return;
    }
    const bool current = serial == state.receive_serial;
    if (current && !(flags & IORING_CQE_F_MORE))
        state.receiving = false;
    if (result > 0 && has_buffer) {
        state.staged.push_back(Piece{buffer, 0, static_cast<unsigned>(result)});
        state.staged_bytes += static_cast<unsigned>(result);
        if (state.receiving && state.staged_bytes >= stage_limit) {
            to_cancel_receive.push_back(tag(kind_receive, state.slot, state.receive_serial));
            state.receiving = false;
        }
    } else {
        if (has_buffer)
            give_back(buffer);
        if (result == 0)
            state.closed = true;
        else if (result == -ENOBUFS) {
            // Every buffer is held: asked again as some come back.
            if (current && !state.receiving)
                starved.push_back(state.slot);
            buffers_ran_out = true;
            return;
        } else if (result == -ECANCELED)
            return;
        else if (result < 0)
            state.failure = -result;
    }
    if (current && !state.receiving && !state.closed && !state.failure && state.staged_bytes < stage_limit)
        to_receive.push_back(state.slot); // the kernel ended the multishot request
    if (watches[direction_read][state.id].registered)
        mark_ready(state.id, direction_read, static_cast<unsigned>(state.fd));
}

void Poll_Uring::Ring::complete_send(Stream_State& state, std::uint32_t serial, int result)
{
    if (!state.in_use || !state.send_in_flight || serial != state.send_serial)
        return;
    state.send_in_flight = false;
    if (result < 0) {
        state.send_failure = -result;
        state.queued.clear();
        state.sending.clear();
        state.sent = 0;
    } else {
        state.sent += static_cast<std::size_t>(result);
    }
    if (!state.stream) {
        if (state.unsent() == 0 || state.send_failure) {
            --departing;
            release(state);
            return;
        }
    }
    if (state.unsent() > 0 && !state.send_failure && !state.send_listed) {
        state.send_listed = true;
        to_send.push_back(state.slot);
    }
    if (state.stream) {
        Watch& watch = watches[direction_write][state.id];
        if (watch.registered && watch.held && (state.unsent() < send_limit || state.send_failure)) {
            watch.held = false;
            mark_ready(state.id, direction_write, watch.handle);
            to_watch.emplace_back(state.id, direction_write);
        }
    }
}

void Poll_Uring::Ring::complete(const io_uring_cqe& cqe)
{
    const std::uint64_t t = io_uring_cqe_get_data64(&cqe);
    const Kind kind = kind_of(t);
    const unsigned index = index_of(t);
    switch (kind) {
    case kind_watch_read:
    case kind_watch_write:
    case kind_watch_error:
        complete_watch(static_cast<Direction>(kind), index, serial_of(t), cqe.res);
        break;
    case kind_receive:
        if (index < states.size())
            complete_receive(*states[index], serial_of(t), cqe.res, cqe.flags);
        else if (cqe.flags & IORING_CQE_F_BUFFER)
            give_back(cqe.flags >> IORING_CQE_BUFFER_SHIFT);
        break;
    case kind_send:
        if (index < states.size())
            complete_send(*states[index], serial_of(t), cqe.res);
        break;
    case kind_accept: complete_accept(index, serial_of(t), cqe.res, cqe.flags); break;
    default:
        break; // a cancel's own answer
    }
}

void Poll_Uring::Ring::reap()
{
    unsigned head;
    unsigned seen = 0;
    io_uring_cqe* cqe;
    io_uring_for_each_cqe(&uring, head, cqe)
    {
        complete(*cqe);
        ++seen;
    }
    io_uring_cq_advance(&uring, seen);
}

void Poll_Uring::Ring::dispatch(Poll& poll, Direction direction)
{
    Event_Set& set = *sets[direction];
    set.compact();
    const std::size_t listed = set.count();
    // The ready registrations, in list order; the list only grows (at its
    // end) until the next compaction, so positions hold.
    positions.clear();
    for (const unsigned id : reported_ids)
        if (ready_ids[id] & bit_of(direction)) {
            const int position = set.position(id);
            if (position >= 0 && static_cast<std::size_t>(position) < listed)
                positions.push_back(position);
        }
    std::sort(positions.begin(), positions.end());
    auto call = [&](Event* event) {
        if (direction == direction_error)
            poll.event_error(event);
        else if (direction == direction_read)
            poll.event_read(event);
        else
            poll.event_write(event);
    };
    for (const int position : positions) {
        Event* event = set.at(static_cast<std::size_t>(position));
        if (event && event->get_event_id() != Event::invalid_id)
            call(event);
    }
    // Registered during this pass: called when their handle was reported.
    for (std::size_t position = listed; position < set.count(); ++position) {
        Event* event = set.at(position);
        if (event && event->get_event_id() != Event::invalid_id && handle_ready(event->get_handle(), direction))
            call(event);
    }
}

bool Poll_Uring::Ring::perform(Poll& poll, bool block, long seconds, long microseconds)
{
    sets[direction_error]->compact();
    sets[direction_read]->compact();
    sets[direction_write]->compact();
    if (!ready)
        return true;
    bool carrying = !carried.empty();
    for (const unsigned id : acceptor_ids)
        carrying = carrying || acceptor_has_news(*acceptors[id]);
    prepare();
    io_uring_cqe* cqe = nullptr;
    if (watched == 0 && !carrying) {
        // Nothing to wait for; what was queued (cancels, a departed
        // stream's last bytes) still goes.
        if (io_uring_sq_ready(&uring) > 0 || (deferred && departing > 0))
            submit_now();
        reap();
        reported_ids.clear();
        return true;
    }
    // One entry into the kernel: submit what was queued and wait.
    if (carrying) {
        __kernel_timespec none = time_limit(0, 0);
        io_uring_submit_and_wait_timeout(&uring, &cqe, 1, &none, nullptr);
    } else if (block) {
        io_uring_submit_and_wait(&uring, 1);
    } else {
        __kernel_timespec limit = time_limit(seconds, microseconds);
        io_uring_submit_and_wait_timeout(&uring, &cqe, 1, &limit, nullptr);
    }
    reap();
    for (const unsigned slot : carried) {
        const Stream_State& state = *states[slot];
        if (state.in_use && state.stream && state.has_news() && watches[direction_read][state.id].registered)
            mark_ready(state.id, direction_read, static_cast<unsigned>(state.fd));
    }
    carried.clear();
    // Listeners with connections taken for them (left over, or new).
    for (const unsigned id : acceptor_ids)
        if (acceptor_has_news(*acceptors[id]))
            mark_ready(id, direction_read, static_cast<unsigned>(acceptors[id]->fd));

    unsigned char any = 0;
    for (const unsigned id : reported_ids)
        any |= ready_ids[id];
    for (const Direction d : {direction_error, direction_read, direction_write})
        if (any & bit_of(d))
            dispatch(poll, d);

    for (const unsigned id : reported_ids) {
        if (ready_ids[id] & bit_of(direction_read)) {
            const Stream_State* state = stream_of(id);
            if (state && state->has_news() && watches[direction_read][id].registered)
                carried.push_back(state->slot);
        }
        ready_ids[id] = 0;
    }
    reported_ids.clear();
    for (const unsigned handle : reported_handles)
        ready_handles[handle] = 0;
    reported_handles.clear();
    return true;
}

Poll_Uring::Poll_Uring(int max) : ring_(new Ring(max)) {}

Poll_Uring::~Poll_Uring()
{
    for (auto& set : ring_->sets)
        set->compact();
}

unsigned Poll_Uring::open_max() const { return ring_->max; }
bool Poll_Uring::is_ready() const { return ring_->ready; }
const std::string& Poll_Uring::refusal() const { return ring_->refusal; }
bool Poll_Uring::moves_stream_bytes() const { return ring_->moves_bytes; }

bool Poll_Uring::perform(bool block, long seconds, long microseconds)
{
    return ring_->perform(*this, block, seconds, microseconds);
}

bool Poll_Uring::open(Event* event)
{
    return event && event->get_event_id() < ring_->max && !in_read(event) && !in_write(event) && !in_error(event);
}
bool Poll_Uring::close(Event* event) { return open(event); }

bool Poll_Uring::in_read(Event* event) { return ring_->sets[direction_read]->contains(event); }
bool Poll_Uring::in_write(Event* event) { return ring_->sets[direction_write]->contains(event); }
bool Poll_Uring::in_error(Event* event) { return ring_->sets[direction_error]->contains(event); }

bool Poll_Uring::insert_read(Event* event) { return ring_->insert(direction_read, event); }
bool Poll_Uring::insert_write(Event* event) { return ring_->insert(direction_write, event); }
bool Poll_Uring::insert_error(Event* event) { return ring_->insert(direction_error, event); }

void Poll_Uring::remove_read(Event* event) { ring_->remove(direction_read, event); }
void Poll_Uring::remove_write(Event* event) { ring_->remove(direction_write, event); }
void Poll_Uring::remove_error(Event* event) { ring_->remove(direction_error, event); }

bool Poll_Uring::event_read(Event* event) { return event && event->event_read(); }
bool Poll_Uring::event_write(Event* event) { return event && event->event_write(); }
bool Poll_Uring::event_error(Event* event) { return event && event->event_error(); }

} // namespace kivn

#endif // __linux__
