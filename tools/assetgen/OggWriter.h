// Encodes a stereo buffer as Ogg Vorbis with libvorbisenc.
#pragma once

#include "Synth.h"

#include <filesystem>

namespace assetgen {

// quality: vorbis VBR quality, -0.1 .. 1.0. The stream serial is fixed so
// the same music always gives the same bytes.
void write_ogg(const std::filesystem::path& file, const Track_Buffer& buf, float quality);

}  // namespace assetgen
