// KiveFileRead: the one way the engine and the game read a file from disk.
// A file is opened without blocking, must be a regular file (a FIFO, a
// device or a folder in its place is refused, never waited on or read for
// ever) and may be no larger than the limit of its kind, which is checked
// before any byte is read; a picture's limit follows from its own header,
// read first. Refusals name the file and say why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "KiveResourceProvider.h"

namespace kive_utility {

// Settings, INI files, pack lists and every XML definition file (.sprite,
// .font, .sound, .music, .ui): the game's own are a few KiB.
inline constexpr std::uint64_t text_file_limit = 4u << 20;
// Anything else read whole: sounds, songs, font faces.
inline constexpr std::uint64_t data_file_limit = 256u << 20;

enum class File_Read_Result { ok, cannot_open, not_regular, too_large, short_read };

struct File_Read_Limit {
    std::uint64_t max_bytes = data_file_limit;
    // When set, the first head_size bytes (fewer for a shorter file) are
    // read first and shown to head_limit, which answers the largest size the
    // file may have; why receives the reason a larger file is refused.
    std::size_t head_size = 0;
    std::function<std::uint64_t(const unsigned char* head, std::size_t count, std::string& why)> head_limit;
};

struct File_Read_Status {
    File_Read_Result result = File_Read_Result::ok;
    int error_number = 0;      // of a failed open or read
    std::uint64_t size = 0;    // of the file, once known
    std::uint64_t limit = 0;   // the limit it broke (too_large)
    std::string why;           // the head's reason (too_large), if any
    bool ok() const { return result == File_Read_Result::ok; }
};

// The limit for a file the resource providers read, by its extension:
// XML kinds get text_file_limit, ".png" its header's bound, the rest
// data_file_limit. unscramble, when given, turns the stored head bytes into
// the plain ones before the header is looked at.
File_Read_Limit resource_read_limit(const std::string& file_name,
                                    std::function<void(unsigned char*, std::size_t)> unscramble = nullptr);

// The largest size a PNG file with this head may sensibly have: its image
// data at the worst compression plus room for ancillary chunks. A head that
// is not a PNG's allows only a small file (why: "not a PNG image").
std::uint64_t png_file_bound(const unsigned char* head, std::size_t count, std::string& why);
inline constexpr std::size_t png_head_size = 33;

// Reads the whole file into the container (a new array of exactly the
// file's size, a zero-size one for an empty file). On failure the
// container is left untouched.
File_Read_Status read_file(const std::string& file_name, kive::Raw_Data_Container& container,
                           const File_Read_Limit& limit);
// The same into a string.
File_Read_Status read_file(const std::string& file_name, std::string& bytes, const File_Read_Limit& limit);

// Checks, without reading it, that the file is a regular one of at most
// max_bytes: for files a library opens by name itself (font faces).
File_Read_Status probe_file(const std::string& file_name, std::uint64_t max_bytes);

// A text file (settings, INI, pack list) read whole under text_file_limit.
File_Read_Status read_text_file(const std::string& file_name, std::string& text);

// What went wrong, starting with the file's name ("x does not exist",
// "x is not a regular file", "x is 5000000 bytes, more than the 4194304 a
// file of its kind may have", "x is not a PNG image (3221225472 bytes)",
// "xA problem occurred while reading file").
std::string file_read_message(const std::string& file_name, const File_Read_Status& status);

// Splits text into lines at "\n", dropping the "\r" of a "\r\n" pair; a
// final line without a line end is kept; text that ends with a line end
// gives no empty last line.
void split_lines(const std::string& text, std::vector<std::string>& lines);

} // namespace kive_utility
