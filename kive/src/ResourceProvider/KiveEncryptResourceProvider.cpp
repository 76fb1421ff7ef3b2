// Encrypt_Resource_Provider: file bytes unscrambled as they are read.
#include "KiveResourceProvider.h"

#include <cstdint>
#include <cstring>

#include "KiveError.h"
#include "KivePathUtil.h"
#include "KiveFileRead.h"

namespace kive {

// Loads files whole and then XORs the contents of .sprite and .png files with a repeating key;
// other files keep their bytes. Both constructors start from the default key, and set_key replaces
// it for later loads only, so containers already filled are unaffected.
const char* const Encrypt_Resource_Provider::default_key = "q7mzr2tkvbh5pxwa";

Encrypt_Resource_Provider::Encrypt_Resource_Provider() : key_(default_key)
{
}

Encrypt_Resource_Provider::Encrypt_Resource_Provider(const std::string& key) : key_(default_key)
{
    set_key(key);
}

Encrypt_Resource_Provider::~Encrypt_Resource_Provider() = default;

void Encrypt_Resource_Provider::set_key(const std::string& key)
{
    // The length is tested before the assignment, so a rejected key leaves the previous one in
    // force.
    if (key.size() != key_length)
        KIVE_THROW(resource_error, "The scrambling key must be 16 characters long");
    key_ = key;
}

bool Encrypt_Resource_Provider::is_scrambled_file(const std::string& file_name)
{
    const std::string extension = kive_utility::path_extension(file_name);
    return extension == ".sprite" || extension == ".png";
}

// XOR is its own inverse, so the same call scrambles and unscrambles. The key starts at data[0],
// so a buffer must begin at the start of the file or at a multiple of the key length.
void Encrypt_Resource_Provider::scramble(unsigned char* data, std::size_t size, const std::string& key)
{
    if (key.empty())
        return;
    const std::size_t length = key.size();
    const unsigned char* k = reinterpret_cast<const unsigned char*>(key.data());
    std::size_t i = 0;
    // Whole key periods a word at a time: images are large and a byte loop
    // with a modulo costs far more than reading the file.
    if (length == 16) {
        std::uint64_t k0, k1;
        std::memcpy(&k0, k, 8);
        std::memcpy(&k1, k + 8, 8);
        // memcpy lets data have any alignment, and byte order does not matter to XOR. With size 37
        // this loop covers bytes 0 to 31 and leaves i at 32.
        for (; i + 16 <= size; i += 16) {
            std::uint64_t a, b;
            std::memcpy(&a, data + i, 8);
            std::memcpy(&b, data + i + 8, 8);
            a ^= k0;
            b ^= k1;
            std::memcpy(data + i, &a, 8);
            std::memcpy(data + i + 8, &b, 8);
        }
    }
    // Handles the tail, or everything when the key is not 16 long. Byte 32 of those 37 takes k[0]
    // and byte 36 takes k[4].
    for (; i < size; ++i)
        data[i] ^= k[i % length];
}

void Encrypt_Resource_Provider::load_raw_data_container(const std::string& file_name,
                                                        Raw_Data_Container& container)
{
    if (file_name.empty())
        KIVE_THROW(resource_error, "File name supplied for data loading must be valid");
    // The header of a scrambled picture is unscrambled before its size is judged.
    const std::string key = key_;
    auto unscramble = [key, file_name](unsigned char* head, std::size_t count) {
        if (is_scrambled_file(file_name))
            scramble(head, count, key);
    };
    const kive_utility::File_Read_Status status =
        kive_utility::read_file(file_name, container, kive_utility::resource_read_limit(file_name, unscramble));
    if (!status.ok())
        KIVE_THROW(resource_error, kive_utility::file_read_message(file_name, status));
    // Must run exactly once per load, since a second pass would restore the scrambled bytes.
    if (is_scrambled_file(file_name))
        scramble(container.get_data_ptr(), static_cast<std::size_t>(container.get_size()), key_);
}

void Encrypt_Resource_Provider::unload_raw_data_container(Raw_Data_Container& container)
{
    container.release();
    container.set_size(0);
}

} // namespace kive
