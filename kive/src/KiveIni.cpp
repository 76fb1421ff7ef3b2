// KiveIni: INI files read through the bounded file reader, edited line by
// line in memory, and saved through a new file renamed over the old one.
#include "KiveIni.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "KiveFileRead.h"
#include "KiveNumberText.h"

namespace {

// The temporary is always a new file of our own (O_EXCL under a name no one
// can guess), never a link someone planted there and never an old file.
#ifdef _WIN32
// Windows has no close-on-exec flag for open, no links to follow, no fsync
// and a rename that refuses to replace a file; its own calls do the same work.
constexpr int open_flags = O_WRONLY | O_CREAT | O_EXCL | O_BINARY;
int flush_to_disk(int fd) { return ::_commit(fd); }
bool replace_file(const std::string& from, const std::string& to)
{
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
int process_id() { return static_cast<int>(::GetCurrentProcessId()); }
// A temporary still being written cannot be removed on Windows, so any that
// can be removed is stale.
bool process_gone(long) { return true; }
#else
constexpr int open_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
int flush_to_disk(int fd) { return ::fsync(fd); }
bool replace_file(const std::string& from, const std::string& to)
{
    return ::rename(from.c_str(), to.c_str()) == 0;
}
int process_id() { return static_cast<int>(::getpid()); }
bool process_gone(long pid) { return pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH); }
#endif

const char* const temporary_mark = ".tmp-";

// "<file>.tmp-<pid>-<random>": the saving process's id tells a killed
// save's leftover from one in progress.
std::string temporary_name(const std::string& file_name)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char tail[40];
    std::snprintf(tail, sizeof tail, "%d-%016llx", process_id(),
                  static_cast<unsigned long long>(generator()));
    return file_name + temporary_mark + tail;
}

} // namespace

namespace kive {

namespace {

std::string trim_spaces(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// A header starts with "[" in the first column and has a "]" after it.
bool header_name(const std::string& line, std::string& name)
{
    if (line.empty() || line[0] != '[')
        return false;
    const std::size_t close = line.find(']', 1);
    if (close == std::string::npos)
        return false;
    name = trim_spaces(line.substr(1, close - 1));
    return true;
}

bool is_header(const std::string& line)
{
    std::string name;
    return header_name(line, name);
}

bool is_header_of(const std::string& line, const std::string& section)
{
    std::string name;
    return header_name(line, name) && name == section;
}

// Only the first occurrence of the key's text is examined: the text from it
// up to the next "=" must be the key itself. equals receives the "=".
bool is_key_line(const std::string& line, const std::string& key, std::size_t& equals)
{
    const std::size_t at = line.find(key);
    if (at == std::string::npos)
        return false;
    const std::size_t eq = line.find('=', at);
    if (eq == std::string::npos)
        return false;
    if (trim_spaces(line.substr(at, eq - at)) != key)
        return false;
    equals = eq;
    return true;
}

std::string value_of(const std::string& line, std::size_t equals)
{
    std::string value = line.substr(equals + 1);
    const std::size_t hash = value.find('#');
    if (hash != std::string::npos)
        value.erase(hash);
    return trim_spaces(value);
}

} // namespace

Ini::Ini(const std::string& file_name) : file_name_(file_name)
{
    parse_file(file_name);
}

bool Ini::parse_file(const std::string& file_name)
{
    read_error_.clear();
    std::string text;
    const kive_utility::File_Read_Status status = kive_utility::read_text_file(file_name, text);
    if (!status.ok()) {
        if (!(status.result == kive_utility::File_Read_Result::cannot_open && status.error_number == ENOENT))
            read_error_ = kive_utility::file_read_message(file_name, status);
        return false;
    }
    // A file written with CR LF line ends reads as its lines, as it does
    // where text mode strips them.
    kive_utility::split_lines(text, lines_);
    return true;
}

bool Ini::save_file(const std::string& file_name, std::string* error) const
{
    // The lines go to a temporary file beside the old one, which is renamed
    // over it only once they are all on disk: a crash or a full disk part
    // way leaves the old file whole.
    auto fail = [&](const char* step) {
        if (error)
            *error = file_name + ": " + step + ": " + std::strerror(errno);
        return false;
    };
    std::string text;
    for (const std::string& line : lines_)
        text += line + '\n';
    // The settings are the user's own: the file keeps the mode of the one
    // it replaces (or the usual one for a new file).
    struct stat old {};
    const mode_t mode = ::stat(file_name.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporary_name(file_name);
        fd = ::open(temporary.c_str(), open_flags, mode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fail("cannot create the new file");
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int saved = errno ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temporary.c_str());
            errno = saved;
            return fail("cannot write");
        }
        done += static_cast<std::size_t>(n);
    }
    if (flush_to_disk(fd) != 0 || ::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot write");
    }
    if (!replace_file(temporary, file_name)) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        errno = saved;
        return fail("cannot replace the old file");
    }
    return true;
}

int Ini::remove_stale_temporaries(const std::string& file_name)
{
    const std::size_t slash = file_name.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : file_name.substr(0, slash);
    const std::string prefix =
        (slash == std::string::npos ? file_name : file_name.substr(slash + 1)) + temporary_mark;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (!process_gone(pid))
            continue;
        const std::string path = folder + "/" + name;
        // A leftover is a file or a link (removed, never followed); a folder
        // of that name is not ours.
        struct stat st {};
#ifdef _WIN32
        const bool ours = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
#else
        const bool ours = ::lstat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
#endif
        if (ours && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string Ini::read_string(const std::string& section, const std::string& key,
                             const std::string& default_value) const
{
    const std::size_t count = lines_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (!is_header_of(lines_[i], section))
            continue;
        // A later section of the same name is searched as well, so keep
        // walking from the next header when this one lacks the key.
        std::size_t j = i + 1;
        for (; j < count && !is_header(lines_[j]); ++j) {
            std::size_t equals = 0;
            if (is_key_line(lines_[j], key, equals))
                return value_of(lines_[j], equals);
        }
        i = j - 1;
    }
    return default_value;
}

int Ini::read_int(const std::string& section, const std::string& key, int default_value) const
{
    const std::string value = read_string(section, key, std::string());
    if (value.empty())
        return default_value;
    int result = 0;
    kive_utility::scan_int(value.c_str(), result);
    return result;
}

bool Ini::read_bool(const std::string& section, const std::string& key, bool default_value) const
{
    const std::string value = read_string(section, key, std::string());
    if (value.empty())
        return default_value;
    int result = 0;
    kive_utility::scan_int(value.c_str(), result);
    return result != 0;
}

float Ini::read_float(const std::string& section, const std::string& key, float default_value) const
{
    const std::string value = read_string(section, key, std::string());
    if (value.empty())
        return default_value;
    float result = 0.0f;
    kive_utility::scan_float(value.c_str(), result);
    return result;
}

bool Ini::write_string(const std::string& section, const std::string& key, const std::string& value)
{
    const std::size_t count = lines_.size();
    std::size_t header = 0;
    while (header < count && !is_header_of(lines_[header], section))
        ++header;
    if (header == count) {
        lines_.push_back(std::string());
        lines_.push_back("[" + section + "]");
        lines_.push_back(key + "=" + value);
        return true;
    }
    std::size_t end = header + 1;
    for (; end < count && !is_header(lines_[end]); ++end) {
        std::size_t equals = 0;
        if (!is_key_line(lines_[end], key, equals))
            continue;
        std::string& line = lines_[end];
        const std::size_t hash = line.find('#', equals + 1);
        const std::string comment = hash == std::string::npos ? std::string() : line.substr(hash);
        line = line.substr(0, equals + 1) + value + comment;
        return true;
    }
    const std::string new_line = key + "=" + value;
    if (end == count) {
        lines_.push_back(new_line);
    } else {
        // Before the section's last line, which is usually the empty line
        // in front of the next header; never before the header itself.
        const std::size_t at = end - 1 > header ? end - 1 : header + 1;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), new_line);
    }
    return true;
}

bool Ini::write_int(const std::string& section, const std::string& key, int value)
{
    return write_string(section, key, std::to_string(value));
}

bool Ini::write_bool(const std::string& section, const std::string& key, bool value)
{
    return write_string(section, key, value ? "1" : "0");
}

bool Ini::write_float(const std::string& section, const std::string& key, float value)
{
    return write_string(section, key, kive_utility::format_float(value));
}

void Ini::delete_section(const std::string& section)
{
    const std::size_t count = lines_.size();
    std::size_t header = 0;
    while (header < count && !is_header_of(lines_[header], section))
        ++header;
    if (header == count)
        return;
    std::size_t end = header + 1;
    while (end < count && !is_header(lines_[end]))
        ++end;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
}

void Ini::delete_key(const std::string& section, const std::string& key)
{
    const std::size_t count = lines_.size();
    std::size_t header = 0;
    while (header < count && !is_header_of(lines_[header], section))
        ++header;
    // The key is looked for only inside that section, so a key of the same
    // name in a later section is never removed by mistake.
    for (std::size_t i = header + 1; i < count && !is_header(lines_[i]); ++i) {
        std::size_t equals = 0;
        if (is_key_line(lines_[i], key, equals)) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

} // namespace kive
