// A sprite sheet: named pictures drawn with cairo, packed into one power-of-two
// PNG, and the ".sprite" script that names every rectangle (and any key-frame
// animations over them).
#include "Atlas.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>
#include <stdexcept>

namespace assetgen {

namespace {
// Queues pictures, sub-rectangles and animations, and does all the work in write(). That tries
// sheet widths through pack(), keeps the best size, packs once more to fix the positions, then
// paints each picture and saves the PNG. The script is written from the same positions, with
// sub-rectangles resolved through rect_of(), and lists pictures in the order they were added, not
// the order they were packed.
constexpr int pad = 2;  // transparent gap so filtering never bleeds neighbours

// Smallest power of two not below v: 300 gives 512, 256 stays 256, and anything up to 1 gives 1.
int next_pow2(int v)
{
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Works one character at a time, so the ampersand of an inserted entity is not escaped again.
// Apostrophes can stay because the script puts attributes in double quotes.
std::string xml_escape(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string num(double v)
{
    std::ostringstream o;
    o << v;
    return o.str();
}
}  // namespace

void Atlas::add(const std::string& name, int w, int h, Draw_Fn draw)
{
    items_.push_back({name, w, h, std::move(draw)});
}

void Atlas::add_sub(const std::string& name, const std::string& of, int x, int y, int w, int h)
{
    subs_.push_back({name, of, x, y, w, h});
}

void Atlas::add_animation(const std::string& name, double duration, std::vector<Key_Frame> frames)
{
    anims_.push_back({name, duration, std::move(frames)});
}

// Sets x and y of the items for this width and returns the height used. At width 64, two 30x20
// pictures land at x 0 and 32; a 10x10 one no longer fits, starts a shelf at y 22 and makes the
// height 32. On false, height is untouched.
bool Atlas::pack(int width, int& height)
{
    // Shelf packing, tallest first: simple, stable and good enough for
    // sheets of similar-sized frames.
    std::vector<size_t> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items_[a].h > items_[b].h; });
    int x = 0, y = 0, shelf = 0;
    for (size_t i : order) {
        Item& it = items_[i];
        if (it.w > width) return false;
        if (x + it.w > width) {
            x = 0;
            y += shelf + pad;
            shelf = 0;
        }
        it.x = x;
        it.y = y;
        x += it.w + pad;
        shelf = std::max(shelf, it.h);
    }
    height = y + shelf;
    return true;
}

std::pair<int, int> Atlas::write(const std::filesystem::path& dir)
{
    int widest = 1;
    for (const Item& it : items_) widest = std::max(widest, it.w);
    // The smallest power-of-two sheet that holds everything; among equal
    // areas the squarer one.
    int width = 0, height = 0;
    // The first pass takes only sheets up to 2:1; the second runs only if that found none, and
    // accepts any shape. Height is checked after the loop.
    for (int pass = 0; pass < 2 && width == 0; ++pass)
        for (int w = next_pow2(widest); w <= 2048; w *= 2) {
            int used = 0;
            if (!pack(w, used)) continue;
            int h = next_pow2(std::max(used, 1));
            if (pass == 0 && std::max(w, h) > 2 * std::min(w, h)) continue;  // keep sheets squarish
            long a = long(w) * h, best = long(width) * height;
            if (width == 0 || a < best || (a == best && std::max(w, h) < std::max(width, height))) {
                width = w;
                height = h;
            }
        }
    if (width == 0) throw std::runtime_error(stem_ + ": picture too wide");
    int used = 0;
    // Every trial overwrote the item positions, so the chosen width must be packed again before x
    // and y are used.
    pack(width, used);
    if (width > 2048 || height > 2048) throw std::runtime_error(stem_ + ": sheet too large");

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    for (const Item& it : items_) {
        // The shift and clip keep each picture inside its own rectangle, so the gaps stay
        // transparent; restoring drops both before the next picture.
        cairo_save(cr);
        cairo_translate(cr, it.x, it.y);
        cairo_rectangle(cr, 0, 0, it.w, it.h);
        cairo_clip(cr);
        cairo_new_path(cr);
        it.draw(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    write_png(surface, dir / (stem_ + ".png"));
    cairo_surface_destroy(surface);

    std::ofstream out(dir / (stem_ + ".sprite"), std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Sprites>\n";
    for (const Item& it : items_)
        out << "  <Sprite Name=\"" << xml_escape(it.name) << "\" Imagefile=\"" << stem_
            << ".png\" ImageRect=\"" << it.x << "," << it.y << "," << it.w << "," << it.h << "\"/>\n";
    for (const Sub& s : subs_) {
        int x, y, w, h;
        // Only a picture can be the base, not another sub-rectangle. Offsets are relative to it: a
        // base at x 32 with s.x 4 gives 36.
        if (!rect_of(s.of, x, y, w, h)) throw std::runtime_error(s.name + ": unknown base " + s.of);
        out << "  <Sprite Name=\"" << xml_escape(s.name) << "\" Imagefile=\"" << stem_
            << ".png\" ImageRect=\"" << x + s.x << "," << y + s.y << "," << s.w << "," << s.h << "\"/>\n";
    }
    for (const Anim& a : anims_) {
        out << "  <Animation Name=\"" << xml_escape(a.name) << "\" Duration=\"" << num(a.duration) << "\">\n";
        for (const Key_Frame& k : a.frames)
            out << "    <KeyFrame Value=\"" << xml_escape(k.sprite) << "\" Time=\"" << num(k.time) << "\"/>\n";
        out << "  </Animation>\n";
    }
    out << "</Sprites>\n";
    if (!out) throw std::runtime_error("cannot write " + stem_ + ".sprite");
    return {width, height};
}

// With duplicate names the first one added wins; without a match the outputs keep their old
// values.
bool Atlas::rect_of(const std::string& name, int& x, int& y, int& w, int& h) const
{
    for (const Item& it : items_)
        if (it.name == name) {
            x = it.x; y = it.y; w = it.w; h = it.h;
            return true;
        }
    return false;
}

void write_png(cairo_surface_t* s, const std::filesystem::path& file)
{
    cairo_surface_flush(s);
    if (cairo_surface_write_to_png(s, file.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cannot write " + file.string());
}

}  // namespace assetgen
