// Hall_Wire: the framing between a hall and the game server.
#include "wire/Hall_Wire.h"

#include "wire/Hall_Text.h"

#include <cstdio>
#include <cstring>

namespace hall {

// Packs messages into length-prefixed frames, cuts them back out of a byte stream, and converts
// refusal records and fixed GBK fields. Frame_Reader parses the layout append_frame writes: feed()
// gathers bytes in pending_, and next() moves start_ past one frame per call until too few bytes
// are left. A length out of range sets broken_, which nothing here clears, so later bytes are
// ignored.
bool append_frame(std::vector<std::uint8_t>& out, WORD main, WORD sub, const void* data,
                  std::size_t size)
{
    if (size > Frame_Max_Payload || (size > 0 && !data))
        return false;
    // The length counts the two ids but not itself: a payload of 10 bytes gives body 14 and adds
    // 16 bytes to out.
    const std::size_t body = Frame_Min_Body + size;
    const std::size_t at = out.size();
    out.resize(at + Frame_Length_Size + body);
    // Taken after the resize, which may move the storage; for the same reason data must not point
    // into out.
    std::uint8_t* p = out.data() + at;
    p[0] = static_cast<std::uint8_t>(body);
    p[1] = static_cast<std::uint8_t>(body >> 8);
    p[2] = static_cast<std::uint8_t>(main);
    p[3] = static_cast<std::uint8_t>(main >> 8);
    p[4] = static_cast<std::uint8_t>(sub);
    p[5] = static_cast<std::uint8_t>(sub >> 8);
    if (size > 0)
        std::memcpy(p + 6, data, size);
    return true;
}

void Frame_Reader::feed(const void* bytes, std::size_t size)
{
    if (broken_ || size == 0)
        return;
    // Drop what earlier frames used before growing, so a long-lived stream
    // keeps a small buffer.
    if (start_ > 0 && (start_ == pending_.size() || start_ > 4096)) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    const std::uint8_t* b = static_cast<const std::uint8_t*>(bytes);
    pending_.insert(pending_.end(), b, b + size);
}

// One feed() may bring several frames, so call this until it stops returning Result::frame. Any
// other result leaves frame untouched.
Frame_Reader::Result Frame_Reader::next(Frame& frame)
{
    if (broken_)
        return Result::broken;
    const std::size_t have = pending_.size() - start_;
    if (have < Frame_Length_Size)
        return Result::need_more;
    const std::uint8_t* p = pending_.data() + start_;
    const std::size_t body = static_cast<std::size_t>(p[0]) | static_cast<std::size_t>(p[1]) << 8;
    // Checked before waiting for the body, so a bad length is caught as soon as its two bytes are
    // in.
    if (body < Frame_Min_Body || body > Frame_Max_Body) {
        broken_ = true;
        pending_.clear();
        start_ = 0;
        return Result::broken;
    }
    if (have < Frame_Length_Size + body)
        return Result::need_more;
    frame.main = static_cast<WORD>(p[2] | p[3] << 8);
    frame.sub = static_cast<WORD>(p[4] | p[5] << 8);
    frame.size = static_cast<WORD>(body - Frame_Min_Body);
    // Points into pending_ without a copy, which is why a later feed() can invalidate it.
    frame.data = frame.size > 0 ? p + 6 : nullptr;
    start_ += Frame_Length_Size + body;
    return Result::frame;
}

void copy_gbk_field(char* field, std::size_t field_size, const char* text)
{
    if (field_size == 0)
        return;
    // Zeroing the whole field supplies the NUL and keeps old memory out of the record; a null text
    // leaves it empty.
    std::memset(field, 0, field_size);
    if (!text)
        return;
    std::size_t i = 0;
    while (text[i] && i + 1 < field_size) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // In a field of 4 with two ASCII bytes written, a pair at i = 2 would take the NUL's
        // place, so the copy stops there.
        if (c >= 0x81) {
            // A double-byte character goes in whole or not at all.
            if (!text[i + 1] || i + 2 >= field_size)
                break;
            field[i] = text[i];
            field[i + 1] = text[i + 1];
            i += 2;
        } else {
            field[i] = text[i];
            ++i;
        }
    }
}

Tbl_Refuse make_refuse(int reason, std::uint32_t retry_ms, const char* text_utf8)
{
    Tbl_Refuse rec{};
    rec.nReason = reason;
    rec.dwRetryMs = retry_ms;
    copy_gbk_field(rec.szText, sizeof rec.szText, utf8_to_gbk(text_utf8 ? text_utf8 : "").c_str());
    return rec;
}

bool read_refuse(const void* data, std::size_t size, Tbl_Refuse& out)
{
    // Cleared first, so the short record leaves the delay 0 and the text empty.
    out = Tbl_Refuse{};
    if (!data || (size != sizeof(Tbl_Refuse) && size != sizeof out.nReason))
        return false;
    std::memcpy(&out, data, size);
    // The sender may have filled all 64 bytes, and describe_refuse reads the text up to a NUL.
    out.szText[sizeof out.szText - 1] = 0;
    return true;
}

std::string describe_refuse(const Tbl_Refuse& refuse)
{
    char head[64];
    std::snprintf(head, sizeof head, "reason %d", refuse.nReason);
    std::string text = head;
    if (refuse.szText[0])
        text += ": " + gbk_to_utf8(refuse.szText);
    // A delay of 0 adds no hint; 1500 gives "(retry in 1.5 s)".
    if (refuse.dwRetryMs > 0) {
        char retry[48];
        std::snprintf(retry, sizeof retry, " (retry in %.1f s)", refuse.dwRetryMs / 1000.0);
        text += retry;
    }
    return text;
}

} // namespace hall
