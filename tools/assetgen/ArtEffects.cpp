// Strike effects and rewards: hit stars, spinning coins, the thunder strike
// and its banner, and the weather sheet of snow flakes and rain drops.
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// Paints the frames of the strike and reward animations with cairo and packs them into three
// sheets: Effects, Thunder and Weather. make_effects drives everything: it registers a draw
// callback with an Atlas under each cell name, lists the same names as timed keys of an animation,
// then writes the sheet. Each painter works in its own cell's coordinates and derives position,
// size and opacity from the frame number alone. Random shapes come from a generator seeded with
// fixed numbers, so a frame's shape does not depend on the frames drawn before it.
void star_burst(cairo_t* cr, int frame, int frames, const Rgb& fill, const Rgb& line)
{
    // 128 x 96: stars fly out from the centre, growing then fading.
    double t = (frame + 0.5) / frames;
    // Opaque until t reaches 0.7, then a linear fall towards 0.15. With six frames, frames 0 to 3
    // are solid, frame 4 (t = 0.75) has about 0.86 and frame 5 (t = 0.917) about 0.39.
    double alpha = t < 0.7 ? 1.0 : 1.0 - (t - 0.7) / 0.3 * 0.85;
    double cx = 64, cy = 52;
    ellipse(cr, cx, cy, 20 + 30 * t, 14 + 20 * t);
    fill_radial(cr, cx, cy, 20 + 30 * t, rgb(0xFFFFFF, 0.55 * (1 - t)), rgb(0xFFFFFF, 0));
    // The radial fill leaves its path in place (coin strokes the ellipse after the same call), so
    // the disc is dropped before the stars are built.
    cairo_new_path(cr);
    for (int i = 0; i < 7; ++i) {
        // Seven directions 0.42 radians apart, centred on straight up, so the outermost lean 1.26
        // radians to either side. The 12 * t * t term below pulls the stars down as they fly, like
        // gravity.
        double a = -M_PI / 2 + (i - 3) * 0.42;
        double d = 8 + 40 * t;
        double x = cx + d * std::cos(a) * 1.25, y = cy + d * std::sin(a) * 0.95 + 12 * t * t;
        double r = 7 + 4 * std::sin(M_PI * t) + (i % 2) * 2;
        star_path(cr, x, y, r, r * 0.45, 5, t * 3 + i);
        Rgb f = fill, l = line;
        f.a *= alpha;
        l.a *= alpha;
        fill_outline(cr, f, l, 1.6);
    }
}

// Eight frames cover only half a turn, 0 to 157.5 degrees. Both faces look alike, so a ninth frame
// would equal frame 0 and the animation can repeat without a jump. The half width is 13 face-on
// and is held at 2.5 at frame 4, where the cosine is practically zero.
void coin(cairo_t* cr, int frame, int frames, bool gold)
{
    // 32 x 32 coin turning about its vertical axis.
    double phase = frame * M_PI / frames;
    double sx = std::fabs(std::cos(phase));
    Rgb face = gold ? rgb(0xFFD84A) : rgb(0xE8ECF2);
    Rgb edge = gold ? rgb(0xC88A10) : rgb(0x8A96A6);
    Rgb line = gold ? rgb(0x6A4400) : rgb(0x3A4452);
    double w = std::max(2.5, 13 * sx);
    // rim thickness shows while edge-on
    rounded_rect(cr, 16 - w - 1.5, 3, 2 * w + 3, 26, w);
    fill_outline(cr, edge, line, 1.4);
    ellipse(cr, 16, 16, w, 13);
    fill_radial(cr, 16 - w * 0.4, 11, 16, lighter(face, 0.5), face);
    set_color(cr, line);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    // The emblem is squeezed by the same cosine as the coin. Frames 3 and 5 (0.38) still show it
    // and frame 4 does not; the limit also keeps the x scale away from zero, which would put the
    // cairo context into an error state.
    if (sx > 0.35) {
        cairo_save(cr);
        cairo_translate(cr, 16, 16);
        cairo_scale(cr, sx, 1);
        ellipse(cr, 0, 0, 9, 9.5);
        set_color(cr, darker(face, 0.12));
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
        if (gold) {
            star_path(cr, 0, 0.5, 6, 2.6, 5, 0);
        } else {
            rounded_rect(cr, -2, -6, 4, 12, 1.5);
        }
        set_color(cr, darker(face, 0.25));
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // glint
    ellipse(cr, 16 - w * 0.45, 10, std::max(0.8, w * 0.18), 3);
    set_color(cr, rgb(0xFFFFFF, 0.85));
    cairo_fill(cr);
}

// Adds a jagged line to the current path without clearing it, so callers start a new path first.
// Both ends are exact; only the steps - 1 points between them are shifted, and only sideways, so
// the bolt still lands where asked.
void bolt_path(cairo_t* cr, Rng& rng, double x0, double y0, double x1, double y1, int steps, double jitter)
{
    cairo_move_to(cr, x0, y0);
    for (int s = 1; s < steps; ++s) {
        double t = double(s) / steps;
        cairo_line_to(cr, x0 + (x1 - x0) * t + rng.range(-jitter, jitter), y0 + (y1 - y0) * t);
    }
    cairo_line_to(cr, x1, y1);
}

// Strokes the current path three times, from a wide blue halo to a thin white core; a width of 5
// gives 16, 8 and 3.5. The first two strokes must preserve the path, and the last consumes it.
void stroke_bolt(cairo_t* cr, double width, double alpha)
{
    set_color(cr, rgb(0x4AB8FF, 0.5 * alpha));
    cairo_set_line_width(cr, width * 3.2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke_preserve(cr);
    set_color(cr, rgb(0xB8ECFF, 0.9 * alpha));
    cairo_set_line_width(cr, width * 1.6);
    cairo_stroke_preserve(cr);
    set_color(cr, rgb(0xFFFFFF, alpha));
    cairo_set_line_width(cr, width * 0.7);
    cairo_stroke(cr);
}

void thunder_effect(cairo_t* cr, int frame)
{
    // 256 x 256; the strike point is at (154, 192) (hot spot 0.6, 0.25).
    const double px = 154, py = 192;
    // One seed per frame makes the bolt jump between frames yet come out the same on every run.
    // The strike point follows from the hot spot measured from the bottom: 0.6 * 256 is about 154,
    // and 256 - 0.25 * 256 is 192.
    Rng rng(900 + frame * 13);
    if (frame == 0) {
        ellipse(cr, px, py, 40, 20);
        fill_radial(cr, px, py, 40, rgb(0xFFFFFF, 0.9), rgb(0x6AC8FF, 0));
        cairo_new_path(cr);
        cairo_new_path(cr);
        // The leader stops 120 units above the strike point, at y = 72; the full bolt reaches the
        // ground from frame 1 on.
        bolt_path(cr, rng, px - 30, 0, px, py - 120, 5, 12);
        stroke_bolt(cr, 3, 0.8);
        return;
    }
    if (frame <= 4) {
        double glow = 70 + frame * 12;
        ellipse(cr, px, py, glow, glow * 0.55);
        fill_radial(cr, px, py, glow, rgb(0xFFFFFF, 0.95), rgb(0x4AA8FF, 0));
        cairo_new_path(cr);
        cairo_new_path(cr);
        bolt_path(cr, rng, px - 40 + frame * 6, 0, px, py, 9, 16);
        stroke_bolt(cr, 5, 1);
        for (int b = 0; b < 3; ++b) {
            double sy = rng.range(40, 140);
            // Places the fork near the main bolt by following its slope roughly, without reading
            // the bolt's jittered points.
            double sx = px - 30 + sy * 0.15;
            cairo_new_path(cr);
            bolt_path(cr, rng, sx, sy, sx + rng.range(-70, 70), sy + rng.range(30, 60), 4, 8);
            stroke_bolt(cr, 2, 0.85);
        }
        // shock ring on the ground
        double r = 20 + frame * 16;
        ellipse(cr, px, py + 6, r, r * 0.35);
        set_color(cr, rgb(0xFFFFFF, 0.9 - frame * 0.12));
        cairo_set_line_width(cr, 5);
        cairo_stroke(cr);
        return;
    }
    // fading sparks
    double t = (frame - 4) / 3.0;
    for (int i = 0; i < 12; ++i) {
        // Negative angles point upwards because y grows downwards, so the sparks stay above the
        // strike point.
        double a = -M_PI * rng.range(0.05, 0.95);
        double d = 30 + 70 * t + rng.range(0, 20);
        double x = px + d * std::cos(a) * 1.2, y = py + d * std::sin(a) * 0.8;
        star_path(cr, x, y, 6 - 3 * t, 2, 4, a);
        set_color(cr, rgb(0xCFF2FF, 1 - 0.8 * t));
        cairo_fill(cr);
    }
    ellipse(cr, px, py + 6, 70 + 20 * t, (70 + 20 * t) * 0.35);
    set_color(cr, rgb(0x9ADCFF, 0.5 * (1 - t)));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
}

void thunder_banner(cairo_t* cr)
{
    // 512 x 160 ribbon announcing the thunder hammer.
    cairo_new_path(cr);
    cairo_move_to(cr, 10, 50);
    cairo_line_to(cr, 60, 40);
    cairo_line_to(cr, 452, 40);
    cairo_line_to(cr, 502, 50);
    cairo_line_to(cr, 480, 82);
    cairo_line_to(cr, 502, 114);
    cairo_line_to(cr, 452, 124);
    cairo_line_to(cr, 60, 124);
    cairo_line_to(cr, 10, 114);
    cairo_line_to(cr, 32, 82);
    cairo_close_path(cr);
    fill_vgradient(cr, 40, 124, rgb(0x3A5AE0), rgb(0x1A2A8A));
    set_color(cr, rgb(0xFFE04A));
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    Rng rng(5);
    // Multiplying each x offset by s mirrors one bolt outline to both ends of the ribbon, around x
    // = 51 and x = 461.
    for (int s = -1; s <= 1; s += 2) {
        double x = 256 + s * 205;
        cairo_new_path(cr);
        cairo_move_to(cr, x + 10 * s, 4);
        cairo_line_to(cr, x - 14 * s, 70);
        cairo_line_to(cr, x + 2 * s, 70);
        cairo_line_to(cr, x - 12 * s, 156);
        cairo_line_to(cr, x + 22 * s, 56);
        cairo_line_to(cr, x + 6 * s, 56);
        cairo_line_to(cr, x + 24 * s, 4);
        cairo_close_path(cr);
        fill_vgradient(cr, 4, 156, rgb(0xFFF6A0), rgb(0xFFB820));
        set_color(cr, rgb(0x6A3A00));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    Text_Style big;
    big.size = 50;
    big.fill = rgb(0xFFFFFF);
    big.fill_bottom = rgb(0xFFE04A);
    big.outline = rgb(0x10184A);
    big.outline_width = 4;
    draw_text(cr, "雷神之锤!", 256, 78, big);
    Text_Style small;
    small.size = 15;
    small.fill = rgb(0xBFE8FF);
    small.outline = rgb(0x10184A);
    small.outline_width = 2.5;
    small.family = "DejaVu Sans";
    draw_text(cr, "THUNDER HAMMER READY", 256, 112, small);
}

void weather_sheet(cairo_t* cr)
{
    // Cells of 10 x 10: rows 0 and 1 snow flakes, row 2 rain drops whose
    // streak grows with the column (faster drops look longer).
    for (int row = 0; row < 2; ++row)
        for (int c = 0; c < 10; ++c) {
            double cx = c * 10 + 5, cy = row * 10 + 5;
            // Sizes run from 1.8 to 4.4 and repeat every five columns, while the shape repeats
            // every three. Columns 0 and 5 of row 0 thus share a size, but one is a crystal and
            // the other a soft dot.
            double r = 1.8 + (c % 5) * 0.55 + row * 0.4;
            if ((c + row) % 3 == 0) {
                // six-armed crystal
                cairo_new_path(cr);
                // Three full lines through the centre, 60 degrees apart, make the six arms; row 1
                // is turned by 0.3 radians to look different.
                for (int a = 0; a < 3; ++a) {
                    double ang = a * M_PI / 3 + row * 0.3;
                    cairo_move_to(cr, cx - r * 1.3 * std::cos(ang), cy - r * 1.3 * std::sin(ang));
                    cairo_line_to(cr, cx + r * 1.3 * std::cos(ang), cy + r * 1.3 * std::sin(ang));
                }
                set_color(cr, rgb(0xFFFFFF, 0.95));
                cairo_set_line_width(cr, 1.2);
                cairo_stroke(cr);
            } else {
                ellipse(cr, cx, cy, r + 1.2, r + 1.2);
                fill_radial(cr, cx, cy, r + 1.2, rgb(0xFFFFFF, 1), rgb(0xE8F2FF, 0.1));
                cairo_new_path(cr);
            }
        }
    for (int c = 0; c < 10; ++c) {
        double cx = c * 10 + 5;
        double len = 4 + c * 0.55;
        cairo_new_path(cr);
        cairo_move_to(cr, cx, 25 - len);
        cairo_line_to(cr, cx, 25 + len * 0.7);
        // The streak is transparent at its upper end and nearly white at the lower one, so it
        // reads as falling. The gradient only varies with y, which is why its x can stay 0 in each
        // column.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 25 - len, 0, 25 + len * 0.7);
        cairo_pattern_add_color_stop_rgba(p, 0, 0.75, 0.88, 1, 0);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.85, 0.94, 1, 0.95);
        cairo_set_source(cr, p);
        cairo_set_line_width(cr, 1.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        // The context holds its own reference to the pattern, so this releases the one taken at
        // creation.
        cairo_pattern_destroy(p);
    }
}

}  // namespace

void make_effects(const fs::path& gfx)
{
    Atlas sheet("Effects");
    const int star_frames = 6;
    for (int red = 0; red < 2; ++red) {
        std::string base = red ? "StarRed" : "StarYellow";
        std::vector<Key_Frame> keys;
        for (int f = 0; f < star_frames; ++f) {
            std::string name = base + "_" + std::to_string(f);
            sheet.add(name, 128, 96, [f, red](cairo_t* cr) {
                if (red) star_burst(cr, f, star_frames, rgb(0xFF5A4A), rgb(0x7A0A0A));
                else star_burst(cr, f, star_frames, rgb(0xFFE84A), rgb(0x8A5A00));
            });
            keys.push_back({name, f * 0.08});
        }
        // The length is one step past the last key, giving the last frame as much time as the
        // others: keys run from 0 to 0.40 and the length is 0.48.
        sheet.add_animation(base, star_frames * 0.08, keys);
    }
    const int coin_frames = 8;
    for (int gold = 0; gold < 2; ++gold) {
        std::string base = gold ? "CoinGold" : "CoinSilver";
        std::vector<Key_Frame> keys;
        for (int f = 0; f < coin_frames; ++f) {
            std::string name = base + "_" + std::to_string(f);
            sheet.add(name, 32, 32, [f, gold](cairo_t* cr) { coin(cr, f, coin_frames, gold != 0); });
            keys.push_back({name, f * 0.07});
        }
        sheet.add_animation(base, coin_frames * 0.07, keys);
    }
    sheet.write(gfx);

    Atlas thunder("Thunder");
    thunder.add("Thunder", 512, 160, thunder_banner);
    std::vector<Key_Frame> keys;
    for (int f = 0; f < 8; ++f) {
        std::string name = "PropHammerEffect5_" + std::to_string(f);
        thunder.add(name, 256, 256, [f](cairo_t* cr) { thunder_effect(cr, f); });
        keys.push_back({name, f * 0.09});
    }
    thunder.add_animation("PropHammerEffect5", 8 * 0.09, keys);
    thunder.write(gfx);

    Atlas weather("Weather");
    weather.add("WeatherRes", 128, 128, weather_sheet);
    weather.write(gfx);
}

}  // namespace assetgen
