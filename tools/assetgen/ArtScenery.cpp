// The four scenery acts (Pampas grassland, Himalaya snow, Mauritius beach,
// Cajamarca highlands), their hole fronts, the wiping cloud, the mini maps
// and the weather icons.
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// The colours of the mound around a hole and of the grass on it. The flag picks a white rim for
// the hole's lip in place of a lightened mound colour.
struct Ground_Look {
    Rgb ring_top, ring_bottom, ring_line, tuft;
    bool snowy_lip;
};

// Acts repeat after four, so act 5 gets the look of act 1. The last case also takes negative
// numbers, since their remainder is not positive in C++.
Ground_Look ground_of(int act)
{
    switch (act % 4) {
    case 0: return {rgb(0xB07A48), rgb(0x7A4E2A), rgb(0x4A2C14), rgb(0x4E9E2E), false};
    case 1: return {rgb(0xFFFFFF), rgb(0xC9DCEE), rgb(0x6F8AA8), rgb(0x2E6E4E), true};
    case 2: return {rgb(0xF6DDA0), rgb(0xD9B06A), rgb(0x8A6430), rgb(0x6BA83A), false};
    default: return {rgb(0xA7A29A), rgb(0x6F6A64), rgb(0x3A3632), rgb(0x7C9A3A), true};
    }
}

// The mound around a hole: full ring for the scenery, lower crescent only for
// the front sprite that hides a mole's base. Both paint the same gradient so
// the front blends into the picture without a seam.
void ring_path(cairo_t* cr, double cx, double cy, bool front_only)
{
    // The mound's radii. paint_ring's gradient runs over cy - 42 to cy + 42 and paint_tufts
    // divides by 84, so a new size has to be carried over to both.
    const double orx = 84, ory = 42;
    cairo_new_path(cr);
    if (front_only) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, orx, ory);
        // With y pointing down, 0 to pi is the lower half, walked from right to left. The second
        // arc walks the hole's lower rim back from left to right, and closing the path joins the
        // ends into a crescent.
        cairo_arc(cr, 0, 0, 1, 0, M_PI);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, hole_rx, hole_ry);
        cairo_arc_negative(cr, 0, 0, 1, M_PI, 0);
        cairo_restore(cr);
        cairo_close_path(cr);
    } else {
        ellipse(cr, cx, cy, orx, ory);
    }
}

void paint_ring(cairo_t* cr, double cx, double cy, int act, bool front_only)
{
    Ground_Look g = ground_of(act);
    ring_path(cr, cx, cy, front_only);
    // The gradient is tied to the mound's centre and full height, not to the shape being filled. A
    // given row therefore has the same colour in the ring and in the crescent.
    fill_vgradient(cr, cy - 42, cy + 42, g.ring_top, g.ring_bottom);
    set_color(cr, g.ring_line);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    if (act % 4 == 3) {
        // stones around the highland holes, capped with snow
        for (int i = 0; i < 9; ++i) {
            // Nine stones from about 11 to 169 degrees, which is the front half only; the middle
            // one, i = 4, sits at (cx, cy + 33). They are drawn for the full ring and the front
            // alike, so the two pictures agree.
            double a = M_PI * (0.06 + 0.88 * i / 8.0);
            double x = cx + 74 * std::cos(a), y = cy + 33 * std::sin(a);
            ellipse(cr, x, y, 11, 8);
            fill_vgradient(cr, y - 8, y + 8, rgb(0xB8B2A8), rgb(0x77706A));
            set_color(cr, g.ring_line);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            ellipse(cr, x - 1, y - 5, 7, 3);
            set_color(cr, rgb(0xFFFFFF, 0.95));
            cairo_fill(cr);
        }
    }
    if (act % 4 == 2) {
        // a shell on the sand mound
        double x = cx + 50, y = cy + 30;
        cairo_new_path(cr);
        cairo_move_to(cr, x - 7, y + 3);
        cairo_curve_to(cr, x - 8, y - 8, x + 8, y - 8, x + 7, y + 3);
        cairo_close_path(cr);
        fill_outline(cr, rgb(0xFFB0A0), rgb(0xB06050), 1.2);
    }
    // the lip's lit edge, just in front of the opening
    cairo_new_path(cr);
    // The path is built in a scaled space, but the scale is undone before the stroke. Cairo keeps
    // the points and draws them with an even 3 wide pen; stroked under the scale, the line would
    // vary in thickness.
    cairo_save(cr);
    cairo_translate(cr, cx, cy + 2);
    cairo_scale(cr, hole_rx + 2, hole_ry + 2);
    cairo_arc(cr, 0, 0, 1, 0.15, M_PI - 0.15);
    cairo_restore(cr);
    set_color(cr, g.snowy_lip ? rgb(0xFFFFFF, 0.9) : lighter(g.ring_top, 0.35));
    cairo_set_line_width(cr, 3);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// The seed fixes the random places, so the same seed and act give the same tufts. draw_scenery and
// make_holes depend on this: their seeds must match, or the grass on a front sprite would differ
// from the grass painted behind it.
void paint_tufts(cairo_t* cr, double cx, double cy, int act, uint32_t seed)
{
    Ground_Look g = ground_of(act);
    if (act % 4 == 1) {
        // snowy lumps instead of grass
        Rng rng(seed);
        for (int i = 0; i < 4; ++i) {
            double x = cx + rng.range(-70, 70), y = cy + 30 + rng.range(-2, 8);
            ellipse(cr, x, y, rng.range(8, 13), rng.range(5, 7));
            fill_vgradient(cr, y - 7, y + 7, rgb(0xFFFFFF), rgb(0xD4E4F4));
            cairo_new_path(cr);
        }
        return;
    }
    Rng rng(seed);
    int n = act % 4 == 2 ? 2 : 5;
    for (int i = 0; i < n; ++i) {
        double x = cx + rng.range(-72, 72);
        // Sets the root on a lower curve slightly flatter than the mound's edge. In the middle
        // that is cy + 38, and 72 to the side about cy + 20.5. The max would keep the root of a
        // negative number out if x ever ranged beyond 84.
        double y = cy + 36 * std::sqrt(std::max(0.0, 1 - (x - cx) * (x - cx) / (84.0 * 84))) + 2;
        for (int b = -2; b <= 2; ++b) {
            cairo_new_path(cr);
            cairo_move_to(cr, x + b * 2.5, y);
            cairo_curve_to(cr, x + b * 3, y - 6, x + b * 4.5, y - 9, x + b * 5.5, y - 12 - (b == 0 ? 3 : 0));
            // Odd blades give a remainder of 1 or -1, both true, and take the plain colour; the
            // even ones are lighter. The middle blade is also 3 taller than the rest.
            set_color(cr, b % 2 ? g.tuft : lighter(g.tuft, 0.25));
            cairo_set_line_width(cr, 2.2);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_stroke(cr);
        }
    }
}

// The order matters: shadow, mound, then the opening over the mound's middle. At the front the
// lip's line is centred hole_ry + 4 below cy, so the opening and its 2 wide outline leave it
// visible.
void paint_hole(cairo_t* cr, double cx, double cy, int act)
{
    soft_shadow(cr, cx, cy + 6, 96, 50, 0.25);
    paint_ring(cr, cx, cy, act, false);
    // the opening: its far wall catches some light, the depth is dark
    ellipse(cr, cx, cy, hole_rx, hole_ry);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, cy - hole_ry, 0, cy + hole_ry);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.36, 0.22, 0.12);
    cairo_pattern_add_color_stop_rgb(p, 0.45, 0.14, 0.08, 0.04);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.07, 0.04, 0.02);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // The context holds its own reference to the pattern after cairo_set_source, so ours can be
    // given back here. The ellipse was kept by the fill for the outline below.
    cairo_pattern_destroy(p);
    set_color(cr, rgb(0x2A180A));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

// --- scenery building blocks ---

void sky(cairo_t* cr, double horizon, const Rgb& top, const Rgb& bottom)
{
    // The sky runs 40 rows past the horizon so that no bare strip shows where a ridge dips below
    // it. What is painted later covers the surplus.
    cairo_rectangle(cr, 0, 0, scene_w, horizon + 40);
    fill_vgradient(cr, 0, horizon + 40, top, bottom);
    cairo_new_path(cr);
}

void sky_cloud(cairo_t* cr, double x, double y, double s, double alpha)
{
    const double bumps[][3] = {{0, 0, 22}, {24, -10, 26}, {52, -2, 22}, {72, 6, 16}, {-20, 6, 15}, {30, 8, 20}};
    cairo_new_path(cr);
    // The bumps are gathered in one path and filled once. Filled one by one, the half clear white
    // would add up where they overlap and show the single circles.
    for (auto& b : bumps) ellipse(cr, x + b[0] * s, y + b[1] * s, b[2] * s, b[2] * s * 0.85);
    set_color(cr, rgb(0xFFFFFF, alpha));
    cairo_fill(cr);
    cairo_new_path(cr);
    // The same bumps, flatter and 6 * s lower, shade the cloud's underside. Their alpha follows
    // the cloud's, so a faint cloud gets a faint shade.
    for (auto& b : bumps) ellipse(cr, x + b[0] * s, y + b[1] * s + 6 * s, b[2] * s * 0.9, b[2] * s * 0.5);
    set_color(cr, rgb(0xD8E8F6, alpha * 0.6));
    cairo_fill(cr);
}

void sun(cairo_t* cr, double x, double y, double r)
{
    // Twelve rays 30 degrees apart, each 18 long whatever the radius. The halo painted afterwards
    // reaches r + 10 and so lies over the ray roots at r + 6.
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        cairo_new_path(cr);
        cairo_move_to(cr, x + (r + 6) * std::cos(a - 0.12), y + (r + 6) * std::sin(a - 0.12));
        cairo_line_to(cr, x + (r + 24) * std::cos(a), y + (r + 24) * std::sin(a));
        cairo_line_to(cr, x + (r + 6) * std::cos(a + 0.12), y + (r + 6) * std::sin(a + 0.12));
        cairo_close_path(cr);
        set_color(cr, rgb(0xFFE680, 0.8));
        cairo_fill(cr);
    }
    ellipse(cr, x, y, r + 10, r + 10);
    set_color(cr, rgb(0xFFF6C0, 0.45));
    cairo_fill(cr);
    ellipse(cr, x, y, r, r);
    fill_radial(cr, x - r * 0.3, y - r * 0.3, r * 1.3, rgb(0xFFFBE0), rgb(0xFFC93A));
    cairo_new_path(cr);
}

// A rolling ridge line across the picture, filled down to `bottom`.
void hills(cairo_t* cr, double base, double amp, double freq, double phase, double bottom,
           const Rgb& top, const Rgb& low)
{
    cairo_new_path(cr);
    cairo_move_to(cr, 0, bottom);
    for (int x = 0; x <= scene_w; x += 6) {
        // The weights 0.6 and 0.4 add up to 1, so the ridge stays within amp of base, and the
        // gradient can start at base - amp. The second, faster wave keeps the ridge from looking
        // regular. The highland terraces in paint_act repeat this formula for their edge lines.
        double y = base - amp * (0.6 * std::sin(x * freq + phase) + 0.4 * std::sin(x * freq * 2.3 + phase * 1.7));
        cairo_line_to(cr, x, y);
    }
    cairo_line_to(cr, scene_w, bottom);
    cairo_close_path(cr);
    fill_vgradient(cr, base - amp, bottom, top, low);
    cairo_new_path(cr);
}

void mountain(cairo_t* cr, double x, double base, double w, double h, const Rgb& rock, bool snow_cap)
{
    // The outline is given in shares of w and h, with x at the summit. For w 420, h 190 and base
    // 225, the peak is at y 35 and the feet are 210 to either side.
    double peak = base - h;
    cairo_new_path(cr);
    cairo_move_to(cr, x - w / 2, base);
    cairo_line_to(cr, x - w * 0.18, peak + h * 0.22);
    cairo_line_to(cr, x - w * 0.06, peak + h * 0.08);
    cairo_line_to(cr, x, peak);
    cairo_line_to(cr, x + w * 0.1, peak + h * 0.12);
    cairo_line_to(cr, x + w * 0.22, peak + h * 0.2);
    cairo_line_to(cr, x + w / 2, base);
    cairo_close_path(cr);
    fill_vgradient(cr, peak, base, lighter(rock, 0.15), darker(rock, 0.1));
    cairo_new_path(cr);
    // shaded right flank
    cairo_move_to(cr, x, peak);
    cairo_line_to(cr, x + w * 0.1, peak + h * 0.12);
    cairo_line_to(cr, x + w * 0.22, peak + h * 0.2);
    cairo_line_to(cr, x + w / 2, base);
    cairo_line_to(cr, x + w * 0.08, base);
    cairo_close_path(cr);
    set_color(cr, darker(rock, 0.18));
    cairo_fill(cr);
    if (snow_cap) {
        // The snow reaches down 0.36 of the height, 68.4 for a peak of 190. Its upper edge follows
        // the rock's own corners near the summit, while the lower edge zigzags between 0.7 and 1
        // of that depth.
        double sh = h * 0.36;
        cairo_new_path(cr);
        cairo_move_to(cr, x, peak);
        cairo_line_to(cr, x + w * 0.1, peak + h * 0.12);
        cairo_line_to(cr, x + w * 0.19, peak + sh * 0.9);
        cairo_line_to(cr, x + w * 0.1, peak + sh * 0.7);
        cairo_line_to(cr, x + w * 0.03, peak + sh);
        cairo_line_to(cr, x - w * 0.05, peak + sh * 0.72);
        cairo_line_to(cr, x - w * 0.12, peak + sh * 0.95);
        cairo_line_to(cr, x - w * 0.18 * 0.9, peak + h * 0.24);
        cairo_line_to(cr, x - w * 0.06, peak + h * 0.08);
        cairo_close_path(cr);
        fill_vgradient(cr, peak, peak + sh, rgb(0xFFFFFF), rgb(0xDDE8F4));
        cairo_new_path(cr);
    }
}

void pine(cairo_t* cr, double x, double base, double h, bool snowy)
{
    cairo_rectangle(cr, x - h * 0.05, base - h * 0.15, h * 0.1, h * 0.15);
    set_color(cr, rgb(0x6A4424));
    cairo_fill(cr);
    for (int t = 0; t < 3; ++t) {
        // Three tiers from top to bottom, and each starts above the foot of the one before, so the
        // lower tier overlaps it. For h 100 they span 100 to 52, 75 to 32 and 50 to 12 above the
        // base, with half widths 22, 32 and 42.
        double top = base - h + t * h * 0.25;
        double bot = base - h * 0.12 - (2 - t) * h * 0.2;
        double w = h * (0.22 + t * 0.1);
        cairo_new_path(cr);
        cairo_move_to(cr, x, top);
        cairo_line_to(cr, x + w, bot);
        cairo_line_to(cr, x - w, bot);
        cairo_close_path(cr);
        fill_vgradient(cr, top, bot, rgb(0x3E8A5A), rgb(0x1F5A3A));
        cairo_new_path(cr);
        if (snowy) {
            cairo_move_to(cr, x, top);
            // At 55 percent of the tier's height its edge is also at 55 percent of its half width,
            // so the snow's corners lie exactly on the slopes.
            cairo_line_to(cr, x + w * 0.55, top + (bot - top) * 0.55);
            cairo_curve_to(cr, x + w * 0.2, top + (bot - top) * 0.45, x - w * 0.2, top + (bot - top) * 0.62,
                           x - w * 0.55, top + (bot - top) * 0.55);
            cairo_close_path(cr);
            set_color(cr, rgb(0xFFFFFF, 0.95));
            cairo_fill(cr);
        }
    }
}

void palm(cairo_t* cr, double x, double base, double h, double lean)
{
    // The sign of lean gives the side. With lean 0.6 and h 300, the crown stands 63 to the right
    // of the foot.
    double tx = x + lean * h * 0.35, ty = base - h;
    cairo_new_path(cr);
    cairo_move_to(cr, x - 9, base);
    cairo_curve_to(cr, x - 6, base - h * 0.5, tx - 8, ty + h * 0.3, tx - 5, ty);
    cairo_line_to(cr, tx + 5, ty);
    cairo_curve_to(cr, tx + 2, ty + h * 0.3, x + 6, base - h * 0.5, x + 9, base);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xA8743E), rgb(0x5E3C1A), 2);
    for (int i = 1; i < 9; ++i) {
        double t = i / 9.0;
        // Squaring t lets the rings bend with the trunk: a third of the way up they have moved a
        // ninth of the lean. It only approximates the trunk's curve, so a much stronger bend would
        // need the rings checked.
        double px = x + (tx - x) * t * t, py = base - h * t;
        cairo_new_path(cr);
        cairo_move_to(cr, px - 7, py);
        cairo_line_to(cr, px + 7, py - 3);
        set_color(cr, rgb(0x6E4A22));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    for (int f = 0; f < 7; ++f) {
        // Seven fronds fan over the upper half circle in steps of 30 degrees, turned slightly by
        // the lean. The added quarter of the length on ey makes the tips droop.
        double a = -M_PI + f * M_PI / 6 + 0.1 * lean;
        double len = h * 0.55;
        double ex = tx + len * std::cos(a), ey = ty + len * 0.55 * std::sin(a) + len * 0.25;
        double mx = tx + len * 0.5 * std::cos(a), my = ty + len * 0.5 * std::sin(a) - 14;
        cairo_new_path(cr);
        cairo_move_to(cr, tx, ty);
        cairo_curve_to(cr, mx, my - 10, ex, ey - 12, ex, ey);
        cairo_curve_to(cr, ex - 6, ey - 2, mx, my + 8, tx, ty + 4);
        cairo_close_path(cr);
        fill_outline(cr, f % 2 ? rgb(0x3FA83A) : rgb(0x57C04A), rgb(0x1E5E1E), 1.8);
    }
    for (int c = 0; c < 3; ++c) {
        ellipse(cr, tx - 6 + c * 6, ty + 6 + (c % 2) * 3, 5, 5);
        fill_outline(cr, rgb(0x7A5226), rgb(0x3A2410), 1.2);
    }
}

// Five petals 72 degrees apart, with the yellow centre painted last to cover where they meet. The
// factor s scales both sizes and distances, which lets callers shrink flowers that are farther
// away.
void flower(cairo_t* cr, double x, double y, const Rgb& petal, double s)
{
    for (int p = 0; p < 5; ++p) {
        double a = p * 2 * M_PI / 5;
        ellipse(cr, x + 3 * s * std::cos(a), y + 3 * s * std::sin(a), 2.4 * s, 2.4 * s);
        set_color(cr, petal);
        cairo_fill(cr);
    }
    ellipse(cr, x, y, 1.6 * s, 1.6 * s);
    set_color(cr, rgb(0xFFD33A));
    cairo_fill(cr);
}

void ground(cairo_t* cr, double horizon, const Rgb& far, const Rgb& near)
{
    // Fills the full width down to the picture's bottom, covering whatever was painted there.
    // Hills and other things on the horizon must come first; a foot that reaches below the horizon
    // line is hidden.
    cairo_rectangle(cr, 0, horizon, scene_w, scene_h - horizon);
    fill_vgradient(cr, horizon, scene_h, far, near);
    cairo_new_path(cr);
}

// Mown stripes in perspective for the grassy acts.
void stripes(cairo_t* cr, double horizon, const Rgb& c)
{
    for (int i = 0; i < 9; ++i) {
        double x0 = -600 + i * 250;
        cairo_new_path(cr);
        // At the horizon the distance from x 507 shrinks to a quarter, so the stripes run toward
        // one vanishing point. The first goes from x -600 at the bottom to about 230 at the top,
        // and its width from 120 to 30.
        cairo_move_to(cr, 507 + (x0 - 507) * 0.25, horizon);
        cairo_line_to(cr, 507 + (x0 + 120 - 507) * 0.25, horizon);
        cairo_line_to(cr, x0 + 120, scene_h);
        cairo_line_to(cr, x0, scene_h);
        cairo_close_path(cr);
        set_color(cr, c);
        cairo_fill(cr);
    }
}

void fence(cairo_t* cr, double y, double x0, double x1)
{
    // Posts stand 34 apart and stop at the last one that fits, while the rails run the whole way.
    // From 30 to 420 that makes twelve posts, the last at 404.
    for (double x = x0; x <= x1; x += 34) {
        rounded_rect(cr, x - 3, y - 26, 6, 30, 2);
        fill_outline(cr, rgb(0xC8955A), rgb(0x6A4424), 1.4);
    }
    for (int r = 0; r < 2; ++r) {
        rounded_rect(cr, x0 - 4, y - 20 + r * 12, x1 - x0 + 8, 4, 2);
        fill_outline(cr, rgb(0xD9A668), rgb(0x6A4424), 1.2);
    }
}

void windmill(cairo_t* cr, double x, double base)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x - 14, base);
    cairo_line_to(cr, x - 7, base - 60);
    cairo_line_to(cr, x + 7, base - 60);
    cairo_line_to(cr, x + 14, base);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xF2EEE4), rgb(0x8A7A66), 1.5);
    for (int b = 0; b < 4; ++b) {
        double a = b * M_PI / 2 + 0.35;
        // Saving and restoring inside the loop starts each sail from the same upright position.
        // Without it the turns and moves would add up from sail to sail.
        cairo_save(cr);
        cairo_translate(cr, x, base - 60);
        cairo_rotate(cr, a);
        rounded_rect(cr, -3, -38, 6, 38, 2);
        fill_outline(cr, rgb(0xE04A3A), rgb(0x7A2A1A), 1.2);
        cairo_restore(cr);
    }
    ellipse(cr, x, base - 60, 4, 4);
    fill_outline(cr, rgb(0x555555), rgb(0x222222), 1);
}

void prayer_flags(cairo_t* cr, double x0, double y0, double x1, double y1)
{
    rounded_rect(cr, x0 - 2, y0, 4, 60, 1);
    fill_outline(cr, rgb(0x8A6A4A), rgb(0x4A3420), 1);
    rounded_rect(cr, x1 - 2, y1, 4, 60, 1);
    fill_outline(cr, rgb(0x8A6A4A), rgb(0x4A3420), 1);
    const uint32_t colours[] = {0x3A7BE0, 0xFFFFFF, 0xE03A3A, 0x3AB04A, 0xF5D23A};
    int n = 12;
    cairo_new_path(cr);
    cairo_move_to(cr, x0, y0 + 2);
    cairo_curve_to(cr, x0 + (x1 - x0) / 3, y0 + 24, x0 + 2 * (x1 - x0) / 3, y1 + 24, x1, y1 + 2);
    set_color(cr, rgb(0x5A4A3A));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    for (int i = 1; i < n; ++i) {
        double t = i / double(n);
        double mt = 1 - t;
        // The flags are hung by evaluating the string's own Bezier curve, with the same four
        // points as the cairo_curve_to above, so change both together. Between (560, 185) and
        // (900, 170), flag 6 has t = 0.5 and hangs at (730, 196). Counting from 1 to 11 leaves the
        // poles free.
        double x = mt * mt * mt * x0 + 3 * mt * mt * t * (x0 + (x1 - x0) / 3) + 3 * mt * t * t * (x0 + 2 * (x1 - x0) / 3) + t * t * t * x1;
        double y = mt * mt * mt * (y0 + 2) + 3 * mt * mt * t * (y0 + 24) + 3 * mt * t * t * (y1 + 24) + t * t * t * (y1 + 2);
        cairo_rectangle(cr, x - 5, y, 10, 12);
        fill_outline(cr, rgb(colours[i % 5]), rgb(0x444444, 0.6), 0.8);
    }
}

void adobe_house(cairo_t* cr, double x, double base)
{
    cairo_rectangle(cr, x - 34, base - 34, 68, 34);
    fill_outline(cr, rgb(0xE8D2B0), rgb(0x7A5A3A), 1.6);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 42, base - 32);
    cairo_line_to(cr, x, base - 58);
    cairo_line_to(cr, x + 42, base - 32);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xC8553A), rgb(0x6A2A1A), 1.6);
    cairo_new_path(cr);
    // The white line runs parallel to the roof's edges and just inside them, so it must move along
    // if the roof's slope changes.
    cairo_move_to(cr, x - 30, base - 40);
    cairo_line_to(cr, x, base - 56);
    cairo_line_to(cr, x + 30, base - 40);
    set_color(cr, rgb(0xFFFFFF, 0.9));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    rounded_rect(cr, x - 8, base - 22, 16, 22, 6);
    fill_outline(cr, rgb(0x6A4424), rgb(0x3A2410), 1.2);
    rounded_rect(cr, x + 14, base - 26, 12, 10, 2);
    fill_outline(cr, rgb(0x9AD0F0), rgb(0x3A2410), 1.2);
}

void sailboat(cairo_t* cr, double x, double y)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x - 22, y);
    cairo_line_to(cr, x + 22, y);
    cairo_line_to(cr, x + 15, y + 8);
    cairo_line_to(cr, x - 15, y + 8);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xE0603A), rgb(0x6A2A1A), 1.2);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - 2);
    cairo_line_to(cr, x, y - 40);
    cairo_line_to(cr, x + 20, y - 4);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xFFFFFF), rgb(0x6A7A8A), 1.2);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 2, y - 34);
    cairo_line_to(cr, x - 18, y - 4);
    cairo_line_to(cr, x - 2, y - 4);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xFFE9A0), rgb(0x6A7A8A), 1.2);
}

void starfish(cairo_t* cr, double x, double y, double r, double rot)
{
    star_path(cr, x, y, r, r * 0.45, 5, rot);
    fill_outline(cr, rgb(0xFF8A5A), rgb(0xA8462A), 1.4);
}

// Places n things at random and lets fn paint them, drawing further numbers from the same
// generator. One more or one less draw in fn therefore shifts everything placed later. As fn is a
// plain function pointer, the lambdas can't capture hz, which is why they spell out their
// distances as numbers.
void scatter(cairo_t* cr, Rng& rng, int n, double y0, double y1,
             void (*fn)(cairo_t*, double, double, Rng&))
{
    for (int i = 0; i < n; ++i) {
        double y = rng.range(y0, y1);
        double x = rng.range(0, scene_w);
        fn(cr, x, y, rng);
    }
}

// Paints one act without holes, from the sky forward, so each step may cover the one before. The
// seed is fixed, which makes repeated runs place things alike. It uses the full act number: act 4
// has the shapes of act 0 but its flowers and grass are strewn differently.
void paint_act(cairo_t* cr, int act)
{
    Rng rng(1234u + act * 77u);
    switch (act % 4) {
    case 0: {  // Pampas: wide green grassland
        double hz = 200;
        sky(cr, hz, rgb(0x5FB8F0), rgb(0xCDEEFF));
        sun(cr, 610, 72, 34);
        sky_cloud(cr, 120, 150, 1.0, 0.95);
        sky_cloud(cr, 430, 120, 0.7, 0.9);
        sky_cloud(cr, 760, 190, 0.8, 0.9);
        hills(cr, hz - 10, 26, 0.008, 0.5, hz + 60, rgb(0xA8DA78), rgb(0x8CCB5A));
        windmill(cr, 820, hz - 2);
        hills(cr, hz + 14, 16, 0.012, 2.0, hz + 80, rgb(0x92D260), rgb(0x7DC24C));
        // The fence is placed before the ground: its posts reach down to hz + 34 and the ground
        // starts at hz + 26, so their feet vanish in the grass.
        fence(cr, hz + 30, 30, 420);
        ground(cr, hz + 26, rgb(0x8ED35A), rgb(0x5AAE36));
        stripes(cr, hz + 26, rgb(0xFFFFFF, 0.07));
        scatter(cr, rng, 140, hz + 40, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            const uint32_t cols[] = {0xFFFFFF, 0xFFE04A, 0xFF8FC0, 0xB890FF};
            // Flowers grow with y to suggest depth: about 0.51 at y 240 and 1.0 at y 580. The
            // grass below uses the same idea but grows faster, reaching 1.0 at y 480.
            double s = 0.5 + (y - 230) / 700.0;
            flower(c, x, y, rgb(cols[r.below(4)]), s);
        });
        scatter(cr, rng, 120, hz + 40, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            double s = 0.5 + (y - 230) / 500.0;
            cairo_new_path(c);
            cairo_move_to(c, x - 3 * s, y);
            cairo_line_to(c, x - 4 * s, y - 7 * s);
            cairo_move_to(c, x, y);
            cairo_line_to(c, x + r.range(-1, 1), y - 10 * s);
            cairo_move_to(c, x + 3 * s, y);
            cairo_line_to(c, x + 5 * s, y - 7 * s);
            set_color(c, rgb(0x3F8E2A, 0.7));
            cairo_set_line_width(c, 1.6);
            cairo_stroke(c);
        });
        break;
    }
    case 1: {  // Himalaya: snow field under great peaks
        double hz = 215;
        sky(cr, hz, rgb(0x7FB2E6), rgb(0xEAF4FF));
        sky_cloud(cr, 90, 80, 0.8, 0.8);
        sky_cloud(cr, 700, 60, 0.6, 0.7);
        mountain(cr, 180, hz + 10, 420, 190, rgb(0x8E9CB8), true);
        mountain(cr, 520, hz + 10, 560, 240, rgb(0x7E8CAA), true);
        mountain(cr, 860, hz + 10, 440, 170, rgb(0x94A2BE), true);
        hills(cr, hz + 6, 14, 0.01, 1.0, hz + 60, rgb(0xF4F8FF), rgb(0xE0ECF8));
        prayer_flags(cr, 560, hz - 30, 900, hz - 45);
        // The trees' feet lie 6 to 18 rows below the top of the snow field, which is painted
        // afterwards and buries them. The remainders vary height and depth so the rows don't look
        // planted by ruler.
        for (int i = 0; i < 5; ++i) pine(cr, 30 + i * 34, hz + 40 + (i % 2) * 8, 70 + (i % 3) * 10, true);
        for (int i = 0; i < 4; ++i) pine(cr, 880 + i * 36, hz + 36 + (i % 2) * 10, 66 + (i % 3) * 12, true);
        ground(cr, hz + 30, rgb(0xF2F7FF), rgb(0xD2E2F2));
        scatter(cr, rng, 40, hz + 50, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            double s = 0.4 + (y - 240) / 500.0;
            ellipse(c, x, y, r.range(20, 50) * s, r.range(5, 10) * s);
            set_color(c, rgb(0xB8CCE4, 0.35));
            cairo_fill(c);
        });
        scatter(cr, rng, 60, hz + 40, scene_h, [](cairo_t* c, double x, double y, Rng&) {
            ellipse(c, x, y, 2, 2);
            set_color(c, rgb(0xFFFFFF, 0.9));
            cairo_fill(c);
        });
        break;
    }
    case 2: {  // Mauritius: lagoon and a sandy beach
        double hz = 190;
        sky(cr, hz, rgb(0x38B4F2), rgb(0xC4F0FF));
        sun(cr, 180, 70, 30);
        sky_cloud(cr, 420, 90, 0.9, 0.95);
        sky_cloud(cr, 740, 150, 0.6, 0.9);
        // the island peak on the horizon
        cairo_new_path(cr);
        cairo_move_to(cr, 560, hz);
        cairo_curve_to(cr, 600, hz - 40, 640, hz - 110, 690, hz - 104);
        cairo_curve_to(cr, 720, hz - 100, 730, hz - 50, 820, hz);
        cairo_close_path(cr);
        fill_vgradient(cr, hz - 110, hz, rgb(0x4FA860), rgb(0x2E7E46));
        cairo_new_path(cr);
        // The water ends at hz + 110. The sand's wavy edge lies between hz + 98 and hz + 110 and
        // is painted over it, so no gap opens between the two.
        cairo_rectangle(cr, 0, hz, scene_w, 110);
        fill_vgradient(cr, hz, hz + 110, rgb(0x1E9ED8), rgb(0x6EE6DA));
        cairo_new_path(cr);
        for (int i = 0; i < 26; ++i) {
            // Some waves may fall beyond the surf, which is harmless because the sand painted
            // later covers them.
            double x = rng.range(0, scene_w), y = rng.range(hz + 8, hz + 100);
            cairo_new_path(cr);
            cairo_move_to(cr, x - 14, y);
            cairo_curve_to(cr, x - 7, y - 4, x + 7, y - 4, x + 14, y);
            set_color(cr, rgb(0xFFFFFF, 0.6));
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        sailboat(cr, 330, hz + 40);
        // surf line and sand
        // The surf runs to the right edge itself: a step that stops short of
        // it would leave a clear strip down the side.
        const auto surf = [hz](double x) { return hz + 104 + 6 * std::sin(x * 0.03); };
        cairo_new_path(cr);
        cairo_move_to(cr, 0, hz + 110);
        for (int x = 0; x <= scene_w; x += 8) cairo_line_to(cr, x, surf(x));
        cairo_line_to(cr, scene_w, surf(scene_w));
        cairo_line_to(cr, scene_w, scene_h);
        cairo_line_to(cr, 0, scene_h);
        cairo_close_path(cr);
        fill_vgradient(cr, hz + 100, scene_h, rgb(0xFFF0C0), rgb(0xEAC27A));
        cairo_new_path(cr);
        // The foam follows the same surf curve as the sand's edge and is stroked after it, so its
        // 5 wide line hides the seam with the water.
        cairo_move_to(cr, 0, hz + 108);
        for (int x = 0; x <= scene_w; x += 8) cairo_line_to(cr, x, surf(x));
        cairo_line_to(cr, scene_w, surf(scene_w));
        set_color(cr, rgb(0xFFFFFF, 0.9));
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        scatter(cr, rng, 90, hz + 130, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            ellipse(c, x, y, r.range(1, 2.5), r.range(1, 2));
            set_color(c, rgb(0xC89A58, 0.6));
            cairo_fill(c);
        });
        starfish(cr, 90, 560, 14, 0.3);
        starfish(cr, 940, 480, 11, 1.0);
        starfish(cr, 640, 670, 12, 0.7);
        // The palms stand near the sides and lean inward, with crowns at about x 123 and x 905, so
        // they frame the beach. They come after the sand, on which they stand.
        palm(cr, 60, 430, 300, 0.6);
        palm(cr, 960, 400, 260, -0.6);
        break;
    }
    default: {  // Cajamarca: Andean highland with snow patches
        double hz = 205;
        sky(cr, hz, rgb(0x6E9ED6), rgb(0xE2ECF8));
        sky_cloud(cr, 300, 70, 0.9, 0.85);
        sky_cloud(cr, 620, 110, 0.7, 0.8);
        mountain(cr, 120, hz + 30, 460, 200, rgb(0x8E7A8E), true);
        mountain(cr, 450, hz + 30, 380, 150, rgb(0x9A8496), true);
        mountain(cr, 820, hz + 30, 520, 230, rgb(0x846E86), true);
        // terraced slopes
        for (int t = 0; t < 4; ++t) {
            // Each slope starts 14 rows lower than the last, with its waves 2 flatter, and
            // overlaps the foot of the one behind. The lowest ones end under the ground painted at
            // hz + 62.
            double y = hz + 10 + t * 14;
            hills(cr, y, 10 - t * 2, 0.009, 0.7 + t, y + 60, t % 2 ? rgb(0xA8B85A) : rgb(0x98AC4E),
                  rgb(0x86984A));
            cairo_new_path(cr);
            for (int x = 0; x <= scene_w; x += 6) {
                // Repeats the curve in hills with the same height, frequency and phase, so the
                // dark line sits exactly on the slope's edge. A change to the hills call above or
                // to its formula must be made here too.
                double yy = y - (10 - t * 2) * (0.6 * std::sin(x * 0.009 + 0.7 + t) +
                                                0.4 * std::sin(x * 0.009 * 2.3 + (0.7 + t) * 1.7));
                if (x == 0) cairo_move_to(cr, x, yy); else cairo_line_to(cr, x, yy);
            }
            set_color(cr, rgb(0x6E6A5A, 0.5));
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
        adobe_house(cr, 880, hz + 60);
        ground(cr, hz + 62, rgb(0xB8C86A), rgb(0x86A042));
        stripes(cr, hz + 62, rgb(0xFFFFFF, 0.05));
        scatter(cr, rng, 26, hz + 90, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            // Patches farther down are larger: 1.0 at y 540 against about 0.46 at the upper limit
            // of y 295. The gradient spans the tallest possible patch, 16 * s either way, so
            // flatter ones show just its middle.
            double s = 0.4 + (y - 270) / 450.0;
            ellipse(c, x, y, r.range(30, 70) * s, r.range(8, 16) * s);
            fill_vgradient(c, y - 16 * s, y + 16 * s, rgb(0xFFFFFF, 0.95), rgb(0xDCE8F4, 0.95));
            cairo_new_path(c);
        });
        scatter(cr, rng, 50, hz + 80, scene_h, [](cairo_t* c, double x, double y, Rng& r) {
            double s = 0.5 + (y - 270) / 500.0;
            flower(c, x, y, r.below(2) ? rgb(0xFFE04A) : rgb(0xFF7A5A), s * 0.8);
        });
        break;
    }
    }
}

}  // namespace

// Paints the act and then its holes; an empty list gives the plain landscape. The holes are not
// sorted here, so the caller's list must already run from far to near.
void draw_scenery(cairo_t* cr, int act, const std::vector<Hole>& holes)
{
    paint_act(cr, act);
    // Holes far to near, so nearer mounds overlap the ones behind.
    for (int h = 0; h < int(holes.size()); ++h)
        paint_hole(cr, pic_x(holes[h].x), pic_y(holes[h].y), act);
    // A second pass, because a nearer mound painted after a tuft could cover it. The seed depends
    // on hole and act, for example 99 + 62 + 7 = 168 for hole 2 of act 1, and must stay the same
    // as in make_holes.
    for (int h = 0; h < int(holes.size()); ++h)
        paint_tufts(cr, pic_x(holes[h].x), pic_y(holes[h].y), act, 99u + h * 31u + act * 7u);
}

// Compares hole by hole in list order, so the same holes in another order count as different. That
// is right for its callers, since the hole's index is part of the sprite names and the tuft seeds.
bool same_layout(const std::vector<Hole>& a, const std::vector<Hole>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

void make_holes(const fs::path& gfx, const Acts& acts)
{
    // The front of a hole: its local centre (88, 32) stands at HoleDownPos,
    // so the opening's centre is at (88, 10) in the picture. Acts past the
    // fourth wear the scenery of act % 4 and share its pictures when their
    // holes are laid out the same.
    Atlas sheet("Holes");
    for (int a = 0; a < int(acts.size()); ++a) {
        // An act can borrow only from the first four, which come earlier in this loop and have
        // pictures of their own. make_scenery makes the same test; if the two disagreed, a front
        // could carry other tufts than the scenery behind it.
        bool alias = a >= 4 && same_layout(acts[size_t(a)], acts[size_t(a % 4)]);
        for (int h = 0; h < 9; ++h) {
            std::string name = "HoleBunker" + std::to_string(a) + "_" + std::to_string(h);
            if (alias) {
                sheet.add_sub(name, "HoleBunker" + std::to_string(a % 4) + "_" + std::to_string(h), 0, 0, 176, 64);
                continue;
            }
            sheet.add(name, 176, 64, [a, h](cairo_t* cr) {
                // Ring and tufts share one centre and, for the tufts, the seed used in
                // draw_scenery. Laid over the scenery, the front then repeats what is painted
                // there while hiding the mole's base.
                paint_ring(cr, 88, 32 - front_below, a, true);
                paint_tufts(cr, 88, 32 - front_below, a, 99u + h * 31u + a * 7u);
            });
        }
    }
    sheet.write(gfx);
}

namespace {

void draw_cloud_bank(cairo_t* cr)
{
    // A tall bank of cloud whose dense middle hides the wipe line (354 pixels
    // from its left edge) while the new scenery slides in.
    Rng rng(777);
    struct Puff { double x, y, r; };
    // The puffs are kept in a list because they are painted in two rounds: all the shadows first,
    // then all the bodies. In a single round the shadow of one puff would fall on its neighbours.
    std::vector<Puff> puffs;
    for (int i = 0; i < 70; ++i) {
        double y = rng.range(10, 710);
        double spread = 150 + 60 * std::sin(y * 0.02);
        puffs.push_back({354 + rng.range(-spread, spread), y, rng.range(60, 120)});
    }
    for (const Puff& p : puffs) {
        ellipse(cr, p.x + 8, p.y + 12, p.r, p.r * 0.9);
        set_color(cr, rgb(0xB8CCE4, 0.9));
        cairo_fill(cr);
    }
    for (const Puff& p : puffs) {
        ellipse(cr, p.x, p.y, p.r, p.r * 0.9);
        fill_radial(cr, p.x - p.r * 0.3, p.y - p.r * 0.4, p.r * 1.4, rgb(0xFFFFFF), rgb(0xE4EEF8));
        cairo_new_path(cr);
    }
    // This solid block from x 250 to 460 guarantees cover around x 354, wherever the random puffs
    // happened to land.
    cairo_rectangle(cr, 250, 0, 210, 720);
    set_color(cr, rgb(0xF4F8FC));
    cairo_fill(cr);
    // Two columns of puffs break up the block's straight sides. They are 18 rows apart with radii
    // of 40 to 80, so neighbours overlap and leave no gaps, and all go into one path for a single
    // gradient.
    for (int i = 0; i < 40; ++i) {
        double y = i * 18.0, r = 60 + 20 * std::sin(i * 1.7);
        ellipse(cr, 260 + 10 * std::sin(i), y, r, r * 0.9);
        ellipse(cr, 450 + 10 * std::cos(i), y, r, r * 0.9);
    }
    fill_radial(cr, 354, 360, 500, rgb(0xFFFFFF), rgb(0xEEF4FA));
    cairo_new_path(cr);
}

// Kind 0 is the sun and returns at once. Both other icons share the cloud; kind 1 gets blue drops
// and any other number gets white six-pointed stars.
void weather_icon(cairo_t* cr, int kind)
{
    // 48 x 48: sun, rain cloud, snow cloud
    if (kind == 0) {
        sun(cr, 24, 24, 11);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        double x = 12 + i * 10 + (i == 1 ? 2 : 0), y = i == 1 ? 16 : 21, r = i == 1 ? 10 : 8;
        ellipse(cr, x, y, r, r);
    }
    rounded_rect(cr, 6, 18, 36, 12, 6);
    fill_outline(cr, kind == 1 ? rgb(0xB8C4D4) : rgb(0xF4F8FF), rgb(0x5A6A80), 1.6);
    for (int i = 0; i < 3; ++i) {
        double x = 14 + i * 10, y = 36;
        if (kind == 1) {
            cairo_new_path(cr);
            cairo_move_to(cr, x, y - 3);
            cairo_curve_to(cr, x + 3, y + 2, x + 3, y + 5, x, y + 5);
            cairo_curve_to(cr, x - 3, y + 5, x - 3, y + 2, x, y - 3);
            fill_outline(cr, rgb(0x4AA8F0), rgb(0x1E5E9E), 1);
        } else {
            star_path(cr, x, y + 1, 5, 2, 6, 0);
            fill_outline(cr, rgb(0xFFFFFF), rgb(0x6A8AB0), 1);
        }
    }
}

}  // namespace

void make_scenery(const fs::path& gfx, const Acts& acts)
{
    // One sheet per distinct scenery; a later act with the layout of act % 4
    // is another name on that act's picture.
    std::vector<Atlas> sheets;
    // Gives the position in sheets of each act that has its own picture, and stays -1 for acts
    // that borrow one. Positions are kept, not references, because growing the vector may move its
    // elements.
    std::vector<int> sheet_of(acts.size(), -1);
    for (int a = 0; a < int(acts.size()); ++a) {
        std::string name = "SceneBack_" + std::to_string(a);
        if (a >= 4 && same_layout(acts[size_t(a)], acts[size_t(a % 4)])) {
            // Valid because a % 4 is below 4: such an act is handled earlier and never borrows, so
            // its entry is already set.
            int base = sheet_of[size_t(a % 4)];
            sheets[size_t(base)].add_sub(name, "SceneBack_" + std::to_string(a % 4), 0, 0, scene_w, scene_h);
            continue;
        }
        sheet_of[size_t(a)] = int(sheets.size());
        sheets.emplace_back(name);
        const auto& holes = acts[size_t(a)];
        // The drawing keeps a reference to the act's holes, so acts must stay alive and unchanged
        // until the sheet is written. The act number is copied, as the loop variable moves on.
        sheets.back().add(name, scene_w, scene_h, [a, &holes](cairo_t* cr) { draw_scenery(cr, a, holes); });
    }
    // Written only after the loop, because a later act may still add its name to an earlier sheet.
    for (Atlas& sheet : sheets) sheet.write(gfx);
    {
        Atlas sheet("Cloud");
        sheet.add("Cloud", 708, 720, draw_cloud_bank);
        sheet.write(gfx);
    }
    Atlas maps("MiniMap");
    for (int a = 0; a < int(acts.size()); ++a) {
        std::string name = "MiniMap" + std::to_string(a);
        if (a >= 4 && same_layout(acts[size_t(a)], acts[size_t(a % 4)])) {
            maps.add_sub(name, "MiniMap" + std::to_string(a % 4), 0, 0, 144, 100);
            continue;
        }
        const auto& holes = acts[size_t(a)];
        maps.add(name, 144, 100, [a, &holes](cairo_t* cr) {
            cairo_save(cr);
            rounded_rect(cr, 0, 0, 144, 100, 10);
            cairo_clip(cr);
            // Shrinks the whole scenery into the map, with the clip set beforehand in the map's
            // own pixels to round the corners. The restore undoes both, so the border is drawn at
            // its true width of 3, and its outer edge meets the picture's edge.
            cairo_scale(cr, 144.0 / scene_w, 100.0 / scene_h);
            draw_scenery(cr, a, holes);
            cairo_restore(cr);
            rounded_rect(cr, 1.5, 1.5, 141, 97, 9);
            set_color(cr, rgb(0x5A3A1A));
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        });
    }
    for (int w = 0; w < 3; ++w)
        maps.add("Weath" + std::to_string(w), 48, 48, [w](cairo_t* cr) { weather_icon(cr, w); });
    maps.write(gfx);
}

}  // namespace assetgen
