// Sound files built in memory for the sound tests: PCM WAV files written
// byte by byte and Ogg Vorbis files encoded with libvorbisenc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sound_fixtures {

using Bytes = std::vector<std::uint8_t>;

// A PCM WAV file of `frames` frames whose every sample holds `value`
// (8-bit files store it offset by 128 and scaled down, as WAV does).
Bytes make_wav(int rate, int channels, int bits, int frames, std::int16_t value);

// An Ogg Vorbis file of `frames` frames of a sine tone.
Bytes make_ogg(int rate, int channels, int frames, float amplitude = 0.5f);

// Writes bytes to a file (creating its directory); answers the path.
std::string write_file(const std::string& path, const Bytes& bytes);
std::string write_text(const std::string& path, const std::string& text);

} // namespace sound_fixtures
