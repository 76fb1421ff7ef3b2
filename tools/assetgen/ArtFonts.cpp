// The two image fonts: "GoldInfo" (the seat panels' gold, white so that the
// label's colour tints it) and "MoleGoldNumber" (the floating "+gold"
// numbers, drawn in gold).
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace assetgen {

namespace {

// Renders a set of characters into one picture and writes it as a PNG beside an XML ".font" file
// that gives each glyph's rectangle. make_fonts passes one Font_Spec per font to write_font, which
// places the glyphs left to right in rows and collects their entries while drawing. The XML is
// written last because its header needs the widest cell.
struct Font_Spec {
    std::string name;
    std::string chars;
    int cell_h;
    double size;
    Rgb top, bottom, outline;
    double outline_width;
    int tex_w, tex_h;
};

void write_font(const fs::path& dir, const Font_Spec& f)
{
    cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* pc = cairo_create(probe);
    cairo_select_font_face(pc, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(pc, f.size);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, f.tex_w, f.tex_h);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, f.size);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);

    std::ofstream out(dir / (f.name + ".font"), std::ios::binary);
    int widest = 0;
    std::string letters;
    int x = 0, y = 0;
    // Works byte by byte, so the character set has to be plain ASCII; a multi-byte UTF-8 character
    // would be split.
    for (char ch : f.chars) {
        char s[2] = {ch, 0};
        cairo_text_extents_t te;
        cairo_text_extents(pc, s, &te);
        // Digits share one advance so numbers do not wobble as they change.
        int w = int(te.x_advance + f.outline_width * 2 + 1);
        if (ch >= '0' && ch <= '9') {
            cairo_text_extents_t zero;
            cairo_text_extents(pc, "0", &zero);
            w = int(zero.x_advance + f.outline_width * 2 + 1);
        }
        if (x + w > f.tex_w) {
            x = 0;
            y += f.cell_h + 2;
        }
        // Rows are cell_h + 2 apart. A 64 high sheet holds three rows of 16, but only one of 34,
        // so all of MoleGoldNumber must fit across its 512 width.
        if (y + f.cell_h > f.tex_h) throw std::runtime_error(f.name + ": font sheet too small");
        double baseline = y + (f.cell_h - (fe.ascent * 0.75 + fe.descent * 0.2)) / 2 + fe.ascent * 0.75;
        double ox = x + (w - te.x_advance) / 2;
        cairo_new_path(cr);
        cairo_move_to(cr, ox, baseline);
        cairo_text_path(cr, s);
        set_color(cr, f.outline);
        // Half of the stroke falls inside the glyph and is covered by the fill that follows,
        // leaving outline_width visible. The cell width reserves that much on both sides.
        cairo_set_line_width(cr, f.outline_width * 2);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke_preserve(cr);
        fill_vgradient(cr, baseline - fe.ascent * 0.75, baseline, f.top, f.bottom);
        cairo_new_path(cr);
        letters += "    <Letter ID=\"" + std::to_string(int(static_cast<unsigned char>(ch))) + "\" ImageRect=\"" +
                   std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) + "," +
                   std::to_string(f.cell_h) + "\"/>\n";
        widest = std::max(widest, w);
        x += w + 2;
    }
    cairo_destroy(cr);
    write_png(surface, dir / (f.name + ".png"));
    cairo_surface_destroy(surface);
    cairo_destroy(pc);
    cairo_surface_destroy(probe);

    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fonts>\n  <Font Type=\"Pixmap\" Name=\"" << f.name
        << "\" Width=\"" << widest << "\" Height=\"" << f.cell_h << "\" Filename=\"" << f.name << ".png\">\n"
        << letters << "  </Font>\n</Fonts>\n";
    // The stream is not tested when opened, so a failed open is also reported here.
    if (!out) throw std::runtime_error("cannot write " + f.name + ".font");
}

}  // namespace

void make_fonts(const fs::path& font_dir)
{
    write_font(font_dir, {"GoldInfo", "0123456789+-,.", 16, 13, rgb(0xFFFFFF), rgb(0xE8E8E8),
                          rgb(0x3A2410), 1.6, 128, 64});
    write_font(font_dir, {"MoleGoldNumber", "0123456789+-", 34, 30, rgb(0xFFF8B0), rgb(0xFFA820),
                          rgb(0x6A2A00), 3, 512, 64});
}

}  // namespace assetgen
