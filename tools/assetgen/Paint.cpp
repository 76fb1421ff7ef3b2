// Drawing helpers shared by every picture of the generator: colours, shapes,
// outlined cartoon text and a small deterministic random generator.
#include "Paint.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

// Splits 0xRRGGBB into channels from 0 to 1: 0xFF8000 gives 1, 0.502 and 0. Bits above the low 24
// are ignored, so opacity comes from alpha alone.
Rgb rgb(uint32_t hex, double alpha)
{
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
}

// Blends all four channels, alpha included. t = 0 gives a and t = 1 gives b; t is not clamped, so
// values outside that range overshoot.
Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Rgb lighter(const Rgb& c, double t) { return mix(c, {1, 1, 1, c.a}, t); }
Rgb darker(const Rgb& c, double t) { return mix(c, {0, 0, 0, c.a}, t); }

void set_color(cairo_t* cr, const Rgb& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // Caps the radius at half the shorter side so the corner arcs cannot overlap: a 40 x 10 box
    // asked for r = 8 gets 5.
    r = std::min({r, w / 2, h / 2});
    // Drops the current point; otherwise cairo would draw a line from it to the first arc. The
    // straight sides are the lines cairo adds between arcs.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry)
{
    // A zero scale would make the matrix singular and leave cr in a permanent error state.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    // The path keeps its shape after the matrix is restored, so a later stroke has an even width
    // instead of a stretched one.
    cairo_restore(cr);
}

void star_path(cairo_t* cr, double cx, double cy, double r_out, double r_in, int points, double rot)
{
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double r = (i % 2 == 0) ? r_out : r_in;
        // Starts at the top, since y points down, and alternates outer and inner corners. Five
        // points make ten corners, 36 degrees apart.
        double a = rot - M_PI / 2 + i * M_PI / points;
        double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0) cairo_move_to(cr, x, y); else cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

void fill_vgradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(p, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    // Drops only this function's reference; cr keeps its own while the pattern is the source.
    cairo_pattern_destroy(p);
}

// Beyond r the gradient holds the edge colour, so a path larger than the circle is still filled.
// The path is kept.
void fill_radial(cairo_t* cr, double cx, double cy, double r, const Rgb& centre, const Rgb& edge)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, centre.r, centre.g, centre.b, centre.a);
    cairo_pattern_add_color_stop_rgba(p, 1, edge.r, edge.g, edge.b, edge.a);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
}

void fill_outline(cairo_t* cr, const Rgb& fill, const Rgb& line, double width)
{
    set_color(cr, fill);
    cairo_fill_preserve(cr);
    if (width > 0) {
        set_color(cr, line);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    } else {
        // Without a stroke nothing has consumed the path yet, and it would leak into the caller's
        // next shape.
        cairo_new_path(cr);
    }
}

static void select_font(cairo_t* cr, const Text_Style& style)
{
    cairo_select_font_face(cr, style.family, CAIRO_FONT_SLANT_NORMAL,
                           style.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, style.size);
}

void text_extent(cairo_t* cr, const std::string& utf8, const Text_Style& style, double& w, double& h)
{
    // Font settings belong to the saved state, so measuring leaves the caller's font alone.
    cairo_save(cr);
    select_font(cr, style);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    w = ext.width + style.outline_width;
    h = ext.height + style.outline_width;
    cairo_restore(cr);
}

void draw_text(cairo_t* cr, const std::string& utf8, double x, double y, const Text_Style& style)
{
    cairo_save(cr);
    select_font(cr, style);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, utf8.c_str(), &ext);
    // Turns the centre into a pen origin by taking off the bearing: with x = 100, width 40 and
    // bearing 2 the pen starts at 78 and the ink spans 80 to 120.
    double ox = x - ext.width / 2 - ext.x_bearing;
    double oy = y - ext.height / 2 - ext.y_bearing;
    cairo_new_path(cr);
    cairo_move_to(cr, ox, oy);
    cairo_text_path(cr, utf8.c_str());
    if (style.outline_width > 0) {
        set_color(cr, style.outline);
        // A stroke straddles its path and the fill then covers the inner half, so twice the width
        // leaves outline_width visible outside the letters.
        cairo_set_line_width(cr, style.outline_width * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
    }
    if (style.fill_bottom.r >= 0)
        fill_vgradient(cr, oy + ext.y_bearing, oy + ext.y_bearing + ext.height, style.fill, style.fill_bottom);
    else {
        set_color(cr, style.fill);
        cairo_fill_preserve(cr);
    }
    // The path is not part of what cairo_restore brings back, so it must be cleared separately.
    cairo_new_path(cr);
    cairo_restore(cr);
}

void soft_shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha)
{
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    // Squashes a circle of radius rx into the ellipse, gradient included: rx = 40 and ry = 10
    // scale y by 0.25. rx must not be zero.
    cairo_scale(cr, 1, ry / rx);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, rx);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
    cairo_pattern_add_color_stop_rgba(p, 0.6, 0, 0, 0, alpha * 0.6);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, 0, 0, rx, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

uint32_t Rng::next()
{
    // Unsigned overflow wraps modulo 2^32, which the sequence relies on.
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
}

// Drops the low 8 bits, the least random ones in such a generator. The remaining 24 bits divided
// by 2^24 stay below 1.
double Rng::uniform() { return (next() >> 8) / 16777216.0; }
double Rng::range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
// For n of 0 or less no number is drawn, so the sequence does not advance.
int Rng::below(int n) { return n <= 0 ? 0 : static_cast<int>(uniform() * n); }

}  // namespace assetgen
