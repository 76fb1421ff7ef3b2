// Replay_Store: the replay folder and the names of its files.
#include "replay/Replay_Store.h"

#include "replay/Replay_File.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace hall {

namespace {

// An existing name counts as success, because another process may create the folder between the
// caller's test and this call. The name may also belong to a plain file, which is why
// prepare_replay_folder tests the result again. Outside Windows the folder is open to its owner
// only.
bool make_folder(const std::string& path)
{
#ifdef _WIN32
    return ::_mkdir(path.c_str()) == 0 || errno == EEXIST;
#else
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
#endif
}

bool is_folder(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string default_replay_folder()
{
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    return std::string(local && *local ? local : ".") + "\\thumpit-server\\replays";
#else
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute path is taken; a relative or empty value falls through to HOME, and without
    // HOME to the current folder.
    if (data && *data == '/')
        return std::string(data) + "/thumpit-server/replays";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/thumpit-server/replays";
#endif
}

bool prepare_replay_folder(const std::string& folder, std::string& error)
{
    if (folder.empty()) {
        error = "no replay folder";
        return false;
    }
    // Each parent in turn, as mkdir -p does.
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        // Stops at each separator and at the end of the string. For "a/b/c" the parts are "a",
        // "a/b" and "a/b/c". Starting at 1 keeps the part from being empty when the path begins
        // with a slash.
        if (i < folder.size() && folder[i] != '/' && folder[i] != '\\')
            continue;
        const std::string part = folder.substr(0, i);
        if (!is_folder(part) && !make_folder(part)) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    if (!is_folder(folder)) {
        error = folder + ": not a folder";
        return false;
    }
    return true;
}

// Makes no folder itself, so prepare_replay_folder should have succeeded first.
std::unique_ptr<Table_Recorder> start_replay(const std::string& folder, int table, const std::string& state,
                                             std::uint64_t now, std::FILE* log)
{
    // Counts the files of this process. Together with the process id it keeps names apart when one
    // table starts two games within the same second, or two servers share the folder.
    static unsigned serial = 0;
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
    const int pid = ::_getpid();
#else
    gmtime_r(&t, &utc);
    const int pid = static_cast<int>(::getpid());
#endif
    char name[96];
    // The leading slash joins the name to the folder. tm_year counts from 1900 and tm_mon from 0,
    // hence the additions. Table 7 becomes "table-007", so names sort by table and then by UTC
    // start time.
    std::snprintf(name, sizeof name, "/table-%03d-%04d%02d%02d-%02d%02d%02d-%d-%u.replay", table, utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, pid, ++serial);
    auto writer = std::make_unique<Replay_Writer>(folder + name, table, state, now, log);
    if (!writer->ok())
        return nullptr;
    return writer;
}

} // namespace hall
