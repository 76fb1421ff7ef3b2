// Drawing helpers shared by every picture of the generator: colours, shapes,
// outlined cartoon text and a small deterministic random generator.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace assetgen {

struct Rgb {
    double r, g, b, a;
};

Rgb rgb(uint32_t hex, double alpha = 1.0);
Rgb mix(const Rgb& a, const Rgb& b, double t);
Rgb lighter(const Rgb& c, double t);
Rgb darker(const Rgb& c, double t);

void set_color(cairo_t* cr, const Rgb& c);

// Shapes as paths (caller fills or strokes).
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void star_path(cairo_t* cr, double cx, double cy, double r_out, double r_in, int points, double rot);

// Fills the current path with a vertical gradient from top to bottom colour,
// keeping the path.
void fill_vgradient(cairo_t* cr, double y0, double y1, const Rgb& top, const Rgb& bottom);
// Fills with a radial highlight: centre colour at (cx, cy) fading to edge.
void fill_radial(cairo_t* cr, double cx, double cy, double r, const Rgb& centre, const Rgb& edge);

// Fill, then an outline of the given width, in one call (consumes the path).
void fill_outline(cairo_t* cr, const Rgb& fill, const Rgb& line, double width);

// Cartoon text: a thick dark outline under a (possibly gradient) fill.
// (x, y) is the centre of the text's ink box.
struct Text_Style {
    double size = 16;
    bool bold = true;
    Rgb fill{1, 1, 1, 1};
    Rgb fill_bottom{-1, 0, 0, 0};  // r < 0: plain fill
    Rgb outline{0.2, 0.12, 0.05, 1};
    double outline_width = 3;
    const char* family = "WenQuanYi Micro Hei";
};
void draw_text(cairo_t* cr, const std::string& utf8, double x, double y, const Text_Style& style);
// Width and height of the ink box of a text.
void text_extent(cairo_t* cr, const std::string& utf8, const Text_Style& style, double& w, double& h);

// A soft drop shadow ellipse.
void soft_shadow(cairo_t* cr, double cx, double cy, double rx, double ry, double alpha);

// Linear congruential generator: the same numbers on every machine, so the
// pictures and tunes never change between builds.
class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed) {}
    uint32_t next();
    double uniform();                      // [0, 1)
    double range(double lo, double hi);    // [lo, hi)
    int below(int n);                      // [0, n)
private:
    uint32_t state_;
};

}  // namespace assetgen
