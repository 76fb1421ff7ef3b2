// The game's desktop icon: a mole rising from its hole on a grass tile with
// a hammer above it, drawn once as vectors and written at every size of the
// desktop's hicolor icon theme (PNG) plus a scalable SVG.
#include "Art.h"
#include "Paint.h"

#include <cairo-svg.h>

#include <stdexcept>
#include <string>

namespace assetgen {

namespace {

// The design lives on a 256-unit canvas; every size scales it.
constexpr double icon_units = 256;

// The tiny sizes drop the hammer and the outline details: at 16 and 32
// pixels only the tile and the mole's face read.
void draw_icon(cairo_t* cr, int pixels)
{
    const bool small = pixels <= 32;
    cairo_save(cr);
    cairo_scale(cr, pixels / icon_units, pixels / icon_units);

    // grass tile with a soft rim
    rounded_rect(cr, 8, 8, 240, 240, 48);
    fill_vgradient(cr, 8, 248, rgb(0x8BD852), rgb(0x3E8E2A));
    set_color(cr, rgb(0x2B5E1C));
    cairo_set_line_width(cr, small ? 10 : 6);
    cairo_stroke(cr);

    // the hole, its back rim behind the mole
    ellipse(cr, 128, 200, 84, 28);
    set_color(cr, rgb(0x3A2412));
    cairo_fill(cr);

    // the mole, clipped at the hole's front edge so it seems to rise from it
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, icon_units, 200);
    cairo_new_sub_path(cr);
    ellipse(cr, 128, 200, 84, 28);
    cairo_clip(cr);
    cairo_translate(cr, 128 - mole_w * 1.55 / 2, 38);
    cairo_scale(cr, 1.55, 1.55);
    draw_mole(cr, 0, Mole_Face::rest);
    cairo_restore(cr);

    // the front rim of the hole
    cairo_save(cr);
    cairo_rectangle(cr, 0, 200, icon_units, icon_units);
    cairo_clip(cr);
    ellipse(cr, 128, 200, 84, 28);
    cairo_set_line_width(cr, small ? 12 : 8);
    set_color(cr, rgb(0x7A5230));
    cairo_stroke(cr);
    cairo_restore(cr);

    if (!small) {
        // the raised hammer in the upper right corner
        cairo_save(cr);
        cairo_translate(cr, 118, 4);
        cairo_scale(cr, 1.05, 1.05);
        draw_hammer(cr, 2, false);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

void check(cairo_status_t status, const std::string& what)
{
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(what + ": " + cairo_status_to_string(status));
}

}  // namespace

void make_icons(const fs::path& theme_dir, const std::string& icon_name)
{
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        const std::string dim = std::to_string(size) + "x" + std::to_string(size);
        const fs::path dir = theme_dir / dim / "apps";
        fs::create_directories(dir);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
        cairo_t* cr = cairo_create(surface);
        draw_icon(cr, size);
        cairo_destroy(cr);
        const fs::path file = dir / (icon_name + ".png");
        check(cairo_surface_write_to_png(surface, file.c_str()), file.string());
        cairo_surface_destroy(surface);
    }
    const fs::path dir = theme_dir / "scalable" / "apps";
    fs::create_directories(dir);
    const fs::path file = dir / (icon_name + ".svg");
    cairo_surface_t* svg = cairo_svg_surface_create(file.c_str(), icon_units, icon_units);
    cairo_t* cr = cairo_create(svg);
    draw_icon(cr, static_cast<int>(icon_units));
    cairo_destroy(cr);
    cairo_surface_finish(svg);
    check(cairo_surface_status(svg), file.string());
    cairo_surface_destroy(svg);
}

}  // namespace assetgen
