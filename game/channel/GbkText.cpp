#include "channel/GbkText.h"

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <iconv.h>
#endif

// Windows converts with its own code page 936 (GbkCodePageWin32.cpp).
#ifndef _WIN32
namespace {

const char Replacement[] = "\xEF\xBF\xBD"; // U+FFFD

// An iconv descriptor for one conversion; closed on scope exit.
class Converter
{
public:
    Converter() : cd_(iconv_open("UTF-8", "GBK")) {}
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

} // namespace

std::string gbk_to_utf8(const char* text, std::size_t max_bytes)
{
    if (!text)
        return std::string();
    std::size_t length = 0;
    while (length < max_bytes && text[length] != '\0')
        ++length;

    std::string out;
    Converter converter;
    if (!converter.ok()) {
        // Without the converter only ASCII survives; the rest is marked.
        for (std::size_t i = 0; i < length; ++i) {
            unsigned char byte = static_cast<unsigned char>(text[i]);
            if (byte < 0x80)
                out += static_cast<char>(byte);
            else
                out += Replacement;
        }
        return out;
    }

    char* in = const_cast<char*>(text);
    std::size_t in_left = length;
    char chunk[256];
    while (in_left > 0) {
        char* to = chunk;
        std::size_t to_left = sizeof chunk;
        std::size_t result = iconv(converter.get(), &in, &in_left, &to, &to_left);
        out.append(chunk, static_cast<std::size_t>(to - chunk));
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ: an invalid byte; EINVAL: a sequence cut off at the end.
        out += Replacement;
        ++in;
        --in_left;
        iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}
#endif

std::string utf8_truncate(const std::string& text, std::size_t max_bytes)
{
    if (text.size() <= max_bytes)
        return text;
    std::size_t cut = max_bytes;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
