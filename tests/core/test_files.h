// Scratch files for the core tests: one private directory per test program,
// removed at exit.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace core_test {

inline const std::string& scratch_dir()
{
    static const std::string dir = [] {
        std::string pattern = "/tmp/kive-core-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::system(("rm -rf '" + scratch_dir() + "'").c_str()); });
        return pattern;
    }();
    return dir;
}

inline std::string scratch_file(const std::string& name)
{
    return scratch_dir() + "/" + name;
}

inline std::string write_file(const std::string& name, const std::string& text)
{
    const std::string path = scratch_file(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace core_test
