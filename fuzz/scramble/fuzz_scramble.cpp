// Fuzzes the scrambling provider and the pack-list reader: any bytes stored
// under a scrambled and an unscrambled name must come back scrambled and
// unchanged respectively, and read as a pack list without fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "KiveError.h"
#include "KiveResourceProvider.h"

namespace {

std::string temp_path(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-scramble-" + std::to_string(::getpid()) +
           name;
}

bool store(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string scrambled = temp_path(".png");
    static const std::string plain = temp_path(".PNG");
    if (!store(scrambled, data, size) || !store(plain, data, size))
        return 0;

    kive::Encrypt_Resource_Provider provider;
    const std::string& key = provider.get_key();
    kive::Raw_Data_Container c;
    provider.load_raw_data_container(scrambled, c);
    if (static_cast<size_t>(c.get_size()) != size)
        std::abort();
    for (size_t i = 0; i < size; ++i)
        if (c.get_data_ptr()[i] != (data[i] ^ static_cast<uint8_t>(key[i % key.size()])))
            std::abort();
    provider.unload_raw_data_container(c);

    provider.load_raw_data_container(plain, c);
    if (static_cast<size_t>(c.get_size()) != size || (size && std::memcmp(c.get_data_ptr(), data, size)))
        std::abort();
    // Scrambling twice gives the bytes back.
    kive::Encrypt_Resource_Provider::scramble(c.get_data_ptr(), size, key);
    kive::Encrypt_Resource_Provider::scramble(c.get_data_ptr(), size, key);
    if (size && std::memcmp(c.get_data_ptr(), data, size))
        std::abort();
    provider.unload_raw_data_container(c);

    std::vector<std::string> lines;
    if (!kive::read_pack_list(plain, lines) || lines.empty())
        std::abort();
    return 0;
}
