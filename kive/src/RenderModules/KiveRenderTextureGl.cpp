// KiveRenderTextureGl: a texture on OpenGL.
#include "RenderModules/KiveRenderTextureGl.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "KiveError.h"
#include "KiveRoot.h"
#include "RenderModules/KiveRenderSystemGl.h"

namespace kive {

namespace {

// The largest texture side we make; the image decoder refuses larger images too.
constexpr int max_texture_side = static_cast<int>(kive_utility::max_image_side);

// Sends pixels to the texture bound at unit 0 and puts the previous binding
// back, so a texture updated in the middle of a batch does not disturb it.
class Texture_Binding_Guard {
public:
    // The query and the later bind both act on the active texture unit, so the unit must not be
    // switched while a guard is alive.
    Texture_Binding_Guard() { glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_); }
    ~Texture_Binding_Guard() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }

private:
    GLint previous_ = 0;
};

} // namespace

// Registers the texture with its render system but makes no GL object; the name comes with the
// first upload. Without a system the texture can still hold pixels, yet create() refuses to run.
Render_Texture_Gl::Render_Texture_Gl(Render_System_Gl* system, const std::string& name)
    : system_(system), name_(name)
{
    if (system_)
        system_->texture_created(this);
}

Render_Texture_Gl::~Render_Texture_Gl()
{
    // The raw bytes go first, as they need no device. The GL name is deleted only while the system
    // still has a device; after detach_system() both system steps are skipped.
    give_back_raw_data();
    if (system_) {
        system_->texture_destroyed(this);
        cleanup_direct_gl_texture(system_->has_device());
    }
}

// Forgets the GL name without deleting it. The pixel copy stays, so lock() still works, while
// bind() and the uploads return early because there is no system.
void Render_Texture_Gl::detach_system()
{
    texture_ = 0;
    system_ = nullptr;
}

void Render_Texture_Gl::give_back_raw_data()
{
    if (!raw_.get_data_ptr())
        return;
    // The container was filled by the resource provider, so it is returned there when one exists;
    // otherwise it is released directly.
    Root* root = Root::singleton();
    if (root && root->resource_provider())
        root->resource_provider()->unload_raw_data_container(raw_);
    else
        raw_.release();
}

GLuint Render_Texture_Gl::get_direct_gl_texture() const
{
    // After the device is recreated the old number may belong to nothing, or to another texture,
    // in the new context, so a stale name is reported as 0.
    if (!system_ || generation_ != system_->device_generation())
        return 0;
    return texture_;
}

void Render_Texture_Gl::cleanup_direct_gl_texture(bool delete_name)
{
    // Deletes only a name made on the current device, since the same number in a newer context
    // could be some other texture. The system is told first, while the name is still valid. In
    // every case texture_ ends as 0, which makes the next upload generate a new name; the pixel
    // copy is untouched.
    if (texture_ && delete_name && system_ && system_->has_device() &&
        generation_ == system_->device_generation()) {
        system_->texture_replaced(this);
        glDeleteTextures(1, &texture_);
    }
    texture_ = 0;
}

// A missing root or provider throws at once, before any state has changed. A picture that does not
// decode throws nothing here: the reason is kept in failure_ and raised by ckeck_loaded().
void Render_Texture_Gl::load_from_file(const std::string& file)
{
    Root* root = Root::singleton();
    if (!root)
        KIVE_THROW(render_error, " Root::singleton object has not been created!");
    if (!root->resource_provider())
        KIVE_THROW(render_error, file + ": no resource provider to read the texture from ");
    // Clears what an earlier load left behind, so neither its bytes nor its failure can be taken
    // for the result of this one.
    give_back_raw_data();
    pending_ = kive_utility::Png_Image();
    failure_.clear();
    // The bytes are read and decoded here, possibly on a loading thread:
    // neither is a device call. The device texture is made at ckeck_loaded()
    // on the drawing thread, which then only uploads.
    root->resource_provider()->load_raw_data_container(file, raw_);
    std::string reason;
    if (!kive_utility::decode_png(raw_.get_data_ptr(), raw_.get_size(), true, pending_, &reason))
        failure_ = decode_failure(file, reason);
    // The decoder reads from raw_, so the bytes can be returned only after it is done; the result
    // lives on in pending_.
    give_back_raw_data();
    // Until ckeck_loaded() takes the pixels over, get_size() reports 0 x 0.
    size_ = Size(0.0f, 0.0f);
    loaded_ = false;
    failed_ = false;
}

// For a file a.png and an empty reason this gives "CreateTexture failed a.png: not an image".
std::string Render_Texture_Gl::decode_failure(const std::string& file, const std::string& reason)
{
    return "CreateTexture failed " + file + ": " + (reason.empty() ? "not an image" : reason);
}

// Turns what was prepared into a texture, once: a stored failure is thrown on each call, decoded
// pixels are adopted, and with neither a blank texture of size_ is made. If create() throws,
// loaded_ stays false and the next call tries again.
void Render_Texture_Gl::ckeck_loaded()
{
    if (loaded_)
        return;
    if (failed_ || !failure_.empty()) {
        // The bytes are useless; the texture stays empty and keeps refusing,
        // rather than being half made.
        failed_ = true;
        KIVE_THROW(render_error, failure_.empty() ? decode_failure(name_, "") : failure_);
    }
    if (pending_.pixels) {
        adopt_pixels(std::move(pending_.pixels), pending_.canvas_width, pending_.canvas_height,
                     pending_.width, pending_.height);
        pending_ = kive_utility::Png_Image();
    } else {
        // The size set by set_pending_size() is cut to whole texels; a zero side makes create()
        // throw.
        create(static_cast<int>(size_.width), static_cast<int>(size_.height));
    }
    loaded_ = true;
}

// Makes a blank texture with both sides rounded up to powers of two: a request for 100 x 60 gives
// 128 x 64, and get_size() and the image size then report 128 x 64, not the request.
void Render_Texture_Gl::create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > max_texture_side || height > max_texture_side ||
        !system_ || !system_->has_device())
        KIVE_THROW(render_error, "Render_Texture_D3d9::create - D3DXCreateTexture Failed  ");
    const unsigned w = kive_utility::next_power_of_two(static_cast<unsigned>(width));
    const unsigned h = kive_utility::next_power_of_two(static_cast<unsigned>(height));
    kive_utility::Pixel_Buffer pixels =
        kive_utility::allocate_pixels(static_cast<std::size_t>(w) * h);
    if (!pixels)
        KIVE_THROW(render_error, "Render_Texture_D3d9::create - D3DXCreateTexture Failed  ");
    adopt_pixels(std::move(pixels), w, h, w, h);
    failed_ = false;
}

// Decodes and adopts in one call, so unlike load_from_file() it throws for bad data right here.
void Render_Texture_Gl::load_from_memory(const void* data, unsigned size)
{
    kive_utility::Png_Image image;
    std::string reason;
    if (!kive_utility::decode_png(data, size, true, image, &reason)) {
        // A failed load drops the former picture too. With pixels_ empty, bind() answers false and
        // lock() and cover() answer null, in step with the zero sizes.
        cleanup_direct_gl_texture(true);
        pixels_.reset();
        width_ = height_ = image_width_ = image_height_ = 0;
        size_ = Size(0.0f, 0.0f);
        KIVE_THROW(render_error, decode_failure(name_, reason));
    }
    adopt_pixels(std::move(image.pixels), image.canvas_width, image.canvas_height, image.width,
                 image.height);
    failed_ = false;
    failure_.clear();
}

// The one place where a new pixel buffer replaces the old, used by blank, file and memory textures
// alike. The old GL name is deleted first, so upload_all() makes a new one.
void Render_Texture_Gl::adopt_pixels(kive_utility::Pixel_Buffer pixels, unsigned width,
                                     unsigned height, unsigned image_width, unsigned image_height)
{
    cleanup_direct_gl_texture(true);
    // The device may hold this texture as current while it had no pixels
    // (untextured white); the next quad must bind it anew.
    if (system_)
        system_->texture_replaced(this);
    pixels_ = std::move(pixels);
    // The covers describe the old texels and may not outlive them.
    forget_covers();
    width_ = width;
    height_ = height;
    image_width_ = image_width;
    image_height_ = image_height;
    size_ = Size(static_cast<float>(width), static_cast<float>(height));
    // A pointer from lock() referred to the old buffer, so that lock ends here and an unlock()
    // that follows does nothing.
    locked_ = false;
    // Without a device the pixels wait in memory, and bind() uploads them at first use.
    if (system_ && system_->has_device())
        upload_all();
}

// Sends the whole pixel copy, making a GL name first if the texture has none on this device. The
// guard restores the former binding, so callers must bind the texture themselves afterwards.
void Render_Texture_Gl::upload_all()
{
    if (!pixels_ || !system_ || !system_->has_device())
        return;
    Texture_Binding_Guard guard;
    if (!texture_ || generation_ != system_->device_generation()) {
        // A name from an older device belongs to a context that is gone.
        texture_ = 0;
        glGenTextures(1, &texture_);
        generation_ = system_->device_generation();
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Only level 0 is supplied. Limiting the range to it keeps the texture complete even under a
    // filter that uses mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Texels are four bytes, so rows meet this alignment at any width, and row length 0 means rows
    // follow each other without gaps.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Left to match the B, G, R, A bytes given (8 bits each): stored as
    // given, the software rasteriser copies and blends them on its fast paths.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width_),
                 static_cast<GLsizei>(height_), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 pixels_.get());
}

void Render_Texture_Gl::upload_rect(int left, int top, int width, int height)
{
    if (!system_ || !system_->has_device())
        return;
    if (!texture_ || generation_ != system_->device_generation()) {
        // With no name on this device there is nothing to update in part; the full upload carries
        // the changed rectangle as well.
        upload_all();
        return;
    }
    // Quads given before the change are drawn with the pixels they saw.
    system_->texture_changing(this);
    // Taken after texture_changing(), so the binding put back is the one in force once that call
    // has finished.
    Texture_Binding_Guard guard;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The rectangle's rows lie a full texture width apart in the copy, so GL must step by width_,
    // not by the rectangle's width. In a copy 256 wide, left 10 and top 3 start at texel 3 * 256 +
    // 10 = 778.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(width_));
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, width, height, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV,
                    pixels_.get() + static_cast<std::size_t>(top) * width_ + left);
    // Row length is context state; left set, it would skew later uploads that expect rows without
    // gaps.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool Render_Texture_Gl::bind()
{
    if (!pixels_ || !system_ || !system_->has_device())
        return false;
    // This is where a texture comes back after the device was recreated: the generations differ,
    // so the copy is sent again.
    if (!texture_ || generation_ != system_->device_generation())
        upload_all();
    glBindTexture(GL_TEXTURE_2D, texture_);
    return true;
}

// Hands out a pointer into the pixel copy, with one lock open at a time. Null means no pixels, a
// lock already open, or a rectangle that leaves the texture.
unsigned* Render_Texture_Gl::lock(bool read_only, int left, int top, int width, int height)
{
    if (!pixels_ || locked_)
        return nullptr;
    // A zero width or height asks for the whole texture, whatever left and top say.
    if (width == 0 || height == 0) {
        left = 0;
        top = 0;
        width = static_cast<int>(width_);
        height = static_cast<int>(height_);
    }
    // Negative values are refused before the casts, and two non-negative ints added as unsigned
    // cannot wrap, so the edge comparison holds for huge values too.
    if (left < 0 || top < 0 || width < 0 || height < 0 ||
        static_cast<unsigned>(left) + static_cast<unsigned>(width) > width_ ||
        static_cast<unsigned>(top) + static_cast<unsigned>(height) > height_)
        return nullptr;
    locked_ = true;
    lock_read_only_ = read_only;
    lock_left_ = left;
    lock_top_ = top;
    lock_width_ = width;
    lock_height_ = height;
    // Points at the rectangle's first texel; the next row is get_pitch() bytes on, not the
    // rectangle's width.
    return pixels_.get() + static_cast<std::size_t>(top) * width_ + left;
}

void Render_Texture_Gl::unlock()
{
    if (!locked_)
        return;
    locked_ = false;
    // Only a writing lock drops the covers and sends its rectangle, so nothing may be written
    // through a read-only one.
    if (!lock_read_only_) {
        forget_covers();
        upload_rect(lock_left_, lock_top_, lock_width_, lock_height_);
    }
}

// Bytes per row of the whole copy: 256 texels give 1024.
unsigned Render_Texture_Gl::get_pitch() const { return width_ * 4u; }

// Finds or computes the cover of a source rectangle. The pointer leads into covers_ and holds only
// until the next forget_covers(), which a pixel change or a full map brings about, so callers must
// not keep it.
const Texel_Cover* Render_Texture_Gl::cover(int left, int top, int width, int height)
{
    if (!pixels_ || locked_ || !system_ || !system_->fast_paths() || left < 0 || top < 0 ||
        width <= 0 || height <= 0 || static_cast<unsigned>(left + width) > width_ ||
        static_cast<unsigned>(top + height) > height_)
        return nullptr;
    const std::array<int, 4> key = {left, top, width, height};
    std::uint32_t h = static_cast<std::uint32_t>(left) * 0x9E3779B1u ^ static_cast<std::uint32_t>(top) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(width) * 0xC2B2AE3Du ^
                      static_cast<std::uint32_t>(height) * 0x27D4EB2Fu;
    // The slot is taken from the low six bits, so the high bits are folded into them first.
    h ^= h >> 15;
    Recent_Cover& recent = recent_[h % recent_count];
    // Different rectangles can share a slot, hence the comparison of the full key.
    if (recent.cover && recent.key == key)
        return recent.cover;
    auto found = covers_.find(key);
    if (found == covers_.end()) {
        // A moving source rectangle makes new keys every frame; keep it bounded.
        if (covers_.size() >= 4096)
            forget_covers();
        found = covers_.emplace(key, make_cover(left, top, width, height)).first;
    }
    // The slot reference is still good after forget_covers(), which blanks the array in place.
    recent = Recent_Cover{key, &found->second};
    return recent.cover;
}

// Both go together, because recent_ points at entries of covers_.
void Render_Texture_Gl::forget_covers()
{
    covers_.clear();
    recent_.fill(Recent_Cover{});
}

bool Render_Texture_Gl::all_opaque(int left, int top, int width, int height, int margin) const
{
    // The grown rectangle is clamped to the texture: left 0, width 32 and margin 1 in a wider
    // texture check columns 0 to 32.
    const int x0 = std::max(left - margin, 0);
    const int y0 = std::max(top - margin, 0);
    const int x1 = std::min(left + width + margin, static_cast<int>(width_));
    const int y1 = std::min(top + height + margin, static_cast<int>(height_));
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = pixels_.get() + static_cast<std::size_t>(y) * width_;
        for (int x = x0; x < x1; ++x)
            if ((row[x] >> 24) != 0xFFu)
                return false;
    }
    return true;
}

// Nothing is clamped here, so the rectangle must lie inside the texture, as cover() has checked.
bool Render_Texture_Gl::all_opaque_or_clear(int left, int top, int width, int height) const
{
    for (int y = top; y < top + height; ++y) {
        const std::uint32_t* row = pixels_.get() + static_cast<std::size_t>(y) * width_;
        for (int x = left; x < left + width; ++x) {
            const std::uint32_t alpha = row[x] >> 24;
            if (alpha != 0u && alpha != 0xFFu)
                return false;
        }
    }
    return true;
}

// Bands of rows; in each, the runs of columns where some texel within one
// texel (the reach of linear filtering, also across the rectangle's edge)
// is not transparent. Short gaps are bridged and equal bands merged, so a
// frame around a clear middle becomes four pieces.
Texel_Cover Render_Texture_Gl::make_cover(int left, int top, int width, int height) const
{
    constexpr int band = 32;
    constexpr int bridge = 16;   // narrower gaps are not worth another quad
    constexpr std::size_t most_pieces = 32;
    Texel_Cover cover;
    // Each flag implies the next, so a true one spares the scans after it.
    cover.opaque = all_opaque(left, top, width, height);
    cover.opaque_inside = cover.opaque || all_opaque(left, top, width, height, 0);
    cover.opaque_or_clear = cover.opaque_inside || all_opaque_or_clear(left, top, width, height);
    const int tex_w = static_cast<int>(width_);
    const int tex_h = static_cast<int>(height_);
    // One extra column on either side: column c sits at index c + 1, so the neighbours i - 1 and i
    // + 1 exist for the first and last columns too.
    std::vector<char> seen(static_cast<std::size_t>(width) + 2);
    std::vector<Texel_Piece> open; // pieces of the band above, still growing
    // A height of 70 gives bands of 32, 32 and 6 rows.
    for (int by = top; by < top + height; by += band) {
        const int bh = std::min(band, top + height - by);
        std::fill(seen.begin(), seen.end(), 0);
        const int y0 = std::max(by - 1, 0);
        const int y1 = std::min(by + bh + 1, tex_h);
        const int x0 = std::max(left - 1, 0);
        const int x1 = std::min(left + width + 1, tex_w);
        for (int y = y0; y < y1; ++y) {
            const std::uint32_t* row = pixels_.get() + static_cast<std::size_t>(y) * width_;
            for (int x = x0; x < x1; ++x)
                if (row[x] >> 24)
                    seen[static_cast<std::size_t>(x - left + 1)] = 1;
        }
        // Runs over the rectangle's columns, each grown by a texel.
        std::vector<std::pair<int, int>> runs;
        for (int c = 0; c < width; ++c) {
            const std::size_t i = static_cast<std::size_t>(c) + 1;
            if (!(seen[i - 1] || seen[i] || seen[i + 1]))
                continue;
            // The run's second value is one past its last column. With a run ending at 10, column
            // 26 still joins it (26 - 10 = 16), while column 27 starts a new run.
            if (!runs.empty() && c - runs.back().second <= bridge)
                runs.back().second = c + 1;
            else
                runs.emplace_back(c, c + 1);
        }
        // A band with the same runs as the one above extends its pieces.
        bool same = runs.size() == open.size();
        for (std::size_t i = 0; same && i < runs.size(); ++i)
            same = open[i].left == left + runs[i].first &&
                   open[i].width == runs[i].second - runs[i].first;
        // Two empty bands also count as equal, and then there is nothing to extend.
        if (same) {
            for (Texel_Piece& piece : open)
                piece.height += bh;
            continue;
        }
        cover.pieces.insert(cover.pieces.end(), open.begin(), open.end());
        open.clear();
        for (const auto& run : runs)
            open.push_back(
                Texel_Piece{left + run.first, by, run.second - run.first, bh, false, false, false});
    }
    // The last band's pieces are still open when the loop ends. A rectangle with no visible texel
    // in reach yields no pieces at all.
    cover.pieces.insert(cover.pieces.end(), open.begin(), open.end());
    if (cover.pieces.size() > most_pieces) {
        // Too many pieces are replaced by their bounding box. The limits start at the opposite
        // edges, so the first piece sets all four.
        int l = left + width, t = top + height, r = left, b = top;
        for (const Texel_Piece& piece : cover.pieces) {
            l = std::min(l, piece.left);
            t = std::min(t, piece.top);
            r = std::max(r, piece.left + piece.width);
            b = std::max(b, piece.top + piece.height);
        }
        cover.pieces.assign(1, Texel_Piece{l, t, r - l, b - t, false, false, false});
    }
    // The flags wait until here because pieces grow, or are replaced, until their final shape is
    // known.
    for (Texel_Piece& piece : cover.pieces) {
        piece.opaque = all_opaque(piece.left, piece.top, piece.width, piece.height);
        piece.opaque_inside =
            piece.opaque || all_opaque(piece.left, piece.top, piece.width, piece.height, 0);
        piece.opaque_or_clear =
            piece.opaque_inside ||
            all_opaque_or_clear(piece.left, piece.top, piece.width, piece.height);
    }
    return cover;
}

void Render_Texture_Gl::save_to_memory(void*) {}

// Writes the system-memory copy, so no device is needed. The full texture is saved, including any
// area beyond the image's own size.
void Render_Texture_Gl::save_to_file(std::string file)
{
    std::string reason;
    if (!pixels_)
        KIVE_THROW(render_error, name_ + ": texture has no pixels to save ");
    if (!kive_utility::write_png_file(file, pixels_.get(), width_, height_, width_, &reason))
        KIVE_THROW(render_error, file + ": cannot save texture (" + reason + ") ");
}

} // namespace kive
