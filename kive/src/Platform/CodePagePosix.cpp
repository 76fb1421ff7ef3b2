// GBK's one-character mappings on POSIX, through iconv. Each thread keeps its
// two converters open for its life; without iconv's GBK table every
// non-ASCII character is unmapped.
#include "Platform/CodePageNative.h"

#include <iconv.h>

#include "KiveText.h"

namespace kive {
namespace platform {

namespace {

class Converter {
public:
    Converter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok())
            ::iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input, or nothing.
    bool convert(const std::string& in, std::string& out)
    {
        if (!ok())
            return false;
        ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* from = const_cast<char*>(in.data());
        std::size_t from_left = in.size();
        char buffer[16];
        char* to = buffer;
        std::size_t to_left = sizeof buffer;
        if (::iconv(cd_, &from, &from_left, &to, &to_left) == static_cast<std::size_t>(-1) || from_left != 0)
            return false;
        out.append(buffer, sizeof buffer - to_left);
        return true;
    }

private:
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    iconv_t cd_;
};

} // namespace

bool gbk_pair_to_code_point(const char* pair, char32_t& code_point)
{
    thread_local Converter to_utf8("UTF-8", "GBK");
    std::string utf8;
    if (!to_utf8.convert(std::string(pair, 2), utf8))
        return false;
    std::size_t length = 0;
    code_point = kive_utility::utf8_decode(utf8, 0, length);
    return length == utf8.size() && code_point != kive_utility::Replacement_Character;
}

bool append_gbk(char32_t code_point, std::string& out)
{
    thread_local Converter to_gbk("GBK", "UTF-8");
    const std::string utf8 = kive_utility::utf8_encode(static_cast<unsigned>(code_point));
    return !utf8.empty() && to_gbk.convert(utf8, out);
}

} // namespace platform
} // namespace kive
