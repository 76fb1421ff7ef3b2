// Table_Bytes: the byte order of a table's saved state and of its replay
// records. Unsigned numbers go as LEB128 varints (most are small: deltas of
// milliseconds, chairs, holes), signed ones zig-zagged first, text with its
// length in front. A reader never reads past its end: a short or damaged
// buffer makes it fail, and it says where.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hall {

class Byte_Writer
{
public:
    explicit Byte_Writer(std::string& out) : out_(out) {}
    void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
    void var(std::uint64_t v)
    {
        while (v >= 0x80) {
            u8(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        u8(static_cast<std::uint8_t>(v));
    }
    void svar(std::int64_t v) { var((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }
    void text(const std::string& s)
    {
        var(s.size());
        out_.append(s);
    }

private:
    std::string& out_;
};

class Byte_Reader
{
public:
    Byte_Reader(const char* data, std::size_t size) : p_(data), size_(size) {}
    bool ok() const { return ok_; }
    bool at_end() const { return pos_ >= size_; }
    std::size_t offset() const { return pos_; }
    std::uint8_t u8()
    {
        if (pos_ >= size_) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::uint8_t>(p_[pos_++]);
    }
    std::uint64_t var()
    {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = u8();
            if (!ok_)
                return 0;
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80))
                return v;
        }
        ok_ = false; // more than ten bytes: not a number of ours
        return 0;
    }
    std::int64_t svar()
    {
        const std::uint64_t v = var();
        return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
    }
    // Text of at most limit bytes.
    std::string text(std::size_t limit)
    {
        const std::uint64_t n = var();
        if (!ok_ || n > limit || n > size_ - pos_) {
            ok_ = false;
            return std::string();
        }
        std::string s(p_ + pos_, static_cast<std::size_t>(n));
        pos_ += static_cast<std::size_t>(n);
        return s;
    }
    void fail() { ok_ = false; }

private:
    const char* p_;
    std::size_t size_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace hall
