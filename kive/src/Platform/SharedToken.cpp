// The rule for shared-block names, the same on every desktop: a token never
// carries a path or a namespace prefix of its own.
#include "Platform/KiveSharedMemory.h"

#include <cstring>

namespace kive {
namespace platform {

namespace {

constexpr std::size_t Max_Token_Length = 64;

bool token_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

} // namespace

bool valid_shared_token(const char* token)
{
    if (!token)
        return false;
    std::size_t length = 0;
    for (; token[length] != '\0'; ++length) {
        if (length >= Max_Token_Length || !token_char(token[length]))
            return false;
    }
    // "." and ".." would name the shared-memory directory itself.
    if (std::strcmp(token, ".") == 0 || std::strcmp(token, "..") == 0)
        return false;
    return length > 0;
}

} // namespace platform
} // namespace kive
