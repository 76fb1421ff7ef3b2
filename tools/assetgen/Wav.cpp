// 16-bit PCM RIFF/WAVE writer for the sound effects.
#include "Wav.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace assetgen {

namespace {
// Shifting out the bytes gives the little-endian order WAV needs on any host: 44100 becomes 44 AC
// 00 00.
void put32(std::ofstream& o, uint32_t v)
{
    char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    o.write(b, 4);
}
void put16(std::ofstream& o, uint16_t v)
{
    char b[2] = {char(v), char(v >> 8)};
    o.write(b, 2);
}
}  // namespace

void write_wav(const std::filesystem::path& file, const std::vector<float>& samples, int rate)
{
    std::ofstream o(file, std::ios::binary);
    uint32_t data_bytes = uint32_t(samples.size() * 2);
    o.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 22050 samples make 44100 data bytes, so
    // 44136 here.
    put32(o, 36 + data_bytes);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1);  // PCM
    put16(o, 1);  // mono
    put32(o, uint32_t(rate));
    put32(o, uint32_t(rate * 2));
    put16(o, 2);
    put16(o, 16);
    o.write("data", 4);
    put32(o, data_bytes);
    for (float s : samples) {
        // Clamping comes first, as larger values would wrap round in 16 bits.
        int v = int(std::clamp(s, -1.f, 1.f) * 32767.f);
        put16(o, uint16_t(int16_t(v)));
    }
    // Stream errors persist, so a failed open also shows here.
    if (!o) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace assetgen
