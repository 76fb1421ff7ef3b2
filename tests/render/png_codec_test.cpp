// PNG decoding into 0xAARRGGBB pixels for every colour type, power-of-two
// canvases, and refusal of damaged or oversized images.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "RenderModules/KivePngCodec.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The libpng write callback for encode(), which passes its output buffer as the io pointer; libpng
// calls this several times for one image, so each call has to add at the end.
void append(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Encodes rows given in the file's own sample layout.
Bytes encode(unsigned w, unsigned h, int bit_depth, int color_type, const Bytes& samples,
             int interlace = PNG_INTERLACE_NONE, const std::vector<png_color>& palette = {},
             const Bytes& trns = {})
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // A function that returns a value cannot use the ASSERT macros, so the failure is only
        // recorded and the caller goes on with an empty buffer.
        ADD_FAILURE() << "encoding failed";
        return {};
    }
    png_set_write_fn(png, &out, append, nullptr);
    png_set_IHDR(png, info, w, h, bit_depth, color_type, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // The null last argument leaves out the single transparent colour that gray and RGB images
    // use, so `trns` only suits palette images: one alpha per entry from index 0, with later
    // entries opaque.
    if (!trns.empty())
        png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    // Writes the header chunks, so the size, palette and transparency must be set before it.
    png_write_info(png, info);
    // The row size follows from depth and colour type: two pixels take 1 byte at 1 bit gray and 12
    // bytes at 16 bit RGB. `samples` must hold h such rows, as nothing checks its length.
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(h);
    for (unsigned y = 0; y < h; ++y)
        rows[y] = const_cast<png_bytep>(samples.data() + y * row_bytes);
    // Takes whole rows even for Adam7, since png_write_image goes through the interlace passes
    // itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(Png_Codec, EveryColourTypeBecomesArgb)
{
    struct Case {
        const char* name;
        Bytes png;
        std::uint32_t first;
        std::uint32_t second;
    };
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
    // The expected values fix the conversion rules. Colour is not multiplied by alpha: gray 100
    // with alpha 0 stays 0x00646464. Bits are read from the top: 0x40 is 01000000, so black and
    // then white, with 1 widened to 255. The one-entry transparency list clears palette entry 0
    // and leaves entry 1 opaque. 16 bit samples are big-endian and come out as their high byte:
    // 0x0102, 0x0304, 0x0506 give 01, 03, 05.
    const Case cases[] = {
        {"rgba", encode(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {255, 0, 0, 128, 1, 2, 3, 255}),
         0x80FF0000, 0xFF010203},
        {"rgb", encode(2, 1, 8, PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60}), 0xFF0A141E,
         0xFF28323C},
        {"gray", encode(2, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 200}), 0xFF000000, 0xFFC8C8C8},
        {"gray alpha", encode(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {100, 0, 50, 255}), 0x00646464,
         0xFF323232},
        {"gray 1 bit", encode(2, 1, 1, PNG_COLOR_TYPE_GRAY, {0x40}), 0xFF000000, 0xFFFFFFFF},
        {"palette with transparency",
         encode(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, PNG_INTERLACE_NONE, palette, {0}),
         0x00FF0000, 0xFF0000FF},
        {"16 bit rgb", encode(2, 1, 16, PNG_COLOR_TYPE_RGB,
                              {0xFF, 0xFF, 0, 0, 0x80, 0x00, 1, 2, 3, 4, 5, 6}),
         0xFFFF0080, 0xFF010305},
    };
    for (const Case& c : cases) {
        kive_utility::Png_Image image;
        std::string reason;
        // Must be an ASSERT: a refused image has null pixels, which the checks below would read
        // through.
        ASSERT_TRUE(kive_utility::decode_png(c.png.data(), c.png.size(), false, image, &reason))
            << c.name << ": " << reason;
        EXPECT_EQ(image.width, 2u) << c.name;
        EXPECT_EQ(image.height, 1u) << c.name;
        EXPECT_EQ(image.pixels[0], c.first) << c.name << std::hex << " " << image.pixels[0];
        EXPECT_EQ(image.pixels[1], c.second) << c.name << std::hex << " " << image.pixels[1];
    }
}

TEST(Png_Codec, InterlacedImageDecodesWhole)
{
    // Each pixel's red is its own index (0 to 80, so it fits a byte), which makes a pixel put in
    // the wrong place by a pass visible. A side of 9 also leaves partly filled 8 x 8 interlace
    // blocks at the right and bottom.
    Bytes samples;
    for (int i = 0; i < 9 * 9; ++i)
        samples.insert(samples.end(), {static_cast<unsigned char>(i), 0, 0});
    const Bytes png = encode(9, 9, 8, PNG_COLOR_TYPE_RGB, samples, PNG_INTERLACE_ADAM7);
    kive_utility::Png_Image image;
    ASSERT_TRUE(kive_utility::decode_png(png.data(), png.size(), false, image));
    // Without the power-of-two canvas, rows follow each other at the image's width: index 10 is x
    // 1, y 1 and must be 0xFF0A0000.
    for (int i = 0; i < 81; ++i)
        ASSERT_EQ(image.pixels[i], 0xFF000000u | (static_cast<unsigned>(i) << 16)) << i;
}

TEST(Png_Codec, PowerOfTwoCanvasPutsTheImageTopLeft)
{
    Bytes samples(100 * 60 * 4, 0xFF);
    const Bytes png = encode(100, 60, 8, PNG_COLOR_TYPE_RGB_ALPHA, samples);
    kive_utility::Png_Image image;
    ASSERT_TRUE(kive_utility::decode_png(png.data(), png.size(), true, image));
    EXPECT_EQ(image.canvas_width, 128u);
    EXPECT_EQ(image.canvas_height, 64u);
    // Rows are canvas_width apart, not width. Index 59 * 128 + 99 is the image's last pixel, the
    // next one is the first padding column, and 63 * 128 + 127 is the canvas's last pixel; padding
    // is transparent zero.
    EXPECT_EQ(image.pixels[59 * 128 + 99], 0xFFFFFFFFu);
    EXPECT_EQ(image.pixels[59 * 128 + 100], 0u);
    EXPECT_EQ(image.pixels[63 * 128 + 127], 0u);
    // A size that is already a power of two is kept; only 65 moves up to the next one.
    EXPECT_EQ(kive_utility::next_power_of_two(1), 1u);
    EXPECT_EQ(kive_utility::next_power_of_two(64), 64u);
    EXPECT_EQ(kive_utility::next_power_of_two(65), 128u);
}

// Rewrites the IHDR size and its CRC, as a forged file would.
Bytes with_size(Bytes png, std::uint32_t w, std::uint32_t h)
{
    // PNG stores its integers with the high byte first.
    auto put = [&](std::size_t at, std::uint32_t v) {
        png[at] = static_cast<unsigned char>(v >> 24);
        png[at + 1] = static_cast<unsigned char>(v >> 16);
        png[at + 2] = static_cast<unsigned char>(v >> 8);
        png[at + 3] = static_cast<unsigned char>(v);
    };
    // The width follows 8 signature bytes, 4 of length and 4 of type, so it starts at 16, with the
    // height at 20.
    put(16, w);
    put(20, h);
    // The CRC covers the type and the 13 data bytes (17 from offset 12) but not the length. It
    // must be computed after both sizes are in place; with it correct, the header is refused for
    // its size and not for its checksum.
    put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
    return png;
}

TEST(Png_Codec, DamagedAndOversizedImagesAreRefused)
{
    const Bytes good = encode(4, 4, 8, PNG_COLOR_TYPE_RGB, Bytes(4 * 4 * 3, 7));
    Bytes bad_crc = good;
    bad_crc[30] ^= 0x55;
    Bytes bad_data = good;
    bad_data[good.size() - 16] ^= 0xFF; // inside the compressed pixels
    // "Truncated" loses the 12-byte IEND, the 4-byte pixel data CRC and the last 4 compressed
    // bytes. "Too tall" is a single row over the limit. "Larger than its data" unpacks to 52 bytes
    // (4 rows of 12 plus a filter byte), while one row of 4000 pixels needs 12001.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"not png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}},
        {"truncated", Bytes(good.begin(), good.end() - 20)},
        {"bad header crc", bad_crc},
        {"bad pixel data", bad_data},
        {"too wide", with_size(good, 100000, 4)},
        {"too tall", with_size(good, 4, kive_utility::max_image_side + 1)},
        {"zero size", with_size(good, 0, 4)},
        {"larger than its data", with_size(good, 4000, 4000)},
    };
    // A refusal has to give a reason and leave the image empty, so a caller never sees a size
    // without pixels.
    for (const auto& c : cases) {
        kive_utility::Png_Image image;
        std::string reason;
        EXPECT_FALSE(kive_utility::decode_png(c.second.data(), c.second.size(), true, image,
                                              &reason))
            << c.first;
        EXPECT_FALSE(reason.empty()) << c.first;
        EXPECT_EQ(image.pixels, nullptr) << c.first;
        EXPECT_EQ(image.width, 0u) << c.first;
    }
    // A null pointer is refused even with a nonzero size, and the reason argument may be left out.
    kive_utility::Png_Image none;
    EXPECT_FALSE(kive_utility::decode_png(nullptr, 100, false, none));
}

// A chunk put in after the header (just after the IHDR's 33 bytes), with
// its CRC; `declared` overrides the length field.
Bytes with_chunk(const Bytes& png, const char* type, const Bytes& body,
                 std::uint32_t declared = 0xFFFFFFFFu)
{
    // 0xFFFFFFFF stands for "use the body's real size", so that value itself cannot be forged
    // here.
    const std::uint32_t length = declared != 0xFFFFFFFFu ? declared
                                                         : static_cast<std::uint32_t>(body.size());
    Bytes chunk = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                   static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    // Skips the 4 length bytes, which a PNG chunk's CRC does not cover.
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, chunk.size() - 4));
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<unsigned char>(crc >> shift));
    Bytes out = png;
    // 33 is the 8-byte signature plus the 25-byte IHDR chunk (length, type, 13 data bytes, CRC),
    // so the new chunk lands on a chunk boundary.
    out.insert(out.begin() + 33, chunk.begin(), chunk.end());
    return out;
}

// Chunk lengths are checked against the data before libpng reads a chunk:
// a forged length must not make it take and clear that much memory.
TEST(Png_Codec, ForgedChunkLengthsAreRefusedBeforeDecoding)
{
    const Bytes good = encode(4, 4, 8, PNG_COLOR_TYPE_RGB, Bytes(4 * 4 * 3, 7));
    // 44 bytes: signature, header, and a text chunk that claims 2 GiB.
    Bytes forged(good.begin(), good.begin() + 33);
    for (unsigned char c : Bytes{0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't', 'a', 0, 'b'})
        forged.push_back(c);
    ASSERT_EQ(forged.size(), 44u);
    // One byte over the limit, and really present with a true length and CRC, so only the size
    // rule can refuse it.
    const std::string big(kive_utility::max_ancillary_chunk + 1, 'x');
    // The small letter at the start of "prVt" marks the chunk as ancillary. The cut at 40 leaves 7
    // bytes after the header, one short of a chunk's length and type.
    const struct {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"text claiming 2 GiB", forged, "chunk longer than the data"},
        {"length past the end", with_chunk(good, "tEXt", Bytes{'k', 0, 'v'}, 1000),
         "chunk longer than the data"},
        {"huge private chunk", with_chunk(good, "prVt", Bytes(big.begin(), big.end())),
         "ancillary chunk too large"},
        {"cut inside a chunk header", Bytes(good.begin(), good.begin() + 40), "truncated chunk"},
    };
    for (const auto& c : cases) {
        kive_utility::Png_Image image;
        std::string reason;
        EXPECT_FALSE(kive_utility::decode_png(c.bytes.data(), c.bytes.size(), true, image, &reason))
            << c.name;
        // Compares the whole text, so rewording a message in the codec means changing it here too.
        EXPECT_EQ(reason, c.reason) << c.name;
        EXPECT_EQ(image.pixels, nullptr) << c.name;
    }
    // A small text chunk is fine.
    const Bytes texted = with_chunk(good, "tEXt", Bytes{'k', 'e', 'y', 0, 'v'});
    kive_utility::Png_Image image;
    EXPECT_TRUE(kive_utility::decode_png(texted.data(), texted.size(), true, image));
}

// Each picture is limited in size, and all decoded pictures together in
// memory: small files of large empty images (a few KiB each) cannot add up
// to gigabytes. A freed picture gives its bytes back.
TEST(Png_Codec, AllPicturesTogetherStayWithinTheBudget)
{
    const std::size_t mib = std::size_t(1) << 20;
    // Pictures held elsewhere in the process may already count, so the budget and the checks are
    // relative to this start value.
    const std::size_t before = kive_utility::texture_bytes_in_use();
    kive_utility::set_texture_budget(before + 64 * mib);
    // 2048 x 2048 (16 MiB decoded) and 8192 x 8192 (256 MiB) of zeros.
    const Bytes small = encode(2048, 2048, 1, PNG_COLOR_TYPE_GRAY, Bytes(2048 / 8 * 2048, 0));
    const Bytes huge = encode(8192, 8192, 1, PNG_COLOR_TYPE_GRAY, Bytes(8192 / 8 * 8192, 0));
    EXPECT_LT(huge.size(), 64u << 10) << "a tiny file";
    std::vector<kive_utility::Png_Image> held(4);
    for (auto& image : held)
        ASSERT_TRUE(kive_utility::decode_png(small.data(), small.size(), true, image));
    // The fourth picture lands exactly on the budget: reaching it is allowed, only passing it is
    // refused.
    EXPECT_EQ(kive_utility::texture_bytes_in_use(), before + 64 * mib);
    struct {
        const char* name;
        const Bytes& bytes;
        const char* reason;
    } refused[] = {
        {"one more small picture", small, "its 16 MiB of pixels would pass the budget of"},
        {"a huge one", huge, "its 256 MiB of pixels would pass the budget of"},
    };
    for (const auto& c : refused) {
        kive_utility::Png_Image image;
        std::string reason;
        EXPECT_FALSE(kive_utility::decode_png(c.bytes.data(), c.bytes.size(), true, image, &reason)) << c.name;
        // rfind from position 0 tests for a prefix, because the budget's size follows and depends
        // on `before`.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
        EXPECT_NE(reason.find("TextureBudget"), std::string::npos) << reason;
    }
    // Dropping one held picture frees 16 MiB, exactly the room the next decode needs.
    held.pop_back();
    kive_utility::Png_Image again;
    EXPECT_TRUE(kive_utility::decode_png(small.data(), small.size(), true, again));
    held.clear();
    // Assigning an empty image releases the pixels `again` held; both it and `held` must be
    // emptied before the count can return to its start.
    again = kive_utility::Png_Image();
    EXPECT_EQ(kive_utility::texture_bytes_in_use(), before);
    // The budget is shared by the whole process, so it is put back for later tests; 0 selects the
    // default.
    kive_utility::set_texture_budget(0);
    EXPECT_EQ(kive_utility::texture_budget(), kive_utility::default_texture_budget);
}

TEST(Png_Codec, WriteRefusesNothingToWrite)
{
    const std::uint32_t pixel = 0xFFFFFFFF;
    std::string reason;
    EXPECT_FALSE(kive_utility::write_png_file("/tmp/never.png", nullptr, 1, 1, 1, &reason));
    EXPECT_FALSE(kive_utility::write_png_file("/tmp/never.png", &pixel, 2, 1, 1, &reason));
    // Has a real pixel and a size of one, so what fails here is opening a file in a directory that
    // does not exist.
    EXPECT_FALSE(kive_utility::write_png_file("/no/such/dir/x.png", &pixel, 1, 1, 1, &reason));
}

} // namespace
