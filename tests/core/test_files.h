// Scratch files for the core tests: one private folder per test program (the
// shared test support's), removed at exit.
#pragma once

#include <string>

#include "scratch_dir.h"

namespace core_test {

inline const std::string& scratch_dir()
{
    static const test_support::Scratch_Dir dir("kive-core");
    return dir.path();
}

inline std::string scratch_file(const std::string& name) { return scratch_dir() + "/" + name; }

inline std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = scratch_file(name);
    test_support::write_file(path, text);
    return path;
}

inline std::string read_file(const std::string& path) { return test_support::read_file(path); }

// How many entries of the path's folder start with the path's last part.
inline int files_starting(const std::string& path_prefix)
{
    const std::filesystem::path prefix(path_prefix);
    const std::string start = prefix.filename().string();
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(prefix.parent_path()))
        if (entry.path().filename().string().rfind(start, 0) == 0)
            ++count;
    return count;
}

} // namespace core_test
