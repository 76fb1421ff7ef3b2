// KivePathUtil: the two pieces of a path the resource layer needs, with the
// separators and drive prefix the data files may carry ('/' or '\\', "C:").
#include "KivePathUtil.h"

namespace kive_utility {

namespace {

std::string::size_type last_separator(const std::string& path)
{
    return path.find_last_of("/\\");
}

bool has_drive(const std::string& path)
{
    if (path.size() < 2 || path[1] != ':')
        return false;
    const char c = path[0];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string path_extension(const std::string& path)
{
    const std::string::size_type sep = last_separator(path);
    std::string::size_type start = sep == std::string::npos ? 0 : sep + 1;
    if (start == 0 && has_drive(path))
        start = 2;
    const std::string::size_type dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        return std::string();
    return path.substr(dot);
}

std::string path_directory(const std::string& path)
{
    const std::string::size_type sep = last_separator(path);
    if (sep == std::string::npos)
        return std::string();
    const std::string::size_type start = has_drive(path) ? 2 : 0;
    if (sep < start)
        return std::string();
    return path.substr(start, sep + 1 - start);
}

} // namespace kive_utility
