// KivnBuffer: a growable ring buffer of bytes. Data is appended at the tail
// and removed at the head; one byte always stays free so that head == tail
// means empty, which caps the content at capacity - 1 bytes. Copies are
// deep: each buffer owns its own storage.
#pragma once

namespace kivn {

/// A growable ring buffer of bytes: append at the tail, take from the head, grow up to a limit.
class Buffer {
public:
    Buffer(unsigned size, unsigned grow);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer& other);
    virtual ~Buffer();

    unsigned length() const;
    unsigned size() const { return length(); }
    bool is_empty() const { return head_ == tail_; }
    unsigned capacity() const { return capacity_; }
    unsigned get_buffLen() const { return capacity_; }
    char* get_buffer() { return storage_; }
    const char* get_buffer() const { return storage_; }
    unsigned get_head() const { return head_; }
    unsigned get_tail() const { return tail_; }

    // Appends n bytes, growing first when they would not fit; n, or 0 when
    // nothing was written (growing failed, n is 0 or there are no bytes).
    unsigned write(const char* bytes, unsigned n);
    // Removes n bytes into the destination; n, or 0 (nothing removed) when n
    // is 0 or more than the content.
    unsigned read(char* destination, unsigned n);
    bool peek(char* destination, unsigned n) const;
    bool skip(unsigned n);
    bool find(const char* bytes) const;

    // Grows the capacity by the larger of n and the growth step, moving the
    // content to the start of the new block. False (unchanged) when the
    // block cannot be had.
    bool resize(unsigned n);
    void cleanup();  // empties, keeps the storage
    void initsize(); // empties and goes back to a fresh block of the initial size

protected:
    unsigned free_space() const;
    void set_head(unsigned head) { head_ = head; }
    void set_tail(unsigned tail) { tail_ = tail; }

private:
    void copy_out(char* destination, unsigned n) const;

    char* storage_;
    unsigned capacity_;
    unsigned initial_size_;
    unsigned grow_;
    unsigned head_;
    unsigned tail_;
};

} // namespace kivn
