// Scratch folders and file helpers for the tests, on std::filesystem alone
// so that the same code serves Linux and Windows.
#include "scratch_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

Scratch_Dir::Scratch_Dir(const std::string& prefix)
{
    // create_directory answers false for a name that exists already, so a
    // name is only taken when this call made it.
    static std::atomic<unsigned> counter{0};
    std::random_device seed;
    std::mt19937_64 random(seed() ^ static_cast<unsigned long long>(
                                         std::chrono::steady_clock::now().time_since_epoch().count()));
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << prefix << '-' << std::hex << random() << '-' << counter++;
        const fs::path candidate = base / name.str();
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
            path_ = candidate.generic_string();
            return;
        }
    }
    throw std::runtime_error("no scratch folder could be made under " + base.string());
}

Scratch_Dir::~Scratch_Dir()
{
    std::error_code ec;
    fs::remove_all(path_, ec);
}

std::string Scratch_Dir::write(const std::string& name, const std::string& bytes) const
{
    const std::string full = file(name);
    std::error_code ec;
    fs::create_directories(fs::path(full).parent_path(), ec);
    write_file(full, bytes);
    return full;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

Working_Dir_Guard::Working_Dir_Guard(const std::string& dir) : old_(fs::current_path())
{
    fs::current_path(dir);
}

Working_Dir_Guard::~Working_Dir_Guard()
{
    std::error_code ec;
    fs::current_path(old_, ec);
}

} // namespace test_support
