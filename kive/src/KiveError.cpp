// KiveError: the exception family through which the engine reports faults.
#include "KiveError.h"

namespace kive {

base_error::base_error(const std::string& message, int line, const char* file)
    : message_(message), line_(line), file_(file)
{
}

base_error::~base_error() = default;

const char* base_error::what() const noexcept { return message_.c_str(); }
int base_error::line() const { return line_; }
const char* base_error::file() const { return file_ ? file_ : ""; }

} // namespace kive
