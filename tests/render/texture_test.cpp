// Textures on the GL device: power-of-two sizes with the image at the top
// left, lazy decoding, lock/unlock, PNG saving and refusal of bad bytes.
#include "gl_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "KiveError.h"
#include "RenderModules/KivePngCodec.h"
#include "RenderModules/KiveRenderTextureGl.h"

using namespace render_test;

namespace {

class Texture_Test : public Gl_Fixture {
protected:
    std::string temp_path(const std::string& leaf)
    {
        const std::string path = "/tmp/kive-render-test-" + std::to_string(getpid()) + "-" + leaf;
        files_.push_back(path);
        return path;
    }

    void TearDown() override
    {
        for (const std::string& f : files_)
            std::remove(f.c_str());
        Gl_Fixture::TearDown();
    }

    // A w x h image: opaque colour inside, with a distinct top-left texel.
    std::vector<std::uint32_t> image(unsigned w, unsigned h, std::uint32_t fill)
    {
        std::vector<std::uint32_t> pixels(w * h, fill);
        pixels[0] = 0xFF00FF00;
        return pixels;
    }

    std::vector<unsigned char> png_bytes(const std::vector<std::uint32_t>& pixels, unsigned w,
                                         unsigned h)
    {
        const std::string path = temp_path("image.png");
        EXPECT_TRUE(kive_utility::write_png_file(path, pixels.data(), w, h, w));
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<std::string> files_;
};

TEST_F(Texture_Test, ImageSitsTopLeftOfAPowerOfTwoTexture)
{
    const auto bytes = png_bytes(image(100, 60, 0xFFFF0000), 100, 60);
    kive::Render_Texture* t = rs_->create_texture("decoded", 1, 1);
    t->load_from_memory(bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(t->get_size().width, 128.0f);
    EXPECT_EQ(t->get_size().height, 64.0f);
    EXPECT_EQ(t->get_original_data_size().width, 128.0f);
    unsigned* p = t->lock(true, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(t->get_pitch(), 128u * 4u);
    EXPECT_EQ(p[0], 0xFF00FF00u);
    EXPECT_EQ(p[59 * 128 + 99], 0xFFFF0000u);
    EXPECT_EQ(p[59 * 128 + 100], 0x00000000u); // right of the image
    EXPECT_EQ(p[60 * 128 + 0], 0x00000000u);   // below it
    t->unlock();

    // Drawn over the whole geometry, the image's top row is at the top.
    begin(0xFF0000FF);
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(0.6f, 95.6f), 0xFF00FF00u, 0);
    EXPECT_RGB_NEAR(pixel_at(50, 70), 0xFFFF0000u, 0);
    EXPECT_RGB_NEAR(pixel_at(120, 70), 0xFF0000FFu, 0); // transparent texels
    end();
}

TEST_F(Texture_Test, FileTextureReadsNowAndDecodesAtFirstUse)
{
    if (!root_->resource_provider())
        GTEST_SKIP() << "the root has no resource provider yet";
    const std::string path = temp_path("file.png");
    const auto pixels = image(100, 60, 0xFF123456);
    ASSERT_TRUE(kive_utility::write_png_file(path, pixels.data(), 100, 60, 100));
    kive::Render_Texture* t = rs_->load_texture(path);
    EXPECT_EQ(t->get_size().width, 0.0f); // bytes read, nothing decoded
    EXPECT_EQ(t->lock(true, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(rs_->load_texture(path), t);
    std::remove(path.c_str()); // already read: decoding needs no file
    t->ckeck_loaded();
    EXPECT_EQ(t->get_size().width, 128.0f);
    EXPECT_EQ(t->get_size().height, 64.0f);
}

TEST_F(Texture_Test, LoadingThreadReadsWhileTheDrawingThreadCreates)
{
    const std::string path = temp_path("shared.png");
    const auto pixels = image(4, 4, 0xFFFFFFFF);
    ASSERT_TRUE(kive_utility::write_png_file(path, pixels.data(), 4, 4, 4));
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back(temp_path("copy" + std::to_string(i) + ".png"));
        std::ifstream in(path, std::ios::binary);
        std::ofstream out(names.back(), std::ios::binary);
        out << in.rdbuf();
    }
    std::thread loader([&]() {
        for (const std::string& name : names)
            rs_->load_texture(name);
    });
    for (int i = 0; i < 40; ++i)
        rs_->create_texture("main" + std::to_string(i), 4, 4);
    loader.join();
    for (const std::string& name : names) {
        kive::Render_Texture* t = rs_->get_texture(name);
        t->ckeck_loaded();
        EXPECT_EQ(t->get_size().width, 4.0f);
    }
    EXPECT_NE(rs_->get_texture("main39"), nullptr);
}

TEST_F(Texture_Test, MissingFileRegistersNothing)
{
    if (!root_->resource_provider())
        GTEST_SKIP() << "the root has no resource provider yet";
    EXPECT_THROW(rs_->load_texture("./no/such/texture.png"), kive::resource_error);
    EXPECT_THROW(rs_->get_texture("./no/such/texture.png"), kive::render_error);
}

TEST_F(Texture_Test, BytesThatDoNotDecodeAreRefusedEveryTime)
{
    auto good = png_bytes(image(8, 8, 0xFFFFFFFF), 8, 8);
    std::vector<std::vector<unsigned char>> bad = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
        std::vector<unsigned char>(good.begin(), good.begin() + good.size() / 2), // truncated
        {'D', 'D', 'S', ' ', 0, 0, 0, 0},
    };
    auto corrupt = good;
    corrupt[40] ^= 0xFF; // breaks a chunk's CRC
    bad.push_back(corrupt);
    for (const auto& bytes : bad) {
        kive::Render_Texture* t = rs_->create_texture("bad", 4, 4);
        try {
            t->load_from_memory(bytes.data(), static_cast<unsigned>(bytes.size()));
            ADD_FAILURE() << "decoded " << bytes.size() << " bad bytes";
        } catch (const kive::render_error& e) {
            // The texture's name and the decoder's own reason follow.
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("CreateTexture failed bad: ", 0), 0u) << what;
            EXPECT_GT(what.size(), std::string("CreateTexture failed bad: ").size()) << what;
        }
        EXPECT_EQ(t->get_size().width, 0.0f);
        EXPECT_EQ(t->lock(true, 0, 0, 0, 0), nullptr);
        ASSERT_TRUE(rs_->remove_texture("bad"));
        delete t;
    }
}

TEST_F(Texture_Test, UndecodableFileTextureKeepsRefusingAtCheckLoaded)
{
    if (!root_->resource_provider())
        GTEST_SKIP() << "the root has no resource provider yet";
    const std::string path = temp_path("garbage.png");
    {
        std::ofstream out(path, std::ios::binary);
        out << "this is not a picture";
    }
    kive::Render_Texture* t = rs_->load_texture(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            t->ckeck_loaded();
            ADD_FAILURE() << "garbage decoded";
        } catch (const kive::render_error& e) {
            EXPECT_EQ(std::string(e.what()), "CreateTexture failed " + path + ": not a PNG image");
        }
    }
    EXPECT_EQ(t->get_size().width, 0.0f);
    // Drawing it is refused the same way, never a crash.
    begin();
    rs_->render_quad(quad(0, 0, 10, 10, 0xFFFFFFFF, t));
    end();
}

TEST_F(Texture_Test, BlankTextureIsCreatedAtCheckLoaded)
{
    kive::Render_Texture* t = rs_->create_texture("blank", 100, 3);
    EXPECT_EQ(t->lock(false, 0, 0, 0, 0), nullptr); // not made yet
    t->ckeck_loaded();
    EXPECT_EQ(t->get_size().width, 128.0f);
    EXPECT_EQ(t->get_size().height, 4.0f);
    unsigned* p = t->lock(true, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0u);
    t->unlock();
    EXPECT_THROW(rs_->create_texture("zero", 0, 4)->ckeck_loaded(), kive::render_error);
}

TEST_F(Texture_Test, LockedRectangleReachesTheDeviceAtUnlock)
{
    kive::Render_Texture* t = solid_texture("canvas", 0xFFFF0000, 16, 16);
    // Rectangles outside the texture are refused; only one lock at a time.
    EXPECT_EQ(t->lock(false, 10, 10, 8, 8), nullptr);
    EXPECT_EQ(t->lock(false, -1, 0, 2, 2), nullptr);
    unsigned* p = t->lock(false, 8, 0, 8, 16); // the right half, top to bottom
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(t->lock(false, 0, 0, 0, 0), nullptr);
    const unsigned pitch = t->get_pitch() / 4;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x)
            p[y * pitch + x] = 0xFF0000FF;
    t->unlock();
    begin();
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(30, 48), 0xFFFF0000u, 0);
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFF0000FFu, 0);
    end();
    // A read-only lock changes nothing on the device.
    p = t->lock(true, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    t->unlock();
}

TEST_F(Texture_Test, NewPixelsForTheBoundTextureShowInTheSameFrame)
{
    kive::Render_Texture* t = solid_texture("changing", 0xFFFF0000, 8, 8);
    const auto green = png_bytes(image(8, 8, 0xFF00FF00), 8, 8);
    begin();
    rs_->render_quad(quad(0, 0, 64, 96, 0xFFFFFFFF, t));
    t->load_from_memory(green.data(), static_cast<unsigned>(green.size()));
    rs_->render_quad(quad(64, 0, 128, 96, 0xFFFFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(30, 48), 0xFFFF0000u, 0);  // drawn before the change
    EXPECT_RGB_NEAR(pixel_at(100, 48), 0xFF00FF00u, 0); // the new pixels
    end();
}

// The device may hold a texture as current while it has no pixels yet (it
// draws untextured); once pixels arrive the next quad must show them.
TEST_F(Texture_Test, PixelsArrivingAfterTheFirstBindAreDrawn)
{
    kive::Render_Texture* blank = rs_->create_texture("late", 8, 8);
    const std::string path = temp_path("late.png");
    const auto pixels = image(8, 8, 0xFF0000FF);
    ASSERT_TRUE(kive_utility::write_png_file(path, pixels.data(), 8, 8, 8));
    kive::Render_Texture* file = root_->resource_provider() ? rs_->load_texture(path) : nullptr;
    begin();
    rs_->render_quad(quad(0, 0, 16, 16, 0xFFFFFFFF, blank));
    blank->ckeck_loaded();
    unsigned* p = blank->lock(false, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    std::fill(p, p + 64, 0xFFFF0000u);
    blank->unlock();
    rs_->render_quad(quad(32, 0, 48, 16, 0xFFFFFFFF, blank));
    if (file) {
        rs_->render_quad(quad(64, 0, 80, 16, 0xFFFFFFFF, file));
        file->ckeck_loaded();
        rs_->render_quad(quad(96, 0, 112, 16, 0xFFFFFFFF, file));
    }
    EXPECT_RGB_NEAR(pixel_at(8, 8), 0xFFFFFFFFu, 0);   // no pixels yet: untextured
    EXPECT_RGB_NEAR(pixel_at(40, 8), 0xFFFF0000u, 0);  // the blank texture, filled
    if (file)
        EXPECT_RGB_NEAR(pixel_at(104, 8), 0xFF0000FFu, 0); // the file, uploaded
    end();
}

TEST_F(Texture_Test, SavedPngDecodesToTheSamePixels)
{
    kive::Render_Texture* t = solid_texture("to-save", 0x80102030, 4, 2);
    unsigned* p = t->lock(false, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    p[1] = 0xFFFFFFFF;
    t->unlock();
    const std::string path = temp_path("saved.png");
    t->save_to_file(path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    kive_utility::Png_Image back;
    ASSERT_TRUE(kive_utility::decode_png(bytes.data(), bytes.size(), false, back));
    EXPECT_EQ(back.width, 4u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.pixels[0], 0x80102030u);
    EXPECT_EQ(back.pixels[1], 0xFFFFFFFFu);
    EXPECT_THROW(t->save_to_file("/no/such/dir/x.png"), kive::render_error);
}

} // namespace

namespace {

// What a rectangle of a texture can show follows its present pixels: asked
// again after new pixels, and after more rectangles than the texture keeps
// answers for, the answer is made anew, never an old one.
TEST_F(Texture_Test, CoverOfARectangleFollowsNewPixels)
{
    kive::Render_Texture* t = solid_texture("cells", 0x00000000u, 64, 64);
    auto fill = [t](std::uint32_t argb) {
        unsigned* p = t->lock(false, 0, 0, 0, 0);
        ASSERT_NE(p, nullptr);
        std::fill(p, p + 64 * 64, argb);
        t->unlock();
    };
    const kive::Texel_Cover* clear = t->cover(16, 16, 16, 16);
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->pieces.empty());
    EXPECT_EQ(t->cover(16, 16, 16, 16), clear); // the same answer while nothing changed

    fill(0xFF336699u);
    const kive::Texel_Cover* opaque = t->cover(16, 16, 16, 16);
    ASSERT_NE(opaque, nullptr);
    ASSERT_EQ(opaque->pieces.size(), 1u);
    EXPECT_TRUE(opaque->opaque);

    // Rectangles by the thousand (a moving source rectangle) drop the old
    // answers; the one asked for again is still right.
    for (int w = 1; w <= 64; ++w)
        for (int x = 0; x + w <= 64; ++x)
            ASSERT_NE(t->cover(x, 0, w, 1), nullptr);
    fill(0x80336699u);
    const kive::Texel_Cover* half = t->cover(16, 16, 16, 16);
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->pieces.size(), 1u);
    EXPECT_FALSE(half->opaque);
    EXPECT_FALSE(half->opaque_or_clear);
}

} // namespace
