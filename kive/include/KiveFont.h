// KiveFont: fonts as resources. An image font cuts its letters from
// rectangles of one picture; a TrueType font renders letters on demand with
// FreeType into a 1024 x 1024 cache texture. Both answer the same questions
// (texture, a letter's rectangle, cell width, line height), from which a
// Label builds one sprite per letter.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "KiveResource.h"
#include "KiveTypes.h"

namespace kive {

class Render_Texture;

/// Where one letter lies in a font's texture and how large it is.
// A letter's place in its font's texture: pos is the top-left (pixels, y
// down), size its width (also the advance) and height.
struct Font_Letter {
    Point pos;
    Point size;

    Font_Letter() = default;
    Font_Letter(const Point& p, const Point& s) : pos(p), size(s) {}
};

/// A font resource as a label uses it: the letters of a text, each as an area of a texture, with
/// sizes and line height.
class Font : public Resource {
public:
    explicit Font(const std::string& name);
    ~Font() override;

    void prepare() override;
    void unprepare() override;
    void load() override;
    void unload() override;

    // Cell width and line height.
    virtual int get_width();
    virtual int get_height();
    virtual Render_Texture* get_texture() = 0;
    virtual bool has_letter(unsigned short code) = 0;
    virtual Font_Letter* get_letter(unsigned short code) = 0;
    virtual Font_Letter* add_letter(unsigned short code, const Point& pos, const Point& size) = 0;
    virtual void remove_letter(unsigned short code) = 0;
    virtual void remove_all_letters() = 0;

    // Changes whenever letters or the texture they live in may have moved
    // or gone (load, unload, letters removed): whoever keeps letter cells or
    // the texture pointer lays out again when it differs.
    unsigned get_generation() const { return generation_; }

protected:
    void changed() { ++generation_; }

private:
    unsigned generation_ = 0;
};

/// A font whose letters are rectangles cut from one picture, such as the game's gold digits.
class Image_Font : public Font {
public:
    explicit Image_Font(const std::string& name);
    ~Image_Font() override;

    void unprepare() override;
    void load() override;
    void unload() override;

    int get_width() override;
    int get_height() override;
    Render_Texture* get_texture() override;
    bool has_letter(unsigned short code) override;
    // Null for a letter the font does not define.
    Font_Letter* get_letter(unsigned short code) override;
    // Throws font_error " letter is defined " for a code already defined.
    Font_Letter* add_letter(unsigned short code, const Point& pos, const Point& size) override;
    void remove_letter(unsigned short code) override;
    void remove_all_letters() override;

    const std::string& get_image_file() const { return image_file_; }
    void set_image_file(const std::string& file) { image_file_ = file; }
    const Point& get_cell_size() const { return size_; }
    void set_cell_size(const Point& size) { size_ = size; }

private:
    std::string image_file_;
    std::map<unsigned short, Font_Letter*> letters_;
    Point size_;
    Render_Texture* texture_ = nullptr;
};

// How the TrueType cache reaches the texture after a new letter: the whole
// 1024 x 1024 texture, or only the rectangle the letter changed.
enum class Glyph_Upload { whole, changed_rect };

/// A TrueType font rendered on demand with FreeType into a cache texture; any letter of the face
/// (Chinese included) can be shown.
class Ttf_Font : public Font {
public:
    static const int cache_size = 1024;

    explicit Ttf_Font(const std::string& name);
    ~Ttf_Font() override;

    // Opens the face and creates the cache texture (registered in the render
    // system as name + "/" + font file). Throws font_error or render_error.
    void load() override;
    // Drops every letter, the buffer, the cache texture and the face.
    void unload() override;

    int get_width() override;
    int get_height() override;
    Render_Texture* get_texture() override;
    bool has_letter(unsigned short code) override;
    // Renders the letter when it is not cached yet.
    Font_Letter* get_letter(unsigned short code) override;
    // Renders the letter into the cache (pos and size are not used).
    Font_Letter* add_letter(unsigned short code, const Point& pos, const Point& size) override;
    void remove_letter(unsigned short code) override;
    void remove_all_letters() override;

    const Point& get_pixel_size() const { return pixel_size_; }
    void set_pixel_size(const Point& size) { pixel_size_ = size; }
    const std::string& get_font_file() const { return font_file_; }
    void set_font_file(const std::string& file) { font_file_ = file; }
    int get_max_width() const { return max_width_; }
    void set_max_width(int w) { max_width_ = w; }
    int get_max_height() const { return max_height_; }
    void set_max_height(int h) { max_height_ = h; }
    int get_bearing_y() const { return bearing_y_; }
    void set_bearing_y(int b) { bearing_y_ = b; }
    int get_spacing() const { return spacing_; }
    const std::string& get_cache_name() const { return cache_name_; }
    // The cache's luminance/alpha pair of one texel (for tests).
    std::uint8_t cache_alpha(int x, int y) const;

    Glyph_Upload get_glyph_upload() const { return upload_; }
    void set_glyph_upload(Glyph_Upload upload) { upload_ = upload; }

private:
    struct Face_Handles;

    bool code_has_bitmap(unsigned short code) const;
    Font_Letter* add_blank_letter(unsigned short code);
    // Copies the rendered glyph into the cache at (x, y) per texel of the
    // bitmap, whatever its pixel mode; false for a mode it cannot read.
    bool copy_glyph(int left, int top, int* changed);
    int blank_band_top() const;
    void refresh_texture(int left, int top, int right, int bottom);
    void reset_cache_fields();

    Point pixel_size_;
    std::string font_file_;
    std::string cache_name_;
    int cache_width_ = cache_size;
    int cache_height_ = cache_size;
    int max_height_ = 0;
    int max_width_ = 0;
    Face_Handles* handles_ = nullptr;
    std::vector<std::uint8_t> buffer_; // luminance, alpha per texel
    int bytes_per_texel_ = 2;
    int spacing_ = 5;
    int cursor_y_ = 0;
    int cursor_x_ = 0;
    int bearing_y_ = 0;
    std::map<unsigned short, Font_Letter*> letters_;
    Render_Texture* texture_ = nullptr;
    bool texture_filled_ = false;
    Glyph_Upload upload_ = Glyph_Upload::changed_rect;
    // What get_letter answers before load(): a blank cell that is not kept,
    // so the letter is rendered once the font is loaded.
    Font_Letter unloaded_letter_;
};

} // namespace kive
