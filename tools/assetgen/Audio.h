// The game's sound effects (WAV) and music tracks (Ogg Vorbis loops).
#pragma once

#include <filesystem>
#include <string>

namespace assetgen {

void make_sounds(const std::filesystem::path& dir);
// Unknown track names throw.
void make_music(const std::filesystem::path& dir, const std::string& track);

}  // namespace assetgen
