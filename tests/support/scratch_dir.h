// Scratch_Dir: the tests' one scratch folder, made fresh under the system's
// temporary folder and removed with everything in it when the object goes,
// with the small file helpers every test folder needs around it.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

/// A private folder for the files a test writes; removed when destroyed.
class Scratch_Dir {
public:
    // The folder's name starts with prefix; throws when none can be made.
    explicit Scratch_Dir(const std::string& prefix = "kive-test");
    ~Scratch_Dir();
    Scratch_Dir(const Scratch_Dir&) = delete;
    Scratch_Dir& operator=(const Scratch_Dir&) = delete;

    const std::string& path() const { return path_; }
    // The full path of a name inside the folder (nothing is made).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file under the folder (making its parent folders) and returns
    // its full path.
    std::string write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::string& path);
// Replaces the file with the bytes.
void write_file(const std::string& path, const std::string& bytes);

/// Runs a test body in another working folder and switches back.
class Working_Dir_Guard {
public:
    explicit Working_Dir_Guard(const std::string& dir);
    ~Working_Dir_Guard();
    Working_Dir_Guard(const Working_Dir_Guard&) = delete;
    Working_Dir_Guard& operator=(const Working_Dir_Guard&) = delete;

private:
    std::filesystem::path old_;
};

} // namespace test_support
