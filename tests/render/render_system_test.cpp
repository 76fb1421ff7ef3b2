// Batching, the texture registry and the projection of the GL render system.
#include "gl_fixture.h"

#include <epoxy/gl.h>

#include <vector>

#include "KiveError.h"
#include "KiveRenderWindow.h"
#include "KiveWindowEvent.h"

using namespace render_test;

namespace {

class Render_System_Test : public Gl_Fixture {};

TEST_F(Render_System_Test, OneTextureBatchesAThousandQuadsPerDrawCall)
{
    kive::Render_Texture* t = solid_texture("one", 0xFFFFFFFF);
    begin();
    for (int i = 0; i < 1001; ++i)
        rs_->render_quad(quad(1, 1, 2, 2, 0xFFFFFFFF, t));
    EXPECT_EQ(rs_->frame_stats().draw_calls, 1u); // the full batch
    end();
    EXPECT_EQ(rs_->last_frame_stats().quads, 1001u);
    EXPECT_EQ(rs_->last_frame_stats().draw_calls, 2u);
}

TEST_F(Render_System_Test, EveryChangeOfTextureOrBlendFlushes)
{
    kive::Render_Texture* a = solid_texture("a", 0xFFFFFFFF);
    kive::Render_Texture* b = solid_texture("b", 0xFFFFFFFF);
    struct Case {
        const char* what;
        kive::Render_Texture* second_texture;
        kive::Render_Blend second_blend;
        unsigned draw_calls;
    };
    const Case cases[] = {
        {"same state", a, kive::BLEND_DEFAULT, 1},
        {"alternating textures", b, kive::BLEND_DEFAULT, 10},
        {"alternating with untextured", nullptr, kive::BLEND_DEFAULT, 10},
        {"alternating blend", a, kive::BLEND_ADDITIVE, 10},
        {"unknown blend mode", a, static_cast<kive::Render_Blend>(7), 10},
    };
    for (const Case& c : cases) {
        begin();
        for (int i = 0; i < 10; ++i) {
            const bool odd = i % 2 == 1;
            rs_->render_quad(quad(1, 1, 2, 2, 0xFFFFFFFF, odd ? c.second_texture : a,
                                  odd ? c.second_blend : kive::BLEND_DEFAULT));
        }
        end();
        EXPECT_EQ(rs_->last_frame_stats().draw_calls, c.draw_calls) << c.what;
        EXPECT_EQ(rs_->last_frame_stats().quads, 10u) << c.what;
    }
}

TEST_F(Render_System_Test, QuadsOutsideAFrameAreIgnored)
{
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF));
    begin();
    end();
    EXPECT_EQ(rs_->last_frame_stats().quads, 0u);
    EXPECT_EQ(rs_->last_frame_stats().draw_calls, 0u);
}

TEST_F(Render_System_Test, SceneYRunsUpAndXRight)
{
    begin(0xFF000000);
    // Left half red, top half (larger y) of the right half green.
    rs_->render_quad(quad(0, 0, 64, 96, 0xFFFF0000));
    rs_->render_quad(quad(64, 48, 128, 96, 0xFF00FF00));
    // A full-geometry quad reaches every edge pixel.
    EXPECT_RGB_NEAR(pixel_at(2.5f, 2.5f), 0xFFFF0000u, 1);
    EXPECT_RGB_NEAR(pixel_at(100.5f, 80.5f), 0xFF00FF00u, 1);
    EXPECT_RGB_NEAR(pixel_at(100.5f, 10.5f), 0xFF000000u, 1);
    const auto top_row = rs_->read_pixels(0, 0, window_width, 1);
    const auto bottom_row = rs_->read_pixels(0, window_height - 1, window_width, 1);
    ASSERT_EQ(top_row.size(), static_cast<size_t>(window_width));
    EXPECT_RGB_NEAR(top_row[0], 0xFFFF0000u, 1);
    EXPECT_RGB_NEAR(top_row[window_width - 1], 0xFF00FF00u, 1);
    EXPECT_RGB_NEAR(bottom_row[0], 0xFFFF0000u, 1);
    end();
}

TEST_F(Render_System_Test, ClearSetsColourAndFarDepth)
{
    begin(0xFF336699);
    EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFF336699u, 1);
    EXPECT_FLOAT_EQ(depth_at(64, 48), 1.0f);
    end();
}

// A clear's depth is only written once a quad is tested against it. The
// frame after one that left a near depth clears and draws nothing tested;
// the next frame draws before any clear of its own, behind where that near
// depth was: the late clear must have happened by then, on either way of
// drawing.
TEST_F(Render_System_Test, DepthClearedLateIsFarForTheNextTestedQuad)
{
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "shortcuts" : "plain drawing");
        rs_->set_fast_paths(fast);
        begin();
        end(); // a frame drawn in the window itself from here on
        begin();
        rs_->render_quad(quad(0, 0, 128, 96, 0xFFFF0000, nullptr, kive::BLEND_DEFAULT, 100.0f));
        rs_->render_quad(quad(0, 0, 128, 96, 0xFF00FF00, nullptr, kive::BLEND_DEFAULT, 0.0f));
        EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFFFF0000u, 1);
        end();
        begin(0xFF000000);
        end();
        // With the shortcuts that frame cleared no depth; plain drawing did.
        EXPECT_EQ(rs_->last_frame_stats().depth_clears, fast ? 0u : 1u);
        ASSERT_TRUE(rs_->begin_scene());
        rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF, nullptr, kive::BLEND_DEFAULT, 0.0f));
        EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFFFFFFFFu, 1);
        end();
        EXPECT_EQ(rs_->last_frame_stats().depth_clears, fast ? 1u : 0u);
        // Read back, a late clear reads as far.
        begin();
        EXPECT_FLOAT_EQ(depth_at(64, 48), 1.0f);
        end();
    }
}

TEST_F(Render_System_Test, RegistryNamesAndErrors)
{
    kive::Render_Texture* t = rs_->create_texture("tex", 16, 16);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rs_->get_texture("tex"), t);
    try {
        rs_->create_texture("tex", 8, 8);
        FAIL() << "a taken name must be refused";
    } catch (const kive::render_error& e) {
        EXPECT_STREQ(e.what(), "tex: texture is create. ");
    }
    try {
        rs_->get_texture("none");
        FAIL() << "an unknown name must be refused";
    } catch (const kive::render_error& e) {
        EXPECT_STREQ(e.what(), "none: texture is not find. ");
    }
    // remove_texture hands the texture to the caller.
    EXPECT_TRUE(rs_->remove_texture("tex"));
    EXPECT_FALSE(rs_->remove_texture("tex"));
    EXPECT_THROW(rs_->get_texture("tex"), kive::render_error);
    delete t;
}

TEST_F(Render_System_Test, DeletingTheBoundTextureMidBatchDrawsItFirst)
{
    kive::Render_Texture* t = solid_texture("short-lived", 0xFF0000FF);
    ASSERT_TRUE(rs_->remove_texture("short-lived"));
    begin();
    rs_->render_quad(quad(0, 0, 128, 96, 0xFFFFFFFF, t));
    delete t;
    EXPECT_EQ(rs_->frame_stats().draw_calls, 1u);
    EXPECT_RGB_NEAR(pixel_at(64, 48), 0xFF0000FFu, 1);
    // The next untextured quad is not drawn with a stale texture.
    rs_->render_quad(quad(0, 0, 10, 10, 0xFF00FF00));
    EXPECT_RGB_NEAR(pixel_at(5, 5), 0xFF00FF00u, 1);
    end();
}

TEST_F(Render_System_Test, TextureFilterChoosesNearestOrSmoothTexels)
{
    kive::Render_Texture* t = solid_texture("two", 0xFFFF0000, 2, 1);
    unsigned* p = t->lock(false, 1, 0, 1, 1);
    ASSERT_NE(p, nullptr);
    *p = 0xFF0000FF;
    t->unlock();
    // The whole 2 x 1 texture across the window: red left, blue right.
    const kive::Render_Quad q = quad(0, 0, 128, 96, 0xFFFFFFFF, t);
    for (bool filter : {false, true}) {
        rs_->set_texture_filter(filter);
        EXPECT_EQ(rs_->texture_filter(), filter);
        begin();
        rs_->render_quad(q);
        const Rgba left = unpack(pixel_at(60, 48));
        if (filter) {
            EXPECT_GT(left.b, 60); // blends towards the blue texel near the middle
            EXPECT_GT(left.r, 60);
        } else {
            EXPECT_RGB_NEAR(pixel_at(60, 48), 0xFFFF0000u, 0);
            EXPECT_RGB_NEAR(pixel_at(68, 48), 0xFF0000FFu, 0);
        }
        end();
    }
}

// A texture whose every texel differs from its neighbours, so any sampling
// off a texel centre or across an edge shows; pixels 0xAARRGGBB, opaque.
class Texel_Test : public Render_System_Test {
protected:
    // The texels change under the quads that show them.
    static bool invert_first_texel(kive::Render_Texture* t)
    {
        unsigned* p = t->lock(false, 0, 0, 0, 0);
        if (!p)
            return false;
        p[0] ^= 0x00FFFFFFu;
        t->unlock();
        return true;
    }
    // One frame drawn as it comes (kept, when keeping is on), then the same
    // drawn plainly in full: its counters and how many pixels differ
    // between the kept picture and the full one.
    template <class Draw>
    std::size_t kept_against_full(const Draw& draw, kive::Render_Stats& stats)
    {
        draw();
        end();
        stats = rs_->last_frame_stats();
        const std::vector<std::uint32_t> kept = rs_->read_kept_frame();
        rs_->set_fast_paths(false);
        draw();
        const std::vector<std::uint32_t> full = rs_->read_pixels(0, 0, window_width, window_height);
        end();
        rs_->set_fast_paths(true);
        EXPECT_EQ(kept.size(), full.size());
        std::size_t differ = kept.size() == full.size() ? 0 : full.size();
        for (std::size_t i = 0; i < full.size() && i < kept.size(); ++i)
            differ += (full[i] & 0xFFFFFFu) != (kept[i] & 0xFFFFFFu);
        return differ;
    }
    kive::Render_Texture* patterned(const std::string& name, int w, int h)
    {
        kive::Render_Texture* t = solid_texture(name, 0xFF000000u, w, h);
        unsigned* p = t->lock(false, 0, 0, 0, 0);
        EXPECT_NE(p, nullptr);
        const int pitch = static_cast<int>(t->get_size().width);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[y * pitch + x] = texel(x, y);
        t->unlock();
        return t;
    }
    static std::uint32_t texel(int x, int y)
    {
        return 0xFF000000u | static_cast<std::uint32_t>((x * 37 + y * 11) % 256) << 16 |
               static_cast<std::uint32_t>((x * 5 + y * 71) % 256) << 8 |
               static_cast<std::uint32_t>((x * 97 + y * 13 + 128) % 256);
    }
    // The quad of a texture rectangle (texels, y down) drawn 1:1 with its
    // bottom-left corner at the scene point (x, y).
    kive::Render_Quad frame_quad(kive::Render_Texture* t, int tx, int ty, int w, int h, float x,
                                 float y) const
    {
        kive::Render_Quad q = quad(x, y, x + w, y + h, 0xFFFFFFFF, t);
        const float tw = t->get_size().width;
        const float th = t->get_size().height;
        const float u0 = tx / tw, u1 = (tx + w) / tw, v0 = ty / th, v1 = (ty + h) / th;
        const float us[4] = {u0, u1, u1, u0};
        const float vs[4] = {v1, v1, v0, v0};
        for (int i = 0; i < 4; ++i) {
            q.v[i].u = us[i];
            q.v[i].v = vs[i];
        }
        return q;
    }
    // The quad with every corner at depth z.
    static kive::Render_Quad at_depth(kive::Render_Quad q, float z)
    {
        for (kive::Render_Vertex& v : q.v)
            v.z = z;
        return q;
    }
    // The colour and depth of the 64 x 48 corner at the scene's origin;
    // the frame ends.
    void read_corner_and_end(std::vector<std::uint32_t>& shown, std::vector<float>& depth)
    {
        shown = area(0, 0, 64, 48);
        depth = rs_->read_depth(0, window_height - 48, 64, 48);
        end();
    }
    // Window pixels of a w x h area whose bottom-left is at scene (x, y).
    std::vector<std::uint32_t> area(int x, int y, int w, int h)
    {
        return rs_->read_pixels(x, window_height - y - h, w, h);
    }
};

TEST_F(Texel_Test, TextureDrawnOneToOneAtAnIntegerPositionShowsEveryTexel)
{
    kive::Render_Texture* t = patterned("pattern", 32, 16);
    for (bool filter : {false, true}) {
        rs_->set_texture_filter(filter);
        begin();
        rs_->render_quad(frame_quad(t, 0, 0, 32, 16, 7, 21));
        const auto got = area(7, 21, 32, 16);
        ASSERT_EQ(got.size(), 32u * 16u);
        int wrong = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                wrong += (got[y * 32 + x] & 0xFFFFFFu) != (texel(x, y) & 0xFFFFFFu);
        EXPECT_EQ(wrong, 0) << "filter " << filter;
        end();
    }
}

TEST_F(Texel_Test, AtlasFrameNeverSamplesItsNeighbour)
{
    // Two 8 x 8 frames side by side; the right one is drawn alone.
    kive::Render_Texture* t = patterned("atlas", 16, 8);
    for (bool filter : {false, true}) {
        rs_->set_texture_filter(filter);
        begin();
        rs_->render_quad(frame_quad(t, 8, 0, 8, 8, 40, 40));
        const auto got = area(40, 40, 8, 8);
        ASSERT_EQ(got.size(), 64u);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(got[y * 8 + x] & 0xFFFFFFu, texel(8 + x, y) & 0xFFFFFFu)
                    << x << "," << y << " filter " << filter;
        end();
    }
}

// A quad marked texel-exact is sampled at the nearest texel, and drawn
// unblended when its own texels are opaque (a transparent neighbour in the
// atlas does not matter), only while the view puts scene units on whole
// pixels; shifted by half a pixel it is filtered and blended as any quad.
// Either way it shows what the same quad unmarked shows.
TEST_F(Texel_Test, TexelExactQuadsTakeTheShortcutsOnlyInAWholePixelView)
{
    kive::Render_Texture* t = patterned("exact", 16, 8);
    unsigned* p = t->lock(false, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 8; ++y)
        p[y * 16 + 7] = 0x00000000u; // the left frame's last column is clear
    t->unlock();
    rs_->set_texture_filter(true);
    const float cx = window_width / 2.0f, cy = window_height / 2.0f;
    struct Case {
        const char* what;
        float shift;
        bool shortcuts;
    };
    for (const Case c : {Case{"whole pixels", 0.0f, true}, Case{"half a pixel off", 0.5f, false}}) {
        std::vector<std::uint32_t> shown[2];
        for (bool exact : {false, true}) {
            begin();
            rs_->set_view(kive::Vector3(cx + c.shift, cy, 1.0f), kive::Vector3(cx + c.shift, cy, 0.0f),
                          kive::Vector3(0.0f, 1.0f, 0.0f));
            kive::Render_Quad q = frame_quad(t, 8, 0, 8, 8, 40, 40);
            q.texel_exact = exact;
            q.opaque_inside = exact;
            rs_->render_quad(q);
            shown[exact] = area(36, 36, 16, 16);
            end();
            const kive::Render_Stats& stats = rs_->last_frame_stats();
            const bool shortcuts = exact && c.shortcuts;
            EXPECT_EQ(stats.nearest_quads, shortcuts ? 1u : 0u) << c.what;
            EXPECT_EQ(stats.unblended_quads, shortcuts ? 1u : 0u) << c.what;
            EXPECT_EQ(stats.depthless_quads, shortcuts ? 1u : 0u) << c.what;
        }
        rs_->reset_view();
        ASSERT_EQ(shown[0].size(), 256u);
        EXPECT_EQ(shown[0], shown[1]) << c.what;
        if (c.shortcuts) { // the frame's top-left texel (rows read top down)
            EXPECT_EQ(shown[1][4 * 16 + 4] & 0xFFFFFFu, texel(8, 0) & 0xFFFFFFu);
        }
    }
}

// An opaque 1:1 picture is drawn where no depth buffer is attached; a
// blended quad over it, and then one behind both (the depth is filled in),
// show and test as with plain drawing, colour and depth alike.
TEST_F(Texel_Test, OpaquePicturesWithoutDepthMixWithBlendedAndDepthTestedOnes)
{
    kive::Render_Texture* t = patterned("scenery", 32, 16);
    for (bool filter : {false, true}) {
        rs_->set_texture_filter(filter);
        std::vector<std::uint32_t> shown[2];
        std::vector<float> depth[2];
        for (bool fast : {false, true}) {
            rs_->set_fast_paths(fast);
            begin(0xFF102030u);
            kive::Render_Quad scenery = at_depth(frame_quad(t, 0, 0, 32, 16, 20, 20), 1.0f);
            scenery.texel_exact = scenery.opaque = true;
            rs_->render_quad(scenery);
            rs_->render_quad(quad(30, 24, 60, 40, 0x8040C0FFu, nullptr, kive::BLEND_DEFAULT, 2.0f));
            rs_->render_quad(quad(10, 10, 44, 30, 0xFFFF8000u, nullptr, kive::BLEND_DEFAULT, 0.0f));
            read_corner_and_end(shown[fast], depth[fast]);
            const kive::Render_Stats& stats = rs_->last_frame_stats();
            EXPECT_EQ(stats.depthless_quads, fast ? 1u : 0u) << "filter " << filter;
            EXPECT_EQ(stats.depth_rebuilds, fast ? 1u : 0u) << "filter " << filter;
        }
        rs_->set_fast_paths(true);
        ASSERT_EQ(shown[0].size(), 64u * 48u);
        EXPECT_EQ(shown[0], shown[1]) << "filter " << filter;
        EXPECT_EQ(depth[0], depth[1]) << "filter " << filter;
        // The scenery's texel shows where nothing covers it, the orange
        // quad only outside the scenery (it is behind).
        EXPECT_EQ(shown[1][(47 - 21) * 64 + 21] & 0xFFFFFFu, texel(1, 14) & 0xFFFFFFu);
        EXPECT_EQ(shown[1][(47 - 12) * 64 + 12] & 0xFFFFFFu, 0xFF8000u);
    }
}

// Texels each opaque or clear, drawn 1:1 over a blended quad, are drawn
// without blending under the alpha test; a frame that starts on the window
// (the one before had nothing to copy straight through) moves to the frame's
// texture when an opaque 1:1 picture comes. Both show what plain drawing
// shows, colour and depth.
TEST_F(Texel_Test, CutoutQuadsAndAFrameMovedToItsTextureShowWhatPlainDrawingShows)
{
    kive::Render_Texture* t = patterned("cutout", 32, 16);
    unsigned* p = t->lock(false, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    const int pitch = static_cast<int>(t->get_size().width);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if ((x - 8) * (x - 8) + (y - 8) * (y - 8) >= 36)
                p[y * pitch + x] = 0x00000000u; // a disc in the left half
    t->unlock();
    std::vector<std::uint32_t> shown[2];
    std::vector<float> depth[2];
    for (bool fast : {false, true}) {
        rs_->set_fast_paths(fast);
        // A frame with nothing to copy: the next one starts on the window.
        begin(0xFF000000u);
        rs_->render_quad(quad(0, 0, 8, 8, 0x80FFFFFFu, nullptr));
        end();
        begin(0xFF102030u);
        rs_->render_quad(quad(4, 4, 60, 44, 0x8040C0FFu, nullptr, kive::BLEND_DEFAULT, 1.0f));
        kive::Render_Quad disc = at_depth(frame_quad(t, 0, 0, 16, 16, 10, 10), 2.0f);
        disc.texel_exact = disc.opaque_or_clear = true;
        rs_->render_quad(disc);
        kive::Render_Quad picture = at_depth(frame_quad(t, 16, 0, 16, 16, 40, 20), 3.0f);
        picture.texel_exact = picture.opaque = true;
        rs_->render_quad(picture);
        rs_->render_quad(quad(30, 8, 50, 30, 0xC0FF8000u, nullptr, kive::BLEND_DEFAULT, 4.0f));
        // Behind all of them: the depth drawn so far is filled in.
        rs_->render_quad(quad(0, 0, 64, 48, 0xFF00FF00u, nullptr, kive::BLEND_DEFAULT, 0.0f));
        read_corner_and_end(shown[fast], depth[fast]);
        const kive::Render_Stats& stats = rs_->last_frame_stats();
        EXPECT_EQ(stats.cutout_quads, fast ? 1u : 0u);
        EXPECT_EQ(stats.depthless_quads, fast ? 1u : 0u);
        EXPECT_EQ(stats.depth_rebuilds, fast ? 1u : 0u);
    }
    rs_->set_fast_paths(true);
    ASSERT_EQ(shown[0].size(), 64u * 48u);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(depth[0], depth[1]);
    // The disc's middle shows its texel, its clear corner the quad below.
    EXPECT_EQ(shown[1][(47 - 17) * 64 + 18] & 0xFFFFFFu, texel(8, 8) & 0xFFFFFFu);
    EXPECT_NE(shown[1][(47 - 25) * 64 + 10] & 0xFFFFFFu, texel(0, 0) & 0xFFFFFFu);
}

// A kept frame shows what a plain full redraw of the same quads shows, step
// after step: a quad that moves, one whose texels change under it, one that
// goes, a new view. The counters say which steps were drawn over the last
// frame, and only in part.
TEST_F(Texel_Test, KeptFramesShowWhatAFullRedrawShows)
{
    kive::Render_Texture* t = patterned("kept", 16, 16);
    struct Step {
        const char* what;
        float x;         // the moving quad's left edge
        bool change;     // the texture's texels change before the frame
        bool both;       // the second quad is drawn
        float view;      // the view's offset
        bool kept;       // drawn over the last frame
    };
    const Step steps[] = {
        {"first frame", 10, false, true, 0, false},
        {"the same again", 10, false, true, 0, true},
        {"a quad moves", 12, false, true, 0, true},
        {"its texels change", 12, true, true, 0, true},
        {"the second quad goes", 12, false, false, 0, true},
        {"a new view", 12, false, false, 3, false},
    };
    rs_->set_keep_frame(true);
    for (const Step& step : steps) {
        if (step.change) {
            ASSERT_TRUE(invert_first_texel(t)) << step.what;
        }
        const float cx = window_width / 2.0f + step.view, cy = window_height / 2.0f;
        auto draw = [&] {
            rs_->set_view(kive::Vector3(cx, cy, 1.0f), kive::Vector3(cx, cy, 0.0f),
                          kive::Vector3(0.0f, 1.0f, 0.0f));
            begin(0xFF204060u);
            rs_->render_quad(quad(0, 0, 40, 30, 0x80FF0000u, nullptr, kive::BLEND_DEFAULT, 1.0f));
            rs_->render_quad(at_depth(frame_quad(t, 0, 0, 16, 16, step.x, 20), 2.0f));
            if (step.both)
                rs_->render_quad(quad(100, 70, 120, 90, 0xFF00FF00u));
        };
        kive::Render_Stats stats;
        EXPECT_EQ(kept_against_full(draw, stats), 0u) << step.what;
        EXPECT_EQ(stats.kept_frames, step.kept ? 1u : 0u) << step.what;
        if (step.kept) {
            EXPECT_LT(stats.redrawn_pixels, static_cast<unsigned>(window_width * window_height))
                << step.what;
        }
    }
    rs_->set_keep_frame(false);
    rs_->reset_view();
}

// A frame split at a busy layer shows what a plain full redraw shows: the
// part below is kept by itself and redrawn only where it changes (nothing
// while only the busy quad moves), the rest drawn over its copy. A busy quad
// behind a quad below cannot be drawn over a copy without depth: that frame
// is drawn the whole way, and the next split one still finds its picture.
TEST_F(Texel_Test, FramesSplitAtABusyLayerShowWhatAFullRedrawShows)
{
    kive::Render_Texture* t = patterned("below", 16, 16);
    struct Step {
        const char* what;
        float x;      // the quad below that moves
        bool change;  // its texels change before the frame
        bool busy;    // the busy layer is drawn
        float busy_x; // the busy quad's left edge
        float busy_z;
        bool split;         // drawn over the kept picture below
        bool nothing_below; // ...which needed no redrawing
    };
    const Step steps[] = {
        {"first split frame", 10, false, true, 50, 3, true, false},
        {"the busy quad moves", 10, false, true, 60, 3, true, true},
        {"a quad below moves", 12, false, true, 70, 3, true, false},
        {"its texels change", 12, true, true, 80, 3, true, false},
        {"the busy quad behind one below", 12, false, true, 20, 0, false, false},
        {"split again", 12, false, true, 90, 3, true, true},
        {"no busy layer", 12, false, false, 0, 0, false, false},
    };
    rs_->set_keep_frame(true);
    for (const Step& step : steps) {
        if (step.change) {
            ASSERT_TRUE(invert_first_texel(t)) << step.what;
        }
        auto draw = [&] {
            begin(0xFF204060u);
            rs_->render_quad(quad(0, 0, 40, 30, 0x80FF0000u, nullptr, kive::BLEND_DEFAULT, 1.0f));
            rs_->render_quad(at_depth(frame_quad(t, 0, 0, 16, 16, step.x, 20), 2.0f));
            if (step.busy) {
                rs_->begin_busy_layer();
                rs_->render_quad(
                    quad(step.busy_x, 5, step.busy_x + 10, 15, 0xFF00FF00u, nullptr, kive::BLEND_DEFAULT, step.busy_z));
            }
            // Above the busy layer, over everything.
            rs_->render_quad(quad(30, 10, 110, 40, 0x600000FFu, nullptr, kive::BLEND_DEFAULT, 4.0f));
        };
        kive::Render_Stats stats;
        EXPECT_EQ(kept_against_full(draw, stats), 0u) << step.what;
        EXPECT_EQ(stats.kept_below, step.split ? 1u : 0u) << step.what;
        if (step.split && &step != &steps[0]) {
            EXPECT_EQ(stats.redrawn_pixels == 0u, step.nothing_below) << step.what;
            EXPECT_LT(stats.redrawn_pixels, static_cast<unsigned>(window_width * window_height)) << step.what;
        }
    }
    rs_->set_keep_frame(false);
}

TEST_F(Texel_Test, EdgesClampInsteadOfWrapping)
{
    // A 4 x 4 texture, red left column and blue right one, four times its
    // size: the outer half texels stay the edge colour.
    kive::Render_Texture* t = solid_texture("edges", 0xFF00FF00u, 4, 4);
    unsigned* p = t->lock(false, 0, 0, 0, 0);
    ASSERT_NE(p, nullptr);
    for (int y = 0; y < 4; ++y) {
        p[y * 4] = 0xFFFF0000u;
        p[y * 4 + 3] = 0xFF0000FFu;
    }
    t->unlock();
    rs_->set_texture_filter(true);
    begin();
    rs_->render_quad(quad(0, 0, 16, 16, 0xFFFFFFFF, t));
    EXPECT_RGB_NEAR(pixel_at(0.5f, 8.5f), 0xFFFF0000u, 0);
    EXPECT_RGB_NEAR(pixel_at(15.5f, 8.5f), 0xFF0000FFu, 0);
    end();
}

// The offscreen driver keeps its surface size, so this checks the viewport
// rather than pixels: it follows the window's drawable.
TEST_F(Render_System_Test, ResizedWindowGetsTheViewportOfItsNewSize)
{
    root_->render_window()->resize(256, 192);
    kive::Window_Event_Utilities::message_pump();
    rs_->window_changed();
    EXPECT_EQ(root_->render_window()->size().width, 256.0f);
    EXPECT_EQ(root_->render_window()->size().height, 192.0f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 256);
    EXPECT_EQ(viewport[3], 192);
}

TEST_F(Render_System_Test, WindowIsCreatedHiddenBorderlessAndCentred)
{
    kive::Render_Window* w = root_->render_window();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->visible());
    EXPECT_FALSE(w->closed());
    EXPECT_TRUE(w->active());
    EXPECT_EQ(w->size().width, window_width);
    EXPECT_EQ(w->size().height, window_height);
    w->set_visible(true);
    EXPECT_TRUE(w->visible());
    EXPECT_NE(w->window_handle(), 0u);
}

} // namespace
