// Sound files built in memory for the sound tests: PCM WAV files written byte
// by byte and Ogg Vorbis files encoded with libvorbisenc.
#include "sound_fixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sound_fixtures {

namespace {

// Builds WAV and Ogg Vorbis files as byte vectors and writes them to disk. make_wav lays down a
// header and constant samples through the small put helpers, which store numbers low byte first,
// as RIFF wants. make_ogg sends a 440 Hz tone through the encoder: samples become blocks, blocks
// become packets, and packets are gathered into pages that append_page copies out. write_file
// stores either result, and write_text does the same for scripts.
void put32(Bytes& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// 4000 is 0x0FA0 and is stored as A0 0F.
void put16(Bytes& b, std::uint16_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Copies exactly four characters without the terminator, so "fmt " needs its trailing space.
void put_tag(Bytes& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// The page points into memory owned by the stream, so it is copied before the stream is used
// again.
void append_page(Bytes& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

} // namespace

Bytes make_wav(int rate, int channels, int bits, int frames, std::int16_t value)
{
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * channels * bits / 8);
    Bytes b;
    put_tag(b, "RIFF");
    // Counts everything after this field: 4 for WAVE, 24 for the fmt chunk, 8 for the data header,
    // then the samples. 4410 data bytes give 4446.
    put32(b, 36 + data_bytes);
    put_tag(b, "WAVE");
    put_tag(b, "fmt ");
    put32(b, 16);
    put16(b, 1); // PCM
    put16(b, static_cast<std::uint16_t>(channels));
    put32(b, static_cast<std::uint32_t>(rate));
    put32(b, static_cast<std::uint32_t>(rate * channels * bits / 8));
    put16(b, static_cast<std::uint16_t>(channels * bits / 8));
    put16(b, static_cast<std::uint16_t>(bits));
    put_tag(b, "data");
    put32(b, data_bytes);
    for (int i = 0; i < frames * channels; ++i) {
        // 8-bit WAV samples are unsigned around 128: 4000 >> 8 is 15, stored as 143. Any other
        // depth writes two bytes, so only 8 and 16 agree with the header.
        if (bits == 8)
            b.push_back(static_cast<std::uint8_t>((value >> 8) + 128));
        else
            put16(b, static_cast<std::uint16_t>(value));
    }
    return b;
}

Bytes make_ogg(int rate, int channels, int frames, float amplitude)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.1f) != 0)
        throw std::runtime_error("vorbis encoder refused the layout");
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1234);

    Bytes out;
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // Flushing ends the page after the three headers, since Vorbis audio must begin on a fresh
    // page.
    while (ogg_stream_flush(&stream, &page) != 0)
        append_page(out, page);

    int written = 0;
    bool end = false;
    while (!end) {
        // 44100 frames make 43 chunks of 1024, one of 68, then 0, which selects the end branch.
        int chunk = std::min(1024, frames - written);
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, chunk);
            // The phase counts from written + i, so the tone runs on smoothly across chunks.
            for (int i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = amplitude * std::sin(2.0f * 3.14159265f * 440.0f * float(written + i) / float(rate));
            vorbis_analysis_wrote(&dsp, chunk);
            written += chunk;
        } else {
            // Zero samples tell the encoder that the input is over. Only then does it mark a last
            // packet, whose page ends the outer loop.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append_page(out, page);
                    if (ogg_page_eos(&page))
                        end = true;
                }
            }
        }
    }
    // The info goes last because the encoder state refers to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::string write_file(const std::string& path, const Bytes& bytes)
{
    std::filesystem::path p(path);
    // A bare file name has no parent, so there is no folder to create.
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::string write_text(const std::string& path, const std::string& text)
{
    return write_file(path, Bytes(text.begin(), text.end()));
}

} // namespace sound_fixtures
