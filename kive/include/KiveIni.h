// KiveIni: small INI files ("[Section]" headers and "key = value # comment"
// lines) read into memory line by line, edited there and written back. The
// lines are kept exactly as read, so rewriting a file changes only the lines
// that were edited. Nothing here throws: a missing file is an empty Ini.
#pragma once

#include <string>
#include <vector>

namespace kive {

/// An INI file in memory: reads sections and keys, changes values and writes the file back with
/// every other line as it was.
class Ini {
public:
    Ini() = default;
    // Stores the name and reads the file (a missing file gives no lines).
    explicit Ini(const std::string& file_name);

    // Appends every line of the file; false when it cannot be read (the
    // lines stay as they were). A file that exists but is refused (not a
    // plain file, larger than a settings file can be, unreadable) also
    // sets read_error; a missing file does not.
    bool parse_file(const std::string& file_name);
    // Why the last parse_file refused an existing file, naming it; empty
    // when it was read or is missing.
    const std::string& read_error() const { return read_error_; }
    // Writes every line followed by a line end into a new file beside the
    // old one and renames it over the old one, so a failure part way loses
    // nothing. False when it cannot be written (the old file is untouched);
    // the reason, with the file's name, goes to error when given.
    bool save_file(const std::string& file_name, std::string* error = nullptr) const;

    // Reads search every section of that name, in file order.
    std::string read_string(const std::string& section, const std::string& key,
                            const std::string& default_value) const;
    // The default when the key is missing or empty, 0 when the value does not
    // start with a number.
    int read_int(const std::string& section, const std::string& key, int default_value) const;
    // Read as an integer: true when not 0 (so the word "true" reads as false).
    bool read_bool(const std::string& section, const std::string& key, bool default_value) const;
    float read_float(const std::string& section, const std::string& key, float default_value) const;

    // Writes go to the first section of that name; always true.
    bool write_string(const std::string& section, const std::string& key, const std::string& value);
    bool write_int(const std::string& section, const std::string& key, int value);
    bool write_bool(const std::string& section, const std::string& key, bool value);
    // 6 significant digits, no trailing zeros (0.5, 1).
    bool write_float(const std::string& section, const std::string& key, float value);

    // Removes the first section of that name with all its lines.
    void delete_section(const std::string& section);
    // Removes the first line of the key in the first section of that name.
    void delete_key(const std::string& section, const std::string& key);

    const std::string& file_name() const { return file_name_; }
    const std::vector<std::string>& lines() const { return lines_; }

    // Removes the temporaries "<file_name>.tmp-*" that a save killed part
    // way left beside the file; one whose saving process still runs stays.
    // Answers how many were removed.
    static int remove_stale_temporaries(const std::string& file_name);

private:
    std::string file_name_;
    std::vector<std::string> lines_;
    std::string read_error_;
};

} // namespace kive
