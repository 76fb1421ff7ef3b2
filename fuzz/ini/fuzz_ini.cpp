// Fuzz target: arbitrary bytes as an INI file and as the engine's Kive.cfg.
// Besides not crashing, edits of plain names must read back, a save must
// re-read as the same lines, and the configuration must stay in its ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "KiveIni.h"
#include "KiveRoot.h"

namespace {

// An in-memory file reachable by path, so the file-reading code runs as is.
struct Memory_File {
    int fd;
    std::string path;

    explicit Memory_File(const char* name)
        : fd(memfd_create(name, 0)), path("/proc/self/fd/" + std::to_string(fd))
    {
        if (fd < 0)
            std::abort();
    }

    void fill(const std::uint8_t* data, std::size_t size) const
    {
        if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
            std::abort();
    }
};

// A file in a private scratch folder: a save writes a new file beside the
// old one and renames it over, which an in-memory file cannot take. Every
// save waits for the disk (fsync); with FUZZ_QUICK set (the smoke pass) the
// folder is in memory (/dev/shm), where that wait costs nothing, so a short
// run gets through many more inputs.
struct Scratch_File {
    std::string path;

    explicit Scratch_File(const char* name)
    {
        const bool quick = std::getenv("FUZZ_QUICK") && ::access("/dev/shm", W_OK) == 0;
        std::string pattern = quick ? "/dev/shm/kive-fuzz-ini-XXXXXX" : "/tmp/kive-fuzz-ini-XXXXXX";
        char* dir = &pattern[0];
        if (!mkdtemp(dir))
            std::abort();
        folder = dir;
        path = folder + "/" + name;
    }
    ~Scratch_File()
    {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }

    std::string folder;
};

void require(bool ok)
{
    if (!ok)
        std::abort();
}

bool plain(const std::string& s)
{
    if (s.empty() || s.size() > 16)
        return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_'))
            return false;
    return true;
}

// Names to edit: fixed ones the engine uses plus a few taken from the input.
std::vector<std::string> names_from(const kive::Ini& ini)
{
    std::vector<std::string> names = {"Root", "Render", "Sound", "Music", "Fps", "Value", "A"};
    for (const std::string& line : ini.lines()) {
        if (names.size() >= 12)
            break;
        std::string word;
        for (char c : line) {
            if (plain(std::string(1, c)))
                word += c;
            else if (!word.empty())
                break;
        }
        if (plain(word))
            names.push_back(word);
    }
    return names;
}

void check_ini(const Memory_File& in, const Scratch_File& out)
{
    kive::Ini ini(in.path);
    const std::vector<std::string> names = names_from(ini);
    for (const std::string& s : names)
        for (const std::string& k : names) {
            ini.read_string(s, k, "x");
            ini.read_int(s, k, 1);
            ini.read_bool(s, k, true);
            ini.read_float(s, k, 1.0f);
        }

    // Writes of plain names read back what was written.
    const std::string& section = names[names.size() - 1];
    const std::string& key = names[names.size() / 2];
    require(ini.write_string(section, key, "v1"));
    require(ini.read_string(section, key, "") == "v1");
    require(ini.write_int(section, key, -42));
    require(ini.read_int(section, key, 0) == -42);
    require(ini.write_float(section, key, 0.5f));
    require(ini.read_float(section, key, 0.0f) == 0.5f);
    ini.delete_key(section, names[0]);
    ini.delete_section(names[1]);

    // A save re-reads as the same lines (a line still ending in CR after the
    // CR LF strip would lose it once more, so those are left out).
    bool crlf = false;
    for (const std::string& line : ini.lines())
        crlf = crlf || (!line.empty() && line.back() == '\r');
    require(ini.save_file(out.path));
    if (!crlf) {
        const kive::Ini again(out.path);
        require(again.lines() == ini.lines());
    }
}

void check_config(kive::Root& root)
{
    const kive::Config_Option defaults;
    root.set_config_options(&defaults);
    root.restore_config();
    const kive::Config_Option& c = *root.config_options();
    for (int side : {c.width, c.height, c.geometry_width, c.geometry_height})
        require(side >= 1 && side <= 16384);
    require(c.sound_value >= 0.0f && c.sound_value <= 1.0f);
    require(c.music_value >= 0.0f && c.music_value <= 1.0f);
    const kive::Rect& r = c.caption_rect;
    require(std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
            std::isfinite(r.bottom));
}

} // namespace

// The root also creates the engine's devices; keep them off real hardware.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Memory_File in("fuzz-ini-in");
    static const Scratch_File out("out.ini");
    static kive::Root root(in.path);
    in.fill(data, size);
    check_ini(in, out);
    check_config(root);
    return 0;
}
