// Six hammer levels (wooden mallet up to the star hammer) and the thunder
// hammer, each raised and struck. The picture is centred on the pointer; the
// head lands to the lower left of it, where the strike's hit area lies.
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// Builds the "Hammers" sheet, two poses for each of seven levels, from one hammer model drawn in
// local coordinates. make_hammers registers the cells, and their callbacks run draw_hammer, which
// sets up the pose and calls hammer_local; that takes colours and head size from look_of. Parts
// are painted from back to front, so the order of the drawing calls decides what covers what.
// draw_hammer is also declared in Art.h, and the desktop icon uses it.
struct Hammer_Look {
    Rgb head_top, head_bottom, band, line, handle;
    double head_len, head_thick;
};

// The values follow the field order of Hammer_Look, so reordering the fields would silently swap
// colours. The default case serves level 6, the thunder hammer, which has the largest head.
Hammer_Look look_of(int level)
{
    switch (level) {
    case 0: return {rgb(0xE8B878), rgb(0xB07A40), rgb(0x8A5A2A), rgb(0x4A2C12), rgb(0xD9A060), 54, 34};
    case 1: return {rgb(0xFF6A5A), rgb(0xD02A2A), rgb(0xFFD84A), rgb(0x6A1414), rgb(0xFFD84A), 56, 36};
    case 2: return {rgb(0xE4EAF0), rgb(0x7E8A98), rgb(0x5A6470), rgb(0x2A3038), rgb(0x8A5A32), 58, 34};
    case 3: return {rgb(0xFFF2A0), rgb(0xE0A020), rgb(0xFFFFFF), rgb(0x7A5000), rgb(0x7A3A1A), 60, 36};
    case 4: return {rgb(0xD8FAFF), rgb(0x3EB8E8), rgb(0xFFFFFF), rgb(0x14506E), rgb(0xB8D8F0), 60, 38};
    case 5: return {rgb(0xD6A0FF), rgb(0x7A2AC8), rgb(0xFFE04A), rgb(0x3A0A5E), rgb(0xFF7AB0), 62, 38};
    default: return {rgb(0xC8D0DA), rgb(0x5A6470), rgb(0x3AC8FF), rgb(0x1E242C), rgb(0x6A4024), 70, 44};
    }
}

// Draws the hammer with its head centred at (0, 0), the handle running down
// the +y axis.
void hammer_local(cairo_t* cr, int level)
{
    Hammer_Look lk = look_of(level);
    const double handle_len = 86, hw = level == 6 ? 7 : 5.5;
    // handle
    rounded_rect(cr, -hw, 0, hw * 2, handle_len, hw);
    // The handle starts at the head's centre and is painted first, so the head drawn later hides
    // its upper end.
    fill_vgradient(cr, 0, handle_len, lighter(lk.handle, 0.2), darker(lk.handle, 0.15));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // grip wrapping
    for (int i = 0; i < 5; ++i) {
        double y = handle_len - 26 + i * 5;
        cairo_new_path(cr);
        cairo_move_to(cr, -hw, y);
        cairo_line_to(cr, hw, y + 3);
        set_color(cr, darker(lk.handle, 0.45));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    }
    if (level == 1) {
        for (int i = 0; i < 4; ++i) {
            cairo_rectangle(cr, -hw, 14 + i * 16, hw * 2, 7);
            set_color(cr, rgb(0xFF5A4A));
            cairo_fill(cr);
        }
    }
    double L = lk.head_len, T = lk.head_thick;
    // head body
    if (level == 4) {
        // faceted crystal
        cairo_new_path(cr);
        cairo_move_to(cr, -L / 2, -T * 0.25);
        cairo_line_to(cr, -L * 0.35, -T / 2);
        cairo_line_to(cr, L * 0.35, -T / 2);
        cairo_line_to(cr, L / 2, -T * 0.25);
        cairo_line_to(cr, L / 2, T * 0.25);
        cairo_line_to(cr, L * 0.35, T / 2);
        cairo_line_to(cr, -L * 0.35, T / 2);
        cairo_line_to(cr, -L / 2, T * 0.25);
        cairo_close_path(cr);
        fill_vgradient(cr, -T / 2, T / 2, lk.head_top, lk.head_bottom);
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, -L * 0.35, -T / 2);
        cairo_line_to(cr, -L * 0.15, 0);
        cairo_line_to(cr, -L * 0.35, T / 2);
        cairo_move_to(cr, L * 0.35, -T / 2);
        cairo_line_to(cr, L * 0.15, 0);
        cairo_line_to(cr, L * 0.35, T / 2);
        cairo_move_to(cr, -L * 0.15, 0);
        cairo_line_to(cr, L * 0.15, 0);
        set_color(cr, rgb(0xFFFFFF, 0.7));
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    } else {
        // Levels 0 and 1 get strongly rounded mallet heads, with a radius of about 14 for the 34
        // thick wooden one; the others have nearly square corners.
        rounded_rect(cr, -L / 2, -T / 2, L, T, level == 0 || level == 1 ? T * 0.42 : 6);
        fill_vgradient(cr, -T / 2, T / 2, lk.head_top, lk.head_bottom);
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2.4);
        cairo_stroke(cr);
        // end faces
        for (int s = -1; s <= 1; s += 2) {
            // Both caps are 8 wide and lie within the head's length: at level 0 they span -27 to
            // -19 and 19 to 27. They stand 2 units proud above and below.
            rounded_rect(cr, s * L / 2 - (s > 0 ? 8 : 0), -T / 2 - 2, 8, T + 4, 3);
            fill_vgradient(cr, -T / 2, T / 2, lighter(lk.band, 0.2), lk.band);
            set_color(cr, lk.line);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
        }
    }
    // highlight
    rounded_rect(cr, -L / 2 + 10, -T / 2 + 4, L - 20, T * 0.22, T * 0.1);
    set_color(cr, rgb(0xFFFFFF, 0.45));
    cairo_fill(cr);
    if (level == 0) {
        for (int s = -1; s <= 1; s += 2) {
            cairo_new_path(cr);
            cairo_move_to(cr, s * 12, -T / 2 + 3);
            cairo_curve_to(cr, s * 16, -4, s * 8, 6, s * 12, T / 2 - 3);
            set_color(cr, rgb(0x8A5A2A, 0.6));
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    }
    if (level == 2) {
        for (int i = -1; i <= 1; ++i) {
            ellipse(cr, i * 12, 0, 2.6, 2.6);
            fill_outline(cr, rgb(0xB8C2CC), lk.line, 1);
        }
    }
    if (level == 3 || level == 5) {
        star_path(cr, 0, 1, T * 0.34, T * 0.15, 5, 0);
        fill_outline(cr, level == 3 ? rgb(0xFFFFFF) : rgb(0xFFE04A), lk.line, 1.5);
    }
    if (level == 5) {
        const uint32_t bands[] = {0xFF5A5A, 0xFFB04A, 0xFFF04A, 0x5AD05A, 0x4AA8FF};
        for (int i = 0; i < 5; ++i) {
            // Five stripes of 5.2 fill 26 units, which is the thickness of 38 less 6 at each edge,
            // so they depend on level 5's head size. They are 7 wide to fit inside the end caps,
            // and the second stripe reuses the colour already set.
            cairo_rectangle(cr, -L / 2 + 1, -T / 2 + 6 + i * 5.2, 7, 5.2);
            set_color(cr, rgb(bands[i]));
            cairo_fill(cr);
            cairo_rectangle(cr, L / 2 - 8, -T / 2 + 6 + i * 5.2, 7, 5.2);
            cairo_fill(cr);
        }
    }
    if (level == 6) {
        // runic band and a bolt emblem
        rounded_rect(cr, -L / 2 + 10, -T / 2 - 1, L - 20, T + 2, 4);
        fill_vgradient(cr, -T / 2, T / 2, rgb(0xE8ECF2), rgb(0x8A94A2));
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 3, -T / 2 + 5);
        cairo_line_to(cr, -7, 2);
        cairo_line_to(cr, 0, 2);
        cairo_line_to(cr, -4, T / 2 - 5);
        cairo_line_to(cr, 8, -3);
        cairo_line_to(cr, 1, -3);
        cairo_close_path(cr);
        fill_outline(cr, rgb(0xFFE84A), rgb(0x8A5A00), 1.4);
    }
}

// Fans n short lines over the left side, from nearly straight down to nearly straight up. The
// angle is divided by n - 1, so n must be at least 2; five lines lie 40.5 degrees apart.
void sparks(cairo_t* cr, double x, double y, const Rgb& c, int n, double r)
{
    for (int i = 0; i < n; ++i) {
        double a = M_PI * 0.55 + i * M_PI * 0.9 / (n - 1);
        cairo_new_path(cr);
        cairo_move_to(cr, x + r * 0.55 * std::cos(a), y + r * 0.55 * std::sin(a));
        cairo_line_to(cr, x + r * std::cos(a), y + r * std::sin(a));
        set_color(cr, c);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
}

void lightning_glow(cairo_t* cr, double x, double y, double r)
{
    ellipse(cr, x, y, r, r);
    fill_radial(cr, x, y, r, rgb(0x9AE6FF, 0.7), rgb(0x3AA8FF, 0));
    cairo_new_path(cr);
    // The fixed seed gives the raised and struck pictures the same forks.
    Rng rng(42);
    for (int b = 0; b < 4; ++b) {
        double a = b * M_PI / 2 + 0.5;
        double px = x + 10 * std::cos(a), py = y + 10 * std::sin(a);
        cairo_new_path(cr);
        cairo_move_to(cr, px, py);
        for (int s = 1; s <= 4; ++s) {
            // Each fork moves outwards in four equal steps, at 20, 30, 40 and 50 for a radius of
            // 50, while its angle wavers by up to 0.3 radians.
            double d = 10 + s * (r - 10) / 4;
            double j = rng.range(-0.3, 0.3);
            cairo_line_to(cr, x + d * std::cos(a + j), y + d * std::sin(a + j));
        }
        set_color(cr, rgb(0xFFFFFF, 0.9));
        cairo_set_line_width(cr, 2.2);
        cairo_stroke_preserve(cr);
        set_color(cr, rgb(0x6AD8FF, 0.8));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
}

}  // namespace

void draw_hammer(cairo_t* cr, int level, bool down)
{
    // Struck pose: head centre at (44, 78), handle toward the upper right.
    const double hx = 44, hy = 78, gx = 112, gy = 14;
    // rotation that maps local +y onto the handle direction
    double theta = std::atan2(-(gx - hx) / std::hypot(gx - hx, gy - hy), (gy - hy) / std::hypot(gx - hx, gy - hy));
    cairo_save(cr);
    // The smaller scale keeps the thunder hammer's glow inside the picture: its left edge at 44 -
    // 50 = -6 moves to 64 - 70 * 0.9 = 1.
    double scale = level == 6 ? 0.9 : 0.98;
    cairo_translate(cr, 64, 64);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -64, -64);
    if (!down) {
        // raised: swing back around the grip, kept inside the picture
        cairo_translate(cr, 16, 4);
        cairo_translate(cr, gx, gy);
        // Cairo applies the latest transform to the points first, so this turns about the grip and
        // then shifts. The head goes from (44, 78) to about (28, 55), and the shift of (16, 4)
        // brings it to about (44, 59), almost straight above its struck place.
        cairo_rotate(cr, 0.3);
        cairo_translate(cr, -gx, -gy);
    }
    // Drawn before moving to the head's own axes but after the swing, so the glow follows the head
    // and lies behind it.
    if (level == 6) lightning_glow(cr, hx, hy, 50);
    cairo_translate(cr, hx, hy);
    cairo_rotate(cr, theta);
    hammer_local(cr, level);
    // Drops the scale and pose, so the impact lines below are placed in plain picture coordinates.
    cairo_restore(cr);
    if (down) {
        // impact lines where the head lands
        Rgb c = level == 6 ? rgb(0x9AE6FF) : rgb(0xFFF4B0, 0.95);
        sparks(cr, 40, 84, c, 5, 38);
    }
}

void make_hammers(const fs::path& gfx)
{
    Atlas sheet("Hammers");
    for (int level = 0; level <= 6; ++level) {
        std::string base = level == 6 ? "HammerThor" : "Hammer" + std::to_string(level);
        // Pose 0 is raised and pose 1 struck, and the number becomes the name's suffix, as in
        // "HammerThor_1".
        for (int pose = 0; pose < 2; ++pose)
            sheet.add(base + "_" + std::to_string(pose), hammer_size, hammer_size,
                      [level, pose](cairo_t* cr) { draw_hammer(cr, level, pose == 1); });
    }
    sheet.write(gfx);
}

}  // namespace assetgen
