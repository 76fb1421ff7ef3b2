// 16-bit PCM RIFF/WAVE writer for the sound effects.
#pragma once

#include <filesystem>
#include <vector>

namespace assetgen {

// Mono samples in -1..1 at the given rate; values are clipped.
void write_wav(const std::filesystem::path& file, const std::vector<float>& samples, int rate);

}  // namespace assetgen
