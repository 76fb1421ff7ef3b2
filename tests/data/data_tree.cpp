// Reads the staged data tree the way the game names it: pack lists, the
// definition scripts they list, and the names those scripts define.
#include "data_tree.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace data_tree {

namespace fs = std::filesystem;

// Keeps blank lines, which the caller has to skip. A list that cannot be opened gives no lines,
// the same as an empty one, so callers that care must check for the file first.
std::vector<std::string> pack_lines(const std::string& list)
{
    std::ifstream in(list);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Keeps the trailing separator so that a file name can simply be appended: "a/b.font" gives "a/",
// and a bare "b.font" gives an empty string.
std::string dir_of(const std::string& path)
{
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// A folder does not count. A script entry with its file attribute left out therefore comes up as
// missing, since its path is then just the script's folder.
bool file_exists(const std::string& path) { return fs::is_regular_file(path); }

// Looks for an exact file name at any depth below the usual font folders, both system-wide and
// under the user's home.
bool system_font_exists(const std::string& file)
{
    std::vector<std::string> roots = {"/usr/share/fonts", "/usr/local/share/fonts"};
    // HOME may be unset, and a std::string must not be built from a null pointer.
    if (const char* home = std::getenv("HOME")) {
        roots.push_back(std::string(home) + "/.local/share/fonts");
        roots.push_back(std::string(home) + "/.fonts");
    }
    for (const std::string& r : roots) {
        // The error_code overloads report trouble without throwing, so a font folder that is
        // absent or cannot be read does not stop the search.
        std::error_code ec;
        if (!fs::is_directory(r, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(r, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->path().filename() == file) return true;
    }
    return false;
}

// Reads just the start of the file: the 8-byte signature, the length and type of the first chunk,
// then width at byte 16 and height at byte 20. Both are big-endian, so 00 00 04 00 is 1024. On
// failure w and h are left alone.
bool png_size(const std::string& path, int& w, int& h)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char b[24];
    if (!in.read(reinterpret_cast<char*>(b), 24)) return false;
    if (b[0] != 0x89 || b[1] != 'P' || b[2] != 'N' || b[3] != 'G') return false;
    w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

namespace {

// Visits an element before its children and those before its next sibling, which is document
// order. The key frame check relies on this to see sprites defined earlier in a script.
void visit(const tinyxml2::XMLElement* e, const std::function<void(const tinyxml2::XMLElement*)>& fn)
{
    for (; e; e = e->NextSiblingElement()) {
        fn(e);
        visit(e->FirstChildElement(), fn);
    }
}

// A missing attribute reads as empty text, so callers can join it to a path without a null check.
std::string attr(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? v : "";
}

// insert reports false for a name already in the set, which makes it the duplicate test as well.
void add_unique(std::set<std::string>& set, const std::string& name, const char* kind, Definitions& d)
{
    if (!set.insert(name).second) d.errors.push_back(std::string("duplicate ") + kind + " " + name);
}

// Problems are noted in d and reading goes on, so one run collects them all. Sprite and Animation
// count only in .sprite scripts and Font only in .font ones, while Sound and Music are taken from
// any script.
void read_script(const std::string& path, Definitions& d)
{
    if (!file_exists(path)) {
        d.missing_files.push_back(path);
        return;
    }
    tinyxml2::XMLDocument doc;
    if (doc.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        d.errors.push_back("cannot parse " + path);
        return;
    }
    // File attributes are relative to the script's own folder.
    const std::string dir = dir_of(path);
    std::string ext = fs::path(path).extension().string();
    visit(doc.RootElement(), [&](const tinyxml2::XMLElement* e) {
        std::string el = e->Name();
        if (ext == ".sprite" && el == "Sprite") {
            std::string name = attr(e, "Name"), image = dir + attr(e, "Imagefile");
            add_unique(d.sprites, name, "sprite", d);
            d.sprite_image[name] = image;
            if (!file_exists(image)) d.missing_files.push_back(image);
        } else if (ext == ".sprite" && el == "Animation") {
            add_unique(d.animations, attr(e, "Name"), "animation", d);
            // Checked against the sprites read so far, so a sprite has to come before the
            // animation that uses it, in this script or in one read earlier.
            for (auto* k = e->FirstChildElement("KeyFrame"); k; k = k->NextSiblingElement("KeyFrame"))
                if (!d.sprites.count(attr(k, "Value")))
                    d.errors.push_back("key frame of " + attr(e, "Name") + " names no sprite: " + attr(k, "Value"));
        } else if (ext == ".font" && el == "Font") {
            add_unique(d.fonts, attr(e, "Name"), "font", d);
            std::string file = attr(e, "Filename");
            // A font may lie beside its script or be installed on the system; it is missing only
            // when both fail, and is then listed under the script's folder.
            if (!file_exists(dir + file) && !system_font_exists(file)) d.missing_files.push_back(dir + file);
        } else if (el == "Sound") {
            add_unique(d.sounds, attr(e, "Name"), "sound", d);
            if (!file_exists(dir + attr(e, "Soundfile"))) d.missing_files.push_back(dir + attr(e, "Soundfile"));
        } else if (el == "Music") {
            add_unique(d.music, attr(e, "Name"), "music", d);
            if (!file_exists(dir + attr(e, "Musicfile"))) d.missing_files.push_back(dir + attr(e, "Musicfile"));
        }
    });
}

}  // namespace

// One Definitions gathers all the lists, so duplicates show up across scripts too, and the order
// of lists and lines decides which sprites a key frame can name.
Definitions read_definitions(const std::vector<std::string>& lists)
{
    Definitions d;
    for (const std::string& list : lists) {
        if (!file_exists(list)) {
            d.missing_files.push_back(list);
            continue;
        }
        for (const std::string& line : pack_lines(list)) {
            if (line.empty()) continue;
            // The line is used as a path just as it stands, not joined to the folder of its list.
            read_script(line, d);
        }
    }
    return d;
}

}  // namespace data_tree
