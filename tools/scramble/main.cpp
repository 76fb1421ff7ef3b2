// kive-scramble: copies a data tree (or one file) and scrambles on the way
// every file the engine's scrambling provider unscrambles (".sprite" and
// ".png", extension compared exactly), with the provider's key. Other files
// are copied unchanged, so the copy is a complete data tree for the
// scrambling provider.
//
//   kive-scramble [--key KEY] SOURCE DEST
//
// SOURCE may be a directory (copied recursively into DEST) or a file (written
// to DEST). Scrambling is its own inverse: running the tool on a scrambled
// tree gives back the plain one.

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveResourceProvider.h"

namespace fs = std::filesystem;

namespace {

void usage()
{
    std::fprintf(stderr, "usage: kive-scramble [--key KEY] SOURCE DEST\n"
                         "  KEY: %zu characters (default the engine's key)\n",
                 kive::Encrypt_Resource_Provider::key_length);
}

bool copy_file(const fs::path& from, const fs::path& to, const std::string& key, unsigned& scrambled)
{
    std::ifstream in(from, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kive-scramble: cannot read %s\n", from.string().c_str());
        return false;
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (kive::Encrypt_Resource_Provider::is_scrambled_file(from.filename().string())) {
        kive::Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(bytes.data()),
                                                  bytes.size(), key);
        ++scrambled;
    }
    std::error_code ec;
    if (to.has_parent_path())
        fs::create_directories(to.parent_path(), ec);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kive-scramble: cannot write %s\n", to.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string key = kive::Encrypt_Resource_Provider::default_key;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc) {
            key = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage();
            return 0;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2) {
        usage();
        return 2;
    }
    try {
        // The provider refuses keys it cannot use; refuse them here too.
        kive::Encrypt_Resource_Provider check(key);
    } catch (const kive::base_error& e) {
        std::fprintf(stderr, "kive-scramble: %s\n", e.what());
        return 2;
    }

    const fs::path source(paths[0]);
    const fs::path dest(paths[1]);
    std::error_code ec;
    unsigned copied = 0;
    unsigned scrambled = 0;
    bool ok = true;
    if (fs::is_directory(source, ec)) {
        for (fs::recursive_directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            const fs::path relative = fs::relative(it->path(), source, ec);
            ok = copy_file(it->path(), dest / relative, key, scrambled) && ok;
            ++copied;
        }
        if (ec) {
            std::fprintf(stderr, "kive-scramble: %s: %s\n", source.string().c_str(), ec.message().c_str());
            ok = false;
        }
    } else if (fs::is_regular_file(source, ec)) {
        ok = copy_file(source, dest, key, scrambled);
        ++copied;
    } else {
        std::fprintf(stderr, "kive-scramble: %s does not exist\n", source.string().c_str());
        return 1;
    }
    std::printf("kive-scramble: %u files copied, %u scrambled\n", copied, scrambled);
    return ok ? 0 : 1;
}
