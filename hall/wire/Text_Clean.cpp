#include "wire/Text_Clean.h"

#include "wire/Hall_Text.h"

#include <cstdint>

namespace hall {

const char* const server_text_mark = "【系统】";

namespace {

// Characters that draw nothing or steer how the others are drawn.
bool invisible(std::uint32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C || c == 0x115F ||
           c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

bool space(std::uint32_t c) { return c == 0x20 || c == 0xA0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200A); }

// The next code point of valid UTF-8 at text[i] (advancing i); false for an
// invalid sequence (i then skips one byte).
bool next_code_point(const std::string& text, std::size_t& i, std::uint32_t& c, std::size_t& length)
{
    const unsigned char b = static_cast<unsigned char>(text[i]);
    length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return false;
    }
    c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char n = static_cast<unsigned char>(text[i + k]);
        if ((n >> 6) != 2) {
            ++i;
            return false;
        }
        c = (c << 6) | (n & 0x3F);
    }
    const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
    if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

} // namespace

std::string clean_text_utf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        std::uint32_t c = 0;
        std::size_t length = 0;
        if (!next_code_point(text, i, c, length) || invisible(c))
            continue;
        if (space(c)) {
            pending_space = !out.empty();
            continue;
        }
        if (pending_space)
            out += ' ';
        pending_space = false;
        out.append(text, at, length);
    }
    return out;
}

std::string clean_name_gbk(const std::string& name_gbk, std::size_t max_bytes)
{
    std::string name = clean_text_utf8(gbk_to_utf8(name_gbk));
    // The server's own texts open with a bracketed mark and quote names in
    // corner brackets: in a name those become plain brackets.
    const struct
    {
        const char* from;
        const char* to;
    } plain[] = {{"【", "["}, {"】", "]"}, {"「", "\""}, {"」", "\""}, {"〖", "["}, {"〗", "]"}};
    for (const auto& p : plain) {
        const std::string from = p.from;
        for (std::size_t at = name.find(from); at != std::string::npos; at = name.find(from, at))
            name.replace(at, from.size(), p.to);
    }
    std::string gbk = utf8_to_gbk(name);
    if (gbk.size() > max_bytes) {
        // Cut on a character boundary: a GBK lead byte is 0x81..0xFE.
        std::size_t cut = 0;
        while (cut < gbk.size()) {
            const std::size_t step = static_cast<unsigned char>(gbk[cut]) >= 0x81 ? 2 : 1;
            if (cut + step > max_bytes)
                break;
            cut += step;
        }
        gbk.resize(cut);
    }
    return gbk;
}

} // namespace hall
