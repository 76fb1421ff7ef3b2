// KiveFont: fonts as resources.
#include "KiveFont.h"

#include "KiveFileRead.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveRoot.h"

namespace kive {

namespace {

// Keeps the letters of a font together with the texture they are drawn from. Image_Font is handed
// its letter rectangles and loads a ready picture. Ttf_Font renders glyphs with FreeType when they
// are first asked for: get_letter calls add_letter, copy_glyph writes the glyph into buffer_ as
// white plus alpha, and refresh_texture copies the changed part to texture_. The cursor fields
// mark the next free cell of that buffer, and load must have filled handles_ and buffer_ before
// real glyphs appear.
Render_System* render_system_or_throw()
{
    Root* root = Root::singleton();
    if (!root || !root->render_system())
        KIVE_THROW(render_error, " Root::singleton object has not been created!");
    return root->render_system();
}

// The maps own their letters through plain pointers, so each is deleted before the map is cleared.
// Pointers to these letters handed out earlier are dangling afterwards.
template <typename Map>
void delete_letters(Map& letters)
{
    for (auto& entry : letters)
        delete entry.second;
    letters.clear();
}

} // namespace

// ---- Font -----------------------------------------------------------------

Font::Font(const std::string& name) : Resource(name, "font") {}
Font::~Font() = default;

void Font::prepare() { state_ = state_prepared; }
void Font::unprepare() { state_ = state_unprepared; }
void Font::load() { state_ = state_loaded; }
void Font::unload() { state_ = state_unloaded; }
int Font::get_width() { return 0; }
int Font::get_height() { return 0; }

// ---- Image_Font -----------------------------------------------------------

Image_Font::Image_Font(const std::string& name) : Font(name) {}

Image_Font::~Image_Font() { delete_letters(letters_); }

// Letters are dropped here and not in unload, so an unloaded image font still has its rectangles
// when it is loaded again.
void Image_Font::unprepare()
{
    Font::unprepare();
    remove_all_letters();
}

void Image_Font::load()
{
    texture_ = render_system_or_throw()->load_texture(image_file_);
    state_ = state_loaded;
    changed();
}

void Image_Font::unload() { state_ = state_unloaded; }

int Image_Font::get_width() { return static_cast<int>(size_.x); }
int Image_Font::get_height() { return static_cast<int>(size_.y); }
Render_Texture* Image_Font::get_texture() { return texture_; }

bool Image_Font::has_letter(unsigned short code) { return letters_.count(code) != 0; }

Font_Letter* Image_Font::get_letter(unsigned short code)
{
    auto it = letters_.find(code);
    return it == letters_.end() ? nullptr : it->second;
}

Font_Letter* Image_Font::add_letter(unsigned short code, const Point& pos, const Point& size)
{
    if (has_letter(code))
        KIVE_THROW(font_error, " letter is defined ");
    Font_Letter* letter = new Font_Letter(pos, size);
    letters_[code] = letter;
    return letter;
}

void Image_Font::remove_letter(unsigned short code)
{
    auto it = letters_.find(code);
    if (it == letters_.end())
        return;
    delete it->second;
    letters_.erase(it);
    changed();
}

void Image_Font::remove_all_letters()
{
    delete_letters(letters_);
    changed();
}

// ---- Ttf_Font -------------------------------------------------------------

struct Ttf_Font::Face_Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    // The face belongs to the library, so it is released first; FT_Done_FreeType would destroy it
    // and leave FT_Done_Face with a dead pointer. The null checks let load delete a half-built
    // object at whichever step failed.
    ~Face_Handles()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

Ttf_Font::Ttf_Font(const std::string& name) : Font(name) {}

Ttf_Font::~Ttf_Font()
{
    delete_letters(letters_);
    delete handles_;
}

void Ttf_Font::load()
{
    // A second load must not run on: it would clear the buffer while the letters still point at
    // cells in it.
    if (is_loaded())
        return;
    // FreeType opens the face by name itself: a pipe or a device there would
    // block or never end, so the file is looked at first.
    const kive_utility::File_Read_Status file = kive_utility::probe_file(font_file_, kive_utility::data_file_limit);
    if (!file.ok())
        KIVE_THROW(font_error, kive_utility::file_read_message(font_file_, file));
    // The handles stay in a local until the texture exists, so a failure up to there leaves
    // handles_ as it was. Each of those failure paths has to delete them itself.
    Face_Handles* handles = new Face_Handles;
    if (FT_Init_FreeType(&handles->library) != 0) {
        delete handles;
        KIVE_THROW(font_error, "init freetype library failed!");
    }
    if (FT_New_Face(handles->library, font_file_.c_str(), 0, &handles->face) != 0) {
        delete handles;
        KIVE_THROW(font_error, font_file_ + "open font file failed!");
    }
    if (FT_Set_Pixel_Sizes(handles->face, static_cast<FT_UInt>(pixel_size_.x),
                           static_cast<FT_UInt>(pixel_size_.y)) != 0) {
        delete handles;
        KIVE_THROW(font_error, "Ttf_Font::update_size -- FT_Set_Pixel_Sizes failed");
    }
    Render_System* render = nullptr;
    try {
        render = render_system_or_throw();
        cache_name_ = get_name() + "/" + font_file_;
        texture_ = render->create_texture(cache_name_, cache_width_, cache_height_);
    } catch (...) {
        delete handles;
        throw;
    }
    delete handles_;
    handles_ = handles;
    // Every texel starts white and fully transparent.
    buffer_.assign(static_cast<std::size_t>(cache_width_) * cache_height_ * bytes_per_texel_, 0);
    for (std::size_t i = 0; i < buffer_.size(); i += 2)
        buffer_[i] = 255;
    texture_filled_ = false;
    state_ = state_loaded;
    // Letters asked for before were answered blank and not kept.
    changed();
}

void Ttf_Font::unload()
{
    delete_letters(letters_);
    std::vector<std::uint8_t>().swap(buffer_);
    if (texture_) {
        Root* root = Root::singleton();
        // The texture is deleted only when the render system is still there and reports that it
        // removed cache_name_. The pointer is cleared in either case.
        if (root && root->render_system() && root->render_system()->remove_texture(cache_name_))
            delete texture_;
        texture_ = nullptr;
    }
    delete handles_;
    handles_ = nullptr;
    reset_cache_fields();
    state_ = state_unloaded;
    changed();
}

void Ttf_Font::reset_cache_fields()
{
    // The metrics come from the font's script, not from the cache: a font
    // loaded again must measure as before.
    cache_width_ = cache_size;
    cache_height_ = cache_size;
    cursor_x_ = 0;
    cursor_y_ = 0;
    spacing_ = 5;
    bytes_per_texel_ = 2;
    texture_filled_ = false;
}

int Ttf_Font::get_width() { return max_width_; }
int Ttf_Font::get_height() { return max_height_; }
Render_Texture* Ttf_Font::get_texture() { return texture_; }

bool Ttf_Font::has_letter(unsigned short code) { return letters_.count(code) != 0; }

Font_Letter* Ttf_Font::get_letter(unsigned short code)
{
    auto it = letters_.find(code);
    if (it != letters_.end())
        return it->second;
    if (!handles_ || buffer_.empty()) {
        // This one member is overwritten by each such call, so the result must not be deleted or
        // kept. With max_width_ 24 and max_height_ 32 it measures 12 by 16.
        unloaded_letter_ = Font_Letter(Point(0, 0), Point(static_cast<float>(max_width_ / 2),
                                                          static_cast<float>(max_height_ / 2)));
        return &unloaded_letter_;
    }
    return add_letter(code, Point(0, 0), Point(0, 0));
}

bool Ttf_Font::code_has_bitmap(unsigned short code) const
{
    // Control codes and space are blank cells; every other letter is drawn
    // when the face has a glyph for it (full-width punctuation and CJK
    // symbols included).
    if (code < 33 || !handles_)
        return false;
    // FreeType answers 0 for a character the face lacks. Without this test FT_Load_Char would
    // render the face's missing-glyph picture instead of a blank.
    return FT_Get_Char_Index(handles_->face, code) != 0;
}

// The band is half a letter high, the height of a blank cell; add_letter and copy_glyph both keep
// glyphs above it.
int Ttf_Font::blank_band_top() const { return cache_height_ - max_height_ / 2; }

Font_Letter* Ttf_Font::add_blank_letter(unsigned short code)
{
    // Blank letters point into a band at the bottom of the cache that no
    // glyph is ever drawn into, so a space shows nothing rather than a piece
    // of whichever glyph sits at the top-left corner.
    Font_Letter* letter =
        new Font_Letter(Point(0, static_cast<float>(blank_band_top())),
                        Point(static_cast<float>(max_width_ / 2), static_cast<float>(max_height_ / 2)));
    letters_[code] = letter;
    return letter;
}

std::uint8_t Ttf_Font::cache_alpha(int x, int y) const
{
    if (x < 0 || y < 0 || x >= cache_width_ || y >= cache_height_ || buffer_.empty())
        return 0;
    return buffer_[(static_cast<std::size_t>(y) * cache_width_ + x) * bytes_per_texel_ + 1];
}

// Position and size are ignored, since the cell comes from the cursor and the glyph's metrics.
// Adding a known code again deletes the old letter, so pointers to it end here.
Font_Letter* Ttf_Font::add_letter(unsigned short code, const Point& pos, const Point& size)
{
    // get_letter tests the same condition before it calls add_letter, so the two cannot call each
    // other endlessly.
    if (!handles_ || buffer_.empty())
        return get_letter(code); // not loaded: answered blank, not kept
    remove_letter(code);
    (void)pos;
    (void)size;
    if (!code_has_bitmap(code))
        return add_blank_letter(code);
    FT_Face face = handles_->face;
    // FT_LOAD_RENDER leaves the bitmap in face->glyph, the slot that copy_glyph reads again. No
    // other glyph may be loaded on this face in between.
    if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT) != 0)
        return add_blank_letter(code);

    const FT_GlyphSlot glyph = face->glyph;
    const int bearing_x = static_cast<int>(glyph->metrics.horiBearingX >> 6);
    const int advance = static_cast<int>(glyph->metrics.horiAdvance >> 6);
    // A letter that does not fit the rest of the row starts the next one
    // (its ink may reach past its advance).
    const int extent = std::max(advance, bearing_x + static_cast<int>(glyph->bitmap.width));
    if (cursor_x_ > 0 && cursor_x_ + extent > cache_width_) {
        cursor_y_ += max_height_ + spacing_;
        cursor_x_ = 0;
    }
    // A full cache refuses new letters; the earlier ones keep their cells.
    if (cursor_y_ + max_height_ > blank_band_top())
        return add_blank_letter(code);

    // Left, top, right and bottom start inside out so that the first texel written sets all four.
    // If none is written, they reach refresh_texture as an empty rectangle.
    int changed_rect[4] = {cache_width_, cache_height_, -1, -1};
    if (!copy_glyph(cursor_x_, cursor_y_, changed_rect))
        return add_blank_letter(code);

    Font_Letter* letter = new Font_Letter(Point(static_cast<float>(cursor_x_), static_cast<float>(cursor_y_)),
                                          Point(static_cast<float>(advance), static_cast<float>(max_height_)));
    letters_[code] = letter;

    cursor_x_ += advance + spacing_;
    // Guesses that the next letter is as wide as this one. In a cache 256 wide, cursor 230,
    // advance 12 and spacing_ 5 give 247; 247 + 12 exceeds 255, so the next row begins.
    if (cursor_x_ + advance > cache_width_ - 1) {
        cursor_y_ += max_height_ + spacing_;
        cursor_x_ = 0;
    }
    refresh_texture(changed_rect[0], changed_rect[1], changed_rect[2] + 1, changed_rect[3] + 1);
    return letter;
}

// Returns false, before any texel is touched, for a pixel mode it cannot read, and add_letter then
// answers blank. An empty bitmap counts as success, so the letter keeps its advance.
bool Ttf_Font::copy_glyph(int left, int top, int* changed)
{
    const FT_GlyphSlot glyph = handles_->face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int bearing_x = static_cast<int>(glyph->metrics.horiBearingX >> 6);
    const int top_bearing = static_cast<int>(glyph->metrics.horiBearingY >> 6);
    const int rows = static_cast<int>(bitmap.rows);
    const int columns = static_cast<int>(bitmap.width);
    // Coverage of texel j of a row, by the bitmap's pixel mode: embedded
    // bitmaps of a face may be one bit per pixel, colour ones carry alpha.
    auto coverage = [&bitmap](const unsigned char* row, int j) -> std::uint8_t {
        switch (bitmap.pixel_mode) {
        // The leftmost pixel is the highest bit: j 10 reads byte 1 with mask 0x20.
        case FT_PIXEL_MODE_MONO: return (row[j >> 3] & (0x80 >> (j & 7))) ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2: {
            const int v = (row[j >> 2] >> (6 - 2 * (j & 3))) & 3;
            // 85 stretches 0..3 to 0..255, and 17 does the same for 0..15 below.
            return static_cast<std::uint8_t>(v * 85);
        }
        case FT_PIXEL_MODE_GRAY4: {
            const int v = (row[j >> 1] >> (4 - 4 * (j & 1))) & 15;
            return static_cast<std::uint8_t>(v * 17);
        }
        case FT_PIXEL_MODE_BGRA: return row[4 * j + 3];
        default: {
            // A count of 0 or 1 is taken as 256, which also keeps the division below from dividing
            // by zero.
            const unsigned grays = bitmap.num_grays > 1 ? bitmap.num_grays : 256;
            return grays == 256 ? row[j]
                                : static_cast<std::uint8_t>(row[j] * 255u / (grays - 1));
        }
        }
    };
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_GRAY2:
    case FT_PIXEL_MODE_GRAY4:
    case FT_PIXEL_MODE_BGRA: break;
    case FT_PIXEL_MODE_NONE:
        if (rows == 0 || columns == 0)
            break; // nothing to copy
        return false;
    default:
        if (rows == 0 || columns == 0)
            break;
        return false;
    }
    for (int i = 0; i < rows; ++i) {
        // Glyphs share a baseline at bearing_y_, which like the metrics counts in 64ths of a
        // pixel. With top 37, bearing_y_ 1536 and top_bearing 20, the first row lands on 37 + 24 -
        // 20 = 41.
        const int y = top + i + (bearing_y_ >> 6) - top_bearing;
        if (y < 0 || y >= blank_band_top())
            continue;
        // A negative pitch means the rows are stored bottom-up.
        const unsigned char* row =
            bitmap.pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(i) * bitmap.pitch
                              : bitmap.buffer + static_cast<std::ptrdiff_t>(rows - 1 - i) * -bitmap.pitch;
        for (int j = 0; j < columns; ++j) {
            const int x = left + bearing_x + j;
            if (x < 0 || x >= cache_width_)
                continue;
            std::uint8_t* texel =
                &buffer_[(static_cast<std::size_t>(y) * cache_width_ + x) * bytes_per_texel_];
            texel[0] = 255;
            texel[1] = coverage(row, j);
            changed[0] = std::min(changed[0], x);
            changed[1] = std::min(changed[1], y);
            changed[2] = std::max(changed[2], x);
            changed[3] = std::max(changed[3], y);
        }
    }
    return true;
}

void Ttf_Font::refresh_texture(int left, int top, int right, int bottom)
{
    if (!texture_)
        return;
    texture_->ckeck_loaded();
    // The first refresh writes everything so the device texture holds the
    // cache's white-transparent background; later ones only what changed.
    const bool whole = upload_ == Glyph_Upload::whole || !texture_filled_;
    if (whole) {
        left = 0;
        top = 0;
        right = cache_width_;
        bottom = cache_height_;
    } else if (right <= left || bottom <= top) {
        return; // the letter drew nothing (a blank glyph)
    }
    unsigned* pixels = texture_->lock(false, left, top, right - left, bottom - top);
    // A failed lock leaves texture_filled_ as it is, so a first upload that fails is tried whole
    // again with the next glyph.
    if (!pixels)
        return;
    const unsigned pitch = texture_->get_pitch() / sizeof(unsigned);
    for (int y = top; y < bottom; ++y) {
        unsigned* out = pixels + static_cast<std::size_t>(y - top) * pitch;
        const std::uint8_t* in = &buffer_[(static_cast<std::size_t>(y) * cache_width_ + left) * bytes_per_texel_];
        // Alpha goes to the top byte over plain white, so 128 becomes 0x80FFFFFF; the buffer's
        // colour byte is not read.
        for (int x = left; x < right; ++x, in += 2)
            *out++ = (static_cast<unsigned>(in[1]) << 24) | 0xFFFFFFu;
    }
    texture_->unlock();
    texture_filled_ = true;
}

// The cell stays drawn and the cursor does not move back, so asking for the code again renders it
// into a fresh cell.
void Ttf_Font::remove_letter(unsigned short code)
{
    auto it = letters_.find(code);
    if (it == letters_.end())
        return;
    delete it->second;
    letters_.erase(it);
    changed();
}

void Ttf_Font::remove_all_letters()
{
    delete_letters(letters_);
    changed();
}

} // namespace kive
