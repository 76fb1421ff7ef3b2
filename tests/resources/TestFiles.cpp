/*
 * Supplies tests with a uniquely named directory that is deleted with its contents, and with
 * helpers that move whole files as raw bytes.
 */
#include "TestFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_files {

Scratch_Dir::Scratch_Dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kive-res-XXXXXX";
    // mkdtemp overwrites the X's in place, so path_ is copied only afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

Scratch_Dir::~Scratch_Dir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string Scratch_Dir::write(const std::string& name, const std::string& bytes) const
{
    const std::string full = path_ + "/" + name;
    // Lets name hold subfolders, as in d.png/a.font.
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream out(full, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return full;
}

std::string read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string fixture(const std::string& name)
{
    return std::string(TEST_FIXTURES_DIR) + "/resources/fixtures/" + name;
}

} // namespace test_files
