// Reads the staged data tree the way the game names it: pack lists, the
// definition scripts they list, and the names those scripts define.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace data_tree {

// Lines of a pack list exactly as the game reads them (no trimming).
std::vector<std::string> pack_lines(const std::string& list);

struct Definitions {
    std::set<std::string> sprites, animations, fonts, sounds, music;
    std::map<std::string, std::string> sprite_image;  // sprite -> image path
    std::vector<std::string> missing_files;           // referenced but absent
    std::vector<std::string> errors;                  // unparsable scripts, duplicates
};

// Reads every script listed in the given pack lists (paths relative to the
// working directory, as in the game).
Definitions read_definitions(const std::vector<std::string>& lists);

// Directory part of a path including its last separator, as the engine
// prefixes file names inside scripts.
std::string dir_of(const std::string& path);

bool file_exists(const std::string& path);
bool system_font_exists(const std::string& file);

// PNG width and height from the file's header, or false.
bool png_size(const std::string& path, int& w, int& h);

}  // namespace data_tree
