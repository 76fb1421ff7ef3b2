// A scratch directory for files a test writes, removed with everything in
// it when the test ends.
#pragma once

#include <string>

namespace test_files {

class Scratch_Dir {
public:
    Scratch_Dir();
    ~Scratch_Dir();
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file under the directory and returns its full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string read_all(const std::string& path);
std::string fixture(const std::string& name);

} // namespace test_files
