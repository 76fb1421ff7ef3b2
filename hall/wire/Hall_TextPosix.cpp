#include "wire/Hall_Text.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

namespace hall {

namespace {

// One conversion; an input byte that cannot be converted is replaced and
// skipped, so the rest of the text still comes through.
std::string convert(const char* to, const char* from, const std::string& text, const char* replacement)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out;
    std::vector<char> chunk(256);
    char* in = const_cast<char*>(text.data());
    std::size_t in_left = text.size();
    while (in_left > 0) {
        char* dst = chunk.data();
        std::size_t dst_left = chunk.size();
        const std::size_t r = ::iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(chunk.data(), chunk.size() - dst_left);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: one bad byte, then go on.
            out += replacement;
            ++in;
            --in_left;
        }
    }
    ::iconv_close(cd);
    return out;
}

} // namespace

std::string utf8_to_gbk(const std::string& text)
{
    // A UTF-8 character that GBK lacks is skipped one byte at a time; skip
    // its continuation bytes too so it becomes a single '?'.
    std::string cleaned;
    cleaned.reserve(text.size());
    iconv_t cd = ::iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (i + len > text.size())
            len = text.size() - i;
        char* in = const_cast<char*>(text.data() + i);
        std::size_t in_left = len;
        char buf[8];
        char* dst = buf;
        std::size_t dst_left = sizeof buf;
        if (::iconv(cd, &in, &in_left, &dst, &dst_left) == static_cast<std::size_t>(-1) || in_left != 0) {
            cleaned += '?';
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            cleaned.append(buf, sizeof buf - dst_left);
        }
        i += len;
    }
    ::iconv_close(cd);
    return cleaned;
}

std::string gbk_to_utf8(const std::string& text)
{
    return convert("UTF-8", "GBK", text, "\xEF\xBF\xBD");
}

} // namespace hall
