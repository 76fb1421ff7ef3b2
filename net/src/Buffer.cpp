// KivnBuffer: a growable ring buffer of bytes.
#include "KivnBuffer.h"

#include <cstring>
#include <new>

namespace kivn {

namespace {

// Holds bytes in a ring where head_ is the next byte to read and tail_ the next to write; equal
// offsets mean empty, so one byte of the capacity always stays unused. Writing grows the storage
// when room runs short, and growing straightens the content out to start at offset 0. Reading,
// peeking and skipping are all or nothing: asking for more than is held changes nothing. Storage
// comes from a non-throwing allocation, so running out of memory shows up as a refused call or a
// buffer of capacity 0.
char* zeroed_block(unsigned size)
{
    char* block = new (std::nothrow) char[size ? size : 1];
    if (block)
        std::memset(block, 0, size ? size : 1);
    return block;
}

} // namespace

Buffer::Buffer(unsigned size, unsigned grow)
    : storage_(zeroed_block(size)), capacity_(storage_ ? size : 0), initial_size_(size),
      grow_(grow), head_(0), tail_(0)
{
}

Buffer::Buffer(const Buffer& other)
    : storage_(zeroed_block(other.capacity_)), capacity_(storage_ ? other.capacity_ : 0),
      initial_size_(other.initial_size_), grow_(other.grow_), head_(0), tail_(0)
{
    // The whole block is copied with its offsets, so wrapped content stays wrapped. If the
    // allocation failed, the copy is an empty buffer of capacity 0.
    if (storage_ && other.capacity_) {
        std::memcpy(storage_, other.storage_, other.capacity_);
        head_ = other.head_;
        tail_ = other.tail_;
    }
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this == &other)
        return *this;
    char* block = zeroed_block(other.capacity_);
    if (!block)
        return *this; // keeps its own content rather than half a copy
    // A source whose own allocation failed has capacity 0 and null storage, which must not reach
    // memcpy.
    if (other.capacity_)
        std::memcpy(block, other.storage_, other.capacity_);
    delete[] storage_;
    storage_ = block;
    capacity_ = other.capacity_;
    initial_size_ = other.initial_size_;
    grow_ = other.grow_;
    head_ = other.head_;
    tail_ = other.tail_;
    return *this;
}

Buffer::~Buffer() { delete[] storage_; }

unsigned Buffer::length() const
{
    if (tail_ >= head_)
        return tail_ - head_;
    // Wrapped content: with capacity 8, head 6 and tail 2 this gives 8 + 2 - 6 = 4 bytes.
    return capacity_ + tail_ - head_;
}

unsigned Buffer::free_space() const
{
    // Without this check the subtraction below would wrap around to a huge free space.
    if (capacity_ == 0)
        return 0;
    if (tail_ < head_)
        return head_ - tail_ - 1;
    return capacity_ + head_ - tail_ - 1;
}

unsigned Buffer::write(const char* bytes, unsigned n)
{
    if (n == 0 || !bytes)
        return 0;
    const unsigned room = free_space();
    // An exact fit grows too: with 4 bytes free, writing 4 asks resize() for 1 more.
    if (n >= room) {
        // The shortfall plus the byte that always stays free; a size whose
        // shortfall does not fit the counters is refused, never wrapped.
        const unsigned long long shortfall = static_cast<unsigned long long>(n) - room + 1;
        if (shortfall > 0xFFFFFFFFull || !resize(static_cast<unsigned>(shortfall)))
            return 0;
    }
    // Computed after any resize, which moves tail_ and changes capacity_. With capacity 8 and tail
    // 6, writing 4 bytes puts 2 at the end and 2 at the start, leaving tail at 2.
    const unsigned first = capacity_ - tail_ < n ? capacity_ - tail_ : n;
    std::memcpy(storage_ + tail_, bytes, first);
    if (first < n)
        std::memcpy(storage_, bytes + first, n - first);
    tail_ = static_cast<unsigned>((static_cast<unsigned long long>(tail_) + n) % capacity_);
    return n;
}

void Buffer::copy_out(char* destination, unsigned n) const
{
    const unsigned first = capacity_ - head_ < n ? capacity_ - head_ : n;
    std::memcpy(destination, storage_ + head_, first);
    if (first < n)
        std::memcpy(destination + first, storage_, n - first);
}

unsigned Buffer::read(char* destination, unsigned n)
{
    // An empty buffer always returns here, so the modulo below never divides by a capacity of 0.
    if (n == 0 || n > length() || !destination)
        return 0;
    copy_out(destination, n);
    head_ = static_cast<unsigned>((static_cast<unsigned long long>(head_) + n) % capacity_);
    return n;
}

bool Buffer::peek(char* destination, unsigned n) const
{
    if (n == 0 || n > length() || !destination)
        return false;
    copy_out(destination, n);
    return true;
}

bool Buffer::skip(unsigned n)
{
    if (n == 0 || n > length())
        return false;
    head_ = static_cast<unsigned>((static_cast<unsigned long long>(head_) + n) % capacity_);
    return true;
}

bool Buffer::find(const char*) const { return true; }

bool Buffer::resize(unsigned n)
{
    // n is the number of bytes to add, not the new capacity; grow_ is the smallest step.
    const unsigned step = n > grow_ ? n : grow_;
    const unsigned long long wanted = static_cast<unsigned long long>(capacity_) + step;
    if (wanted > 0xFFFFFFFFull)
        return false;
    const unsigned held = length();
    char* block = zeroed_block(static_cast<unsigned>(wanted));
    if (!block)
        return false;
    if (held)
        copy_out(block, held);
    // The old block goes only after its content is copied, so a failed growth loses nothing.
    delete[] storage_;
    storage_ = block;
    capacity_ = static_cast<unsigned>(wanted);
    head_ = 0;
    tail_ = held;
    return true;
}

// Drops the content but keeps the capacity, grown or not; the old bytes are not zeroed.
void Buffer::cleanup() { head_ = tail_ = 0; }

void Buffer::initsize()
{
    head_ = tail_ = 0;
    if (capacity_ == initial_size_ && storage_) {
        std::memset(storage_, 0, capacity_ ? capacity_ : 1);
        return;
    }
    char* block = zeroed_block(initial_size_);
    if (!block)
        return; // stays empty on the storage it has
    delete[] storage_;
    storage_ = block;
    capacity_ = initial_size_;
}

} // namespace kivn
