// TrueType fonts on the real render system (offscreen GL): letter cells,
// blank letters, the cache's upload paths and its full-cache refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveLabel.h"
#include "KiveRoot.h"
#include "RenderModules/KiveRenderSystemGl.h"

using namespace kive;

namespace {

const std::string fixtures = std::string(TEST_FIXTURES_DIR) + "/fonts/fixtures/";

class TtfFontTest : public ::testing::Test {
protected:
    TtfFontTest() : root("/nonexistent/Kive.cfg")
    {
        root.initialise("fonts");
        std::vector<Resource*> created;
        Font_Manager::singleton()->load_script(fixtures + "cjk.font", &created);
        for (Resource* r : created)
            r->load();
    }

    Ttf_Font* font(const std::string& name)
    {
        return dynamic_cast<Ttf_Font*>(Font_Manager::singleton()->get_resource(name));
    }

    static std::vector<unsigned> pixels_of(Render_Texture* texture)
    {
        const int w = static_cast<int>(texture->get_size().width);
        const int h = static_cast<int>(texture->get_size().height);
        std::vector<unsigned> out(static_cast<std::size_t>(w) * h);
        unsigned* p = texture->lock(true, 0, 0, 0, 0);
        if (!p)
            return {};
        const unsigned pitch = texture->get_pitch() / sizeof(unsigned);
        for (int y = 0; y < h; ++y)
            std::memcpy(&out[static_cast<std::size_t>(y) * w], p + static_cast<std::size_t>(y) * pitch,
                        static_cast<std::size_t>(w) * sizeof(unsigned));
        texture->unlock();
        return out;
    }

    Root root;
};

} // namespace

TEST_F(TtfFontTest, SpaceIsABlankHalfCellAndLettersHaveAdvanceByLineHeight)
{
    Ttf_Font* f = font("Cjk16");
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->is_loaded());
    Font_Letter* space = f->get_letter(32);
    EXPECT_FLOAT_EQ(space->size.x, 8);
    EXPECT_FLOAT_EQ(space->size.y, 8);
    Font_Letter* a = f->get_letter('A');
    EXPECT_GT(a->size.x, 0);
    EXPECT_FLOAT_EQ(a->size.y, 16);
    EXPECT_EQ(f->get_letter('A'), a) << "a cached letter is not rendered again";
    // The next cell starts after the advance and the 5-pixel spacing.
    Font_Letter* b = f->get_letter('B');
    EXPECT_FLOAT_EQ(b->pos.x, a->pos.x + a->size.x + 5);
    EXPECT_FLOAT_EQ(b->pos.y, a->pos.y);
    // A blank letter shows a part of the cache that stays transparent.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(f->cache_alpha(static_cast<int>(space->pos.x) + x, static_cast<int>(space->pos.y) + y), 0);
}

TEST_F(TtfFontTest, ChineseLettersGetBitmapsAndPunctuationBlankCells)
{
    Ttf_Font* f = font("Cjk16");
    Font_Letter* zhong = f->get_letter(0x4E2D);
    EXPECT_GT(zhong->size.x, 10);
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < static_cast<int>(zhong->size.x); ++x)
            covered += f->cache_alpha(static_cast<int>(zhong->pos.x) + x, static_cast<int>(zhong->pos.y) + y) > 128;
    EXPECT_GT(covered, 20);
    Font_Letter* comma = f->get_letter(0xFF0C); // full-width comma lies above the ideographs
    EXPECT_FLOAT_EQ(comma->size.x, 8);
}

TEST_F(TtfFontTest, PartialUploadDrawsTheSamePixelsAsWholeUpload)
{
    Ttf_Font* partial = font("Cjk16");
    Ttf_Font* whole = font("Cjk16Whole");
    whole->set_glyph_upload(Glyph_Upload::whole);
    const std::u16string text = u"\u6253\u5730\u9F20\u91D1\u5E01ABCxyz123\u96F7\u9524";
    for (char16_t c : text) {
        partial->get_letter(c);
        whole->get_letter(c);
    }
    const std::vector<unsigned> a = pixels_of(partial->get_texture());
    const std::vector<unsigned> b = pixels_of(whole->get_texture());
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    unsigned opaque = 0;
    for (unsigned p : a)
        opaque += (p >> 24) > 200;
    EXPECT_GT(opaque, 200u);
}

TEST_F(TtfFontTest, FullCacheRefusesNewLettersAndKeepsEarlierCells)
{
    Ttf_Font* f = font("Huge");
    Font_Letter* first = f->get_letter(0x4E00);
    const Point first_pos = first->pos;
    int refused = 0;
    for (unsigned short code = 0x4E01; code < 0x4E01 + 40; ++code) {
        Font_Letter* l = f->get_letter(code);
        if (l->size.x == 100 && l->size.y == 100)
            ++refused;
        else
            EXPECT_LE(l->pos.y + 200, 1024 - 100);
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(f->get_letter(0x4E00), first);
    EXPECT_FLOAT_EQ(first->pos.x, first_pos.x);
    EXPECT_FLOAT_EQ(first->pos.y, first_pos.y);
}

TEST_F(TtfFontTest, UnloadRemovesTheCacheTextureAndReloadWorks)
{
    Ttf_Font* f = font("Title");
    f->get_letter('K');
    const std::string cache = f->get_cache_name();
    f->unload();
    EXPECT_EQ(f->get_texture(), nullptr);
    EXPECT_EQ(f->get_max_height(), 0);
    EXPECT_THROW(root.render_system()->get_texture(cache), render_error);
    f->set_max_height(44);
    f->load();
    EXPECT_NE(f->get_letter('K'), nullptr);
}

TEST_F(TtfFontTest, ChineseLabelIsDrawnOnScreen)
{
    auto* rs = dynamic_cast<Render_System_Gl*>(root.render_system());
    ASSERT_NE(rs, nullptr);
    Label label("\xE6\x89\x93\xE5\x9C\xB0\xE9\xBC\xA0 Thump!", "Title", Point(0, 0));
    label.set_position(Point(100, 300));
    label.set_color(Color(255, 220, 0));
    ASSERT_GT(label.get_size().width, 150);
    ASSERT_TRUE(rs->begin_scene());
    rs->clear(0xFF202040u);
    label.draw();
    const int w = root.config_options()->width;
    const int h = root.config_options()->height;
    const std::vector<std::uint32_t> rows = rs->read_pixels(0, 0, w, h);
    rs->end_scene();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(w) * h);

    // Yellow text pixels inside the label's box (rows top down), none far outside.
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = rows[static_cast<std::size_t>(y) * w + x];
            const bool yellow = ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 170 && (p & 0xFF) < 80;
            const bool in_box = x >= 95 && x <= 105 + label.get_size().width && h - y >= 295 &&
                                h - y <= 305 + label.get_size().height;
            (in_box ? inside : outside) += yellow;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);

    // Keep the picture for a human look.
    Render_Texture* shot = rs->create_texture("label-shot", w, h);
    shot->ckeck_loaded();
    if (unsigned* p = shot->lock(false, 0, 0, w, h)) {
        const unsigned pitch = shot->get_pitch() / sizeof(unsigned);
        for (int y = 0; y < h; ++y)
            std::memcpy(p + static_cast<std::size_t>(y) * pitch, &rows[static_cast<std::size_t>(y) * w],
                        static_cast<std::size_t>(w) * sizeof(unsigned));
        shot->unlock();
        shot->save_to_file("label-shot.png");
    }
}
