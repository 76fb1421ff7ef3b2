// A sprite sheet: named pictures drawn with cairo, packed into one
// power-of-two PNG, and the ".sprite" script that names every rectangle
// (and any key-frame animations over them).
#pragma once

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

using Draw_Fn = std::function<void(cairo_t*)>;

struct Key_Frame {
    std::string sprite;
    double time;
};

class Atlas {
public:
    // stem names both files: <stem>.png and <stem>.sprite.
    explicit Atlas(std::string stem) : stem_(std::move(stem)) {}

    // A picture of w x h pixels; draw paints it with (0, 0) at its top-left.
    void add(const std::string& name, int w, int h, Draw_Fn draw);
    // Another sprite name on a rectangle inside an existing picture.
    void add_sub(const std::string& name, const std::string& of, int x, int y, int w, int h);
    void add_animation(const std::string& name, double duration, std::vector<Key_Frame> frames);

    // Packs, paints and writes both files into dir. Returns the texture size.
    std::pair<int, int> write(const std::filesystem::path& dir);

    // Rectangle of a packed picture (valid after write()).
    bool rect_of(const std::string& name, int& x, int& y, int& w, int& h) const;

private:
    struct Item {
        std::string name;
        int w, h;
        Draw_Fn draw;
        int x = 0, y = 0;
    };
    struct Sub {
        std::string name, of;
        int x, y, w, h;
    };
    struct Anim {
        std::string name;
        double duration;
        std::vector<Key_Frame> frames;
    };
    std::string stem_;
    std::vector<Item> items_;
    std::vector<Sub> subs_;
    std::vector<Anim> anims_;

    bool pack(int width, int& height);
};

// Writes a cairo surface as PNG, failing loudly.
void write_png(cairo_surface_t* s, const std::filesystem::path& file);

}  // namespace assetgen
