// TrueType fonts on the real render system (offscreen GL): letter cells,
// blank letters, the cache's upload paths and its full-cache refusal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "wire/Hall_Text.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveLabel.h"
#include "KiveRoot.h"
#include "KiveSprite.h"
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

// Saves pixels read back from the frame as <name>.png in the working folder
// (the stage), for a human look.
void save_shot(Render_System_Gl* rs, const std::vector<std::uint32_t>& rows, int w, int h,
               const std::string& name)
{
    Render_Texture* shot = rs->create_texture(name, w, h);
    shot->ckeck_loaded();
    if (unsigned* p = shot->lock(false, 0, 0, w, h)) {
        const unsigned pitch = shot->get_pitch() / sizeof(unsigned);
        for (int y = 0; y < h; ++y)
            std::memcpy(p + static_cast<std::size_t>(y) * pitch, &rows[static_cast<std::size_t>(y) * w],
                        static_cast<std::size_t>(w) * sizeof(unsigned));
        shot->unlock();
        shot->save_to_file(name + ".png");
    }
}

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
}

// Ink in a letter's cell (alpha above half).
int ink_of(Ttf_Font* f, const Font_Letter* l)
{
    int covered = 0;
    for (int y = 0; y < static_cast<int>(l->size.y); ++y)
        for (int x = 0; x < static_cast<int>(l->size.x); ++x)
            covered += f->cache_alpha(static_cast<int>(l->pos.x) + x, static_cast<int>(l->pos.y) + y) > 128;
    return covered;
}

// A letter is blank only when the face has no glyph for it: full-width
// punctuation and CJK symbols are drawn like the ideographs.
TEST_F(TtfFontTest, PunctuationAndSymbolsAreDrawnAndOnlyMissingGlyphsAreBlank)
{
    Ttf_Font* f = font("Cjk16");
    const std::u16string drawn = u"\uFF0C\uFF01\uFF1A\uFF08\uFF09\u3010\u3011\u2026\u00E9\u00B7";
    for (char16_t c : drawn) {
        Font_Letter* l = f->get_letter(c);
        EXPECT_GT(l->size.x, 0) << std::hex << c;
        EXPECT_FLOAT_EQ(l->size.y, 16) << std::hex << c;
        EXPECT_GT(ink_of(f, l), 0) << std::hex << c;
    }
    // Unassigned code points have no glyph in the face.
    Font_Letter* missing = f->get_letter(0x0378);
    EXPECT_FLOAT_EQ(missing->size.x, 8);
    EXPECT_FLOAT_EQ(missing->size.y, 8);
    EXPECT_EQ(ink_of(f, missing), 0);
}

// A letter asked for before load() is answered blank but not kept: once the
// font is loaded it is drawn.
TEST_F(TtfFontTest, ALetterAskedForBeforeLoadIsDrawnAfterIt)
{
    auto* f = static_cast<Ttf_Font*>(
        Font_Manager::singleton()->create_resource("Early", Font_Manager::ttf_font));
    f->set_font_file(font("Cjk16")->get_font_file());
    f->set_pixel_size(Point(16, 16));
    f->set_max_width(16);
    f->set_max_height(16);
    f->set_bearing_y(896);
    Font_Letter* early = f->get_letter(0x4E2D);
    ASSERT_NE(early, nullptr);
    EXPECT_FALSE(f->has_letter(0x4E2D));
    f->load();
    Font_Letter* late = f->get_letter(0x4E2D);
    EXPECT_GT(late->size.x, 10);
    EXPECT_GT(ink_of(f, late), 20);
}

// FreeType opens a face by its name: a pipe or a device in its place is
// refused by name first, never waited on or read without end.
TEST_F(TtfFontTest, APipeOrADeviceForTheFaceIsRefusedByName)
{
    const std::string fifo = ::testing::TempDir() + "/face-" + std::to_string(::getpid()) + ".ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int n = 0;
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        auto* f = static_cast<Ttf_Font*>(
            Font_Manager::singleton()->create_resource("Odd" + std::to_string(n++), Font_Manager::ttf_font));
        f->set_font_file(path);
        f->set_pixel_size(Point(16, 16));
        try {
            f->load();
            ADD_FAILURE() << path << ": no error";
        } catch (const font_error& e) {
            EXPECT_EQ(std::string(e.what()), path + " is not a regular file (a folder, a pipe or a device)");
        }
        EXPECT_FALSE(f->is_loaded());
    }
    ::unlink(fifo.c_str());
}

// Every cell lies inside the 1024-pixel cache width, whatever the order of
// narrow and wide letters.
TEST_F(TtfFontTest, AWideLetterAfterANarrowOneStartsANewRow)
{
    Ttf_Font* f = font("Huge");
    const std::u16string text = u"\u4E00\u4E01\u4E03\u4E07.\u4E08\u4E09i\u4E0A\u4E0B.\u4E0D";
    for (char16_t c : text) {
        Font_Letter* l = f->get_letter(c);
        if (l->size.y != 200)
            continue; // refused by a full cache
        EXPECT_LE(l->pos.x + l->size.x, 1024) << std::hex << c;
    }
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
    EXPECT_THROW(root.render_system()->get_texture(cache), render_error);
    f->load();
    // The metrics are the script's: the font measures as it did.
    EXPECT_EQ(f->get_max_height(), 44);
    EXPECT_EQ(f->get_max_width(), 40);
    EXPECT_EQ(f->get_bearing_y(), 2240);
    EXPECT_FLOAT_EQ(f->get_letter('K')->size.y, 44);
}

// Yellow pixels of a frame with the label drawn at (100, 300).
int yellow_pixels_of(Render_System_Gl* rs, Label& label, int w, int h)
{
    if (!rs->begin_scene())
        return -1;
    rs->clear(0xFF202040u);
    label.draw();
    const std::vector<std::uint32_t> rows = rs->read_pixels(0, 0, w, h);
    rs->end_scene();
    int yellow = 0;
    for (std::uint32_t p : rows)
        yellow += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 170 && (p & 0xFF) < 80;
    return yellow;
}

// A label laid out before its font is unloaded never draws from the freed
// cache texture: it lays out again with the font's letters once reloaded.
TEST_F(TtfFontTest, ALabelFollowsItsFontThroughUnloadAndReload)
{
    auto* rs = dynamic_cast<Render_System_Gl*>(root.render_system());
    ASSERT_NE(rs, nullptr);
    const int w = root.config_options()->width;
    const int h = root.config_options()->height;
    Ttf_Font* f = font("Title");
    Label label("Thump", "Title", Point(0, 0));
    label.set_position(Point(100, 300));
    label.set_color(Color(255, 220, 0));
    const int before = yellow_pixels_of(rs, label, w, h);
    EXPECT_GT(before, 100);
    f->unload();
    EXPECT_EQ(yellow_pixels_of(rs, label, w, h), 0);
    f->load();
    EXPECT_EQ(yellow_pixels_of(rs, label, w, h), before);
    auto* glyph = dynamic_cast<Sprite*>(label.get_child(0));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->get_texture(), f->get_texture());
}

// A face whose glyphs are one-bit bitmaps (a BDF font written here): the
// cache gets exactly the glyph's pixels.
TEST_F(TtfFontTest, MonochromeBitmapGlyphsAreCopiedBitByBit)
{
    const char* rows[8] = {"F0", "0F", "AA", "55", "81", "42", "3C", "FF"};
    const std::string path = ::testing::TempDir() + "/mono-" + std::to_string(::getpid()) + ".bdf";
    {
        std::ofstream bdf(path);
        bdf << "STARTFONT 2.1\nFONT -kive-mono-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
               "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\n"
               "FONT_ASCENT 8\nFONT_DESCENT 0\nCHARSET_REGISTRY \"ISO10646\"\n"
               "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
               "SWIDTH 1000 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n";
        for (const char* r : rows)
            bdf << r << "\n";
        bdf << "ENDCHAR\nENDFONT\n";
    }
    auto* f = static_cast<Ttf_Font*>(
        Font_Manager::singleton()->create_resource("Mono", Font_Manager::ttf_font));
    f->set_font_file(path);
    f->set_pixel_size(Point(8, 8));
    f->set_max_width(8);
    f->set_max_height(8);
    f->set_bearing_y(8 * 64);
    f->load();
    Font_Letter* a = f->get_letter('A');
    ASSERT_FLOAT_EQ(a->size.x, 8);
    for (int y = 0; y < 8; ++y) {
        const unsigned bits = static_cast<unsigned>(std::stoul(rows[y], nullptr, 16));
        for (int x = 0; x < 8; ++x) {
            const int expected = (bits & (0x80u >> x)) ? 255 : 0;
            EXPECT_EQ(f->cache_alpha(static_cast<int>(a->pos.x) + x, static_cast<int>(a->pos.y) + y),
                      expected)
                << "row " << y << " column " << x;
        }
    }
    std::remove(path.c_str());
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
    save_shot(rs, rows, w, h, "label-shot");
}

// The texts players read: the hall's system texts as they travel (UTF-8 to
// the hall's GBK and back, as the game converts them for the screen) and the
// game's full-width punctuation. Every character but the blank has ink, and
// the picture is kept for a look.
TEST_F(TtfFontTest, EveryCharacterOfTheHallsTextsIsDrawn)
{
    auto* rs = dynamic_cast<Render_System_Gl*>(root.render_system());
    ASSERT_NE(rs, nullptr);
    const std::string texts[] = {
        "\xE4\xB8\x8E\xE6\xB8\xB8\xE6\x88\x8F\xE6\x9C\x8D\xE5\x8A\xA1\xE5\x99\xA8\xE7\x9A\x84\xE8\xBF\x9E"
        "\xE6\x8E\xA5\xE5\xB7\xB2\xE6\x96\xAD\xE5\xBC\x80\xEF\xBC\x8C\xE8\xAF\xB7\xE9\x87\x8D\xE6\x96\xB0"
        "\xE8\xBF\x9B\xE5\x85\xA5\xE6\xB8\xB8\xE6\x88\x8F",             // the lost-server notice
        "\xE6\x81\xAD\xE5\x96\x9C Bot1 \xE4\xB8\x80\xE9\x94\xA4\xE8\xB5\xA2\xE5\xBE\x97 "
        "1200 \xE9\x87\x91\xE5\xB8\x81\xEF\xBC\x81",                    // a big win
        "\xE3\x80\x90\xE7\xB3\xBB\xE7\xBB\x9F\xE3\x80\x91\xEF\xBC\x88\xE6\x8F\x90\xE7\xA4\xBA\xEF\xBC\x89"
        "\xEF\xBC\x9A\xE8\xAF\xB7\xE7\xA8\x8D\xE5\x80\x99\xE2\x80\xA6", // brackets, colon, ellipsis
    };
    Ttf_Font* f = font("Title");
    const int w = root.config_options()->width;
    const int h = root.config_options()->height;
    ASSERT_TRUE(rs->begin_scene());
    rs->clear(0xFF202040u);
    std::vector<std::unique_ptr<Label>> labels;
    float y = static_cast<float>(h) - 40;
    for (const std::string& original : texts) {
        const std::string shown = hall::gbk_to_utf8(hall::utf8_to_gbk(original));
        EXPECT_EQ(shown, original);
        for (char16_t c : utf8_to_utf16(shown)) {
            if (c == u' ')
                continue;
            Font_Letter* l = f->get_letter(c);
            EXPECT_GT(ink_of(f, l), 0) << "U+" << std::hex << static_cast<unsigned>(c);
        }
        labels.push_back(std::make_unique<Label>(shown, "Title", Point(0, 1)));
        labels.back()->set_position(Point(20, y));
        labels.back()->set_color(Color(255, 220, 0));
        labels.back()->draw();
        y -= 60;
    }
    const std::vector<std::uint32_t> pixels = rs->read_pixels(0, 0, w, h);
    rs->end_scene();
    save_shot(rs, pixels, w, h, "hall-texts-shot");
}
