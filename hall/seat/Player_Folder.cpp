// Player_Folder: making and refreshing the player's folder (the rules are in the header).
#include "seat/Player_Folder.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace hall {

namespace {

namespace fs = std::filesystem;

// The one file the game writes back into its data folder.
bool is_players_settings(const fs::path& relative) { return relative == fs::path("Config") / "Kive.cfg"; }

// Local time as fourteen digits, year first and seconds last, so moved items sort by age and the
// name holds no character a file name refuses.
std::string time_stamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// Renames within the same folder, so no data is copied. A link is itself renamed and its target
// stays untouched.
void move_aside(const fs::path& path)
{
    fs::path aside = path;
    aside += ".moved-" + time_stamp();
    // Two items moved within one second would share a name, so the second gets "-1", the next
    // "-2". symlink_status makes a dangling link count as taken too.
    for (int n = 1; fs::exists(fs::symlink_status(aside)); ++n) {
        aside = path;
        aside += ".moved-" + time_stamp() + "-" + std::to_string(n);
    }
    fs::rename(path, aside);
}

// The status is read without following links, so a link to a folder also counts as in the way.
// Left there, it would send the copies to wherever it points.
void ensure_folder(const fs::path& path)
{
    const fs::file_status status = fs::symlink_status(path);
    if (fs::exists(status) && !fs::is_directory(status))
        move_aside(path);
    fs::create_directories(path);
}

// The type test comes first because file_size throws on a missing target. Contents are not
// compared: the test relies on copy_in giving each copy its source's time.
bool same_file(const fs::path& from, const fs::path& to)
{
    return fs::is_regular_file(fs::symlink_status(to)) && fs::file_size(to) == fs::file_size(from) &&
           fs::last_write_time(to) == fs::last_write_time(from);
}

// Written beside its place and renamed into it, with the source's time so
// that the next start sees it is current.
void copy_in(const fs::path& from, const fs::path& to)
{
    fs::path part = to;
    part += ".part";
    fs::copy_file(from, part, fs::copy_options::overwrite_existing);
    // copy_file carries the source's permissions over, so a read-only installed file would
    // otherwise give a copy its owner cannot write.
    fs::permissions(part, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    fs::last_write_time(part, fs::last_write_time(from));
    fs::rename(part, to);
}

// Walks the installed tree, with relative tracking the path below its root so that the settings
// file is recognised. Files found only in the target stay there.
void mirror(const fs::path& from, const fs::path& to, const fs::path& relative, int& copied)
{
    ensure_folder(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path name = entry.path().filename();
        const fs::path target = to / name;
        if (entry.is_directory()) {
            mirror(entry.path(), target, relative / name, copied);
            continue;
        }
        if (!entry.is_regular_file())
            continue;
        const fs::file_status status = fs::symlink_status(target);
        // Once something has been moved aside, the else branch is skipped and control falls
        // through to copy_in, which fills the freed place.
        if (fs::exists(status) && !fs::is_regular_file(status))
            move_aside(target);
        else if (is_players_settings(relative / name) ? fs::exists(status) && fs::file_size(target) > 0
                                                       : same_file(entry.path(), target))
            continue;
        copy_in(entry.path(), target);
        ++copied;
    }
}

} // namespace

bool prepare_player_folder(const std::string& data, const std::string& base, Player_Folder& result,
                           std::string& error)
{
    result = Player_Folder{};
    if (base.empty()) {
        error = "there is no folder for the player's files";
        return false;
    }
    const fs::path installed(data);
    std::error_code ec;
    // This check stands outside the try block, so it uses the error_code form, which answers false
    // where the other would throw.
    if (!fs::is_directory(installed / "Config", ec)) {
        error = "the game data is missing from " + data;
        return false;
    }
    const fs::path folder = fs::path(base) / "thumpit";
    try {
        fs::create_directories(folder);
        mirror(installed, folder / "thumpit", fs::path(), result.copied);
    } catch (const fs::filesystem_error& e) {
        error = e.what();
        return false;
    }
    result.folder = folder.string();
    return true;
}

} // namespace hall
