// KiveResourceProvider: the one indirection through which the engine reads
// file bytes. A provider turns a file name into a block of bytes in memory
// and takes the block back later; the scrambling provider unscrambles sprite
// scripts and PNG images on the way. Also reads pack lists (.res files), the
// lists of definition scripts the game loads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kive {

/// A block of file bytes in memory, handed back to the provider that read it.
// A whole file in memory. Owns its bytes: they are freed by release(), by
// the provider it goes back to, or at the latest when the container dies.
class Raw_Data_Container {
public:
    Raw_Data_Container() : data_(nullptr), size_(0) {}
    ~Raw_Data_Container() { release(); }

    // Owning a raw array, a copy would free it twice; moving hands it over.
    Raw_Data_Container(const Raw_Data_Container&) = delete;
    Raw_Data_Container& operator=(const Raw_Data_Container&) = delete;
    Raw_Data_Container(Raw_Data_Container&& other) noexcept;
    Raw_Data_Container& operator=(Raw_Data_Container&& other) noexcept;

    unsigned char* get_data_ptr() { return data_; }
    const unsigned char* get_data_ptr() const { return data_; }
    // Takes ownership of an array allocated with new[].
    void set_data(unsigned char* data) { data_ = data; }
    int get_size() const { return static_cast<int>(size_); }
    void set_size(unsigned size) { size_ = size; }
    void release();

private:
    unsigned char* data_;
    unsigned size_;
};

/// The indirection through which the engine reads every file: a file name in, a block of bytes out.
class Resource_Provider {
public:
    virtual ~Resource_Provider();
    // Fills the container with the whole file, in a newly allocated array of
    // exactly the file's size. Throws resource_error and leaves the
    // container empty when the file cannot be read.
    virtual void load_raw_data_container(const std::string& file_name,
                                         Raw_Data_Container& container) = 0;
    virtual void unload_raw_data_container(Raw_Data_Container& container);
};

/// Reads files from disk as they are.
// Reads files as they are.
class Default_Resource_Provider : public Resource_Provider {
public:
    ~Default_Resource_Provider() override;
    void load_raw_data_container(const std::string& file_name,
                                 Raw_Data_Container& container) override;
    void unload_raw_data_container(Raw_Data_Container& container) override;
};

/// Reads files from disk and unscrambles the data files that were scrambled for shipping.
// Reads files as they are, then unscrambles ".sprite" and ".png" files
// (extension compared exactly) with a repeating XOR key.
class Encrypt_Resource_Provider : public Resource_Provider {
public:
    static const char* const default_key;   // "q7mzr2tkvbh5pxwa"
    static constexpr std::size_t key_length = 16;

    Encrypt_Resource_Provider();
    explicit Encrypt_Resource_Provider(const std::string& key);
    ~Encrypt_Resource_Provider() override;

    void load_raw_data_container(const std::string& file_name,
                                 Raw_Data_Container& container) override;
    void unload_raw_data_container(Raw_Data_Container& container) override;

    // The key must be exactly key_length characters (throws resource_error
    // otherwise); set it before loading starts, never while another thread
    // loads.
    void set_key(const std::string& key);
    const std::string& get_key() const { return key_; }

    // True for the files this provider unscrambles: the last extension of
    // the path is exactly ".sprite" or ".png".
    static bool is_scrambled_file(const std::string& file_name);
    // XORs bytes in place with the key repeated from position 0. Applying
    // it twice gives back the original bytes.
    static void scramble(unsigned char* data, std::size_t size, const std::string& key);

private:
    std::string key_;
};

/// A read position over a data container, for decoders that read a file piece by piece.
// A read position paired with a container; kept for the exported interface.
struct Container_File {
    explicit Container_File(Raw_Data_Container* container) : position(0), data(container) {}
    int position;
    Raw_Data_Container* data;
};

// Reads a pack list: one line per entry, used exactly as written (no
// trimming, no comments); CR LF line ends become LF. A list ending with a
// line break yields a final empty line. Returns false, with no lines, when
// the list cannot be read (missing, not a plain file, too large); error then
// says why, naming the list.
bool read_pack_list(const std::string& list_path, std::vector<std::string>& lines,
                    std::string* error = nullptr);

} // namespace kive
