// Scratch files for the core tests: one private directory per test program,
// removed at exit.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace core_test {

// Removed with everything in it when the test program ends.
class Scratch_Dir {
public:
    Scratch_Dir()
    {
        char pattern[] = "/tmp/kive-core-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        path_ = pattern;
    }
    ~Scratch_Dir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline const std::string& scratch_dir()
{
    static const Scratch_Dir dir;
    return dir.path();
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
