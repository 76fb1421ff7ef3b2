// Encodes a stereo buffer as Ogg Vorbis with libvorbisenc.
#include "OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <fstream>
#include <stdexcept>

namespace assetgen {

namespace {

// Owns the libvorbis encoder state for one file.
class Encoder {
public:
    // Set-up follows the order libvorbis needs: settings, tags, analysis state, block, then the
    // Ogg stream. The three headers are written before the constructor returns.
    Encoder(float quality, std::ofstream& out) : out_(out)
    {
        vorbis_info_init(&vi_);
        if (vorbis_encode_init_vbr(&vi_, 2, sample_rate, quality) != 0) {
            // A throwing constructor never reaches the destructor, so vi_ has to be cleared by
            // hand here.
            vorbis_info_clear(&vi_);
            throw std::runtime_error("vorbis encoder refused its settings");
        }
        vorbis_comment_init(&vc_);
        vorbis_comment_add_tag(&vc_, "ENCODER", "thumpit assetgen");
        vorbis_analysis_init(&vd_, &vi_);
        vorbis_block_init(&vd_, &vb_);
        ogg_stream_init(&os_, 0x4B495645);
        ogg_packet header, comments, code;
        vorbis_analysis_headerout(&vd_, &vc_, &header, &comments, &code);
        ogg_stream_packetin(&os_, &header);
        ogg_stream_packetin(&os_, &comments);
        ogg_stream_packetin(&os_, &code);
        // Flushing closes the header pages even if they are not full, so audio begins on a fresh
        // page, as Ogg Vorbis requires.
        ogg_page page;
        while (ogg_stream_flush(&os_, &page) != 0) write_page(page);
    }
    ~Encoder()
    {
        // Teardown runs in reverse of set-up: the block and analysis state go before the
        // vorbis_info they refer to.
        ogg_stream_clear(&os_);
        vorbis_block_clear(&vb_);
        vorbis_dsp_clear(&vd_);
        vorbis_comment_clear(&vc_);
        vorbis_info_clear(&vi_);
    }
    // A copy would share the libvorbis pointers and free them twice.
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Takes any number of frames. A call with 0 ends the stream, may pass null pointers and must
    // be the last one.
    void feed(const float* left, const float* right, int frames)
    {
        if (frames > 0) {
            float** in = vorbis_analysis_buffer(&vd_, frames);
            for (int i = 0; i < frames; ++i) {
                in[0][i] = left[i];
                in[1][i] = right[i];
            }
        }
        vorbis_analysis_wrote(&vd_, frames);  // 0 frames marks the end
        drain();
        if (frames == 0) {
            // The last page is rarely full, so pageout would hold it back; flush forces it out.
            ogg_page page;
            while (ogg_stream_flush(&os_, &page) != 0) write_page(page);
        }
    }

private:
    void drain()
    {
        while (vorbis_analysis_blockout(&vd_, &vb_) == 1) {
            // No packet is asked for here because packets come from the bitrate manager below,
            // which may return none or several per block.
            vorbis_analysis(&vb_, nullptr);
            vorbis_bitrate_addblock(&vb_);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd_, &packet)) {
                ogg_stream_packetin(&os_, &packet);
                ogg_page page;
                while (ogg_stream_pageout(&os_, &page) != 0) write_page(page);
            }
        }
    }
    void write_page(const ogg_page& page)
    {
        out_.write(reinterpret_cast<const char*>(page.header), page.header_len);
        out_.write(reinterpret_cast<const char*>(page.body), page.body_len);
    }

    std::ofstream& out_;
    vorbis_info vi_;
    vorbis_comment vc_;
    vorbis_dsp_state vd_;
    vorbis_block vb_;
    ogg_stream_state os_;
};

}  // namespace

// Feeds the buffer in chunks, then ends the stream: 10000 frames go in as 4096, 4096, 1808 and 0.
void write_ogg(const std::filesystem::path& file, const Track_Buffer& buf, float quality)
{
    std::ofstream out(file, std::ios::binary);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    {
        // The encoder keeps a reference to out, so it lives in an inner scope and is gone before
        // out is checked.
        Encoder enc(quality, out);
        const int chunk = 4096;
        for (size_t i = 0; i < buf.frames(); i += chunk) {
            int n = int(std::min<size_t>(chunk, buf.frames() - i));
            enc.feed(&buf.left[i], &buf.right[i], n);
        }
        enc.feed(nullptr, nullptr, 0);
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace assetgen
