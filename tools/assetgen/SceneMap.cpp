// Reads the hole layout of every act from the scene map, so that the scenery
// pictures put their holes exactly where the game stands its moles.
#include "SceneMap.h"

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace assetgen {

// Collects the whole file into a table of sections first, so their order does not matter, then
// builds nine holes for each act from 0 to count - 1. Missing keys and values that are not numbers
// throw.
std::vector<std::vector<Hole>> read_scene_map(const std::filesystem::path& file)
{
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::map<std::string, std::map<std::string, std::string>> ini;
    std::string line, section;
    // Strips spaces at both ends and the carriage return of Windows line endings.
    auto trim = [](std::string s) {
        while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
        size_t i = 0;
        while (i < s.size() && s[i] == ' ') ++i;
        return s.substr(i);
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') {
            size_t e = line.find(']');
            // A header without its bracket leaves the previous section in force.
            if (e != std::string::npos) section = trim(line.substr(1, e - 1));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || line[0] == '#') continue;
        // A repeated key keeps its last value.
        ini[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // With no count the lookup yields an empty string and stoi throws.
    int count = std::stoi(ini["System"]["count"]);
    std::vector<std::vector<Hole>> acts;
    for (int a = 0; a < count; ++a) {
        auto& s = ini["act" + std::to_string(a)];
        std::vector<Hole> holes;
        for (int h = 0; h < 9; ++h) {
            std::string k = std::to_string(h);
            // at() throws for a missing key, where [] would hand stod an empty string.
            holes.push_back({std::stod(s.at("HoleDownPosX" + k)), std::stod(s.at("HoleDownPosY" + k)) + front_below});
        }
        acts.push_back(holes);
    }
    return acts;
}

}  // namespace assetgen
