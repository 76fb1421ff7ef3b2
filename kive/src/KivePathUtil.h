// KivePathUtil: the two pieces of a path the resource layer needs, with the
// separators and drive prefix the data files may carry ('/' or '\\', "C:").
#pragma once

#include <string>

namespace kive_utility {

// The last extension of the file part, dot included ("" when none):
// "./a/b.c.sprite" gives ".sprite", "./a.d/b" gives "".
std::string path_extension(const std::string& path);

// The path up to and including its last separator, without a drive prefix
// ("" when there is no separator).
std::string path_directory(const std::string& path);

} // namespace kive_utility
