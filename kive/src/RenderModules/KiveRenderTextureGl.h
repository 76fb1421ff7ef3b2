// KiveRenderTextureGl: a texture on OpenGL. Its pixels live in a system-memory
// copy (0xAARRGGBB, power-of-two sized) from which the GL texture is made and
// re-made after the device was recreated, so textures survive a lost device;
// lock() hands out that copy and unlock() sends the changed rows to the GL.
#pragma once

#include "KiveGl.h"

#include <array>
#include <map>
#include <string>

#include "KiveRenderTexture.h"
#include "KiveResourceProvider.h"
#include "RenderModules/KivePngCodec.h"

namespace kive {

class Render_System_Gl;

class Render_Texture_Gl : public Render_Texture {
public:
    Render_Texture_Gl(Render_System_Gl* system, const std::string& name);
    ~Render_Texture_Gl() override;

    const Size& get_size() const override { return size_; }
    const Size& get_original_data_size() const override { return size_; }
    unsigned* lock(bool read_only, int left, int top, int width, int height) override;
    void unlock() override;
    void ckeck_loaded() override;
    void create(int width, int height) override;
    void load_from_file(const std::string& file) override;
    void load_from_memory(const void* data, unsigned size) override;
    void save_to_memory(void* data) override;
    void save_to_file(std::string file) override;
    unsigned get_pitch() const override;
    const Texel_Cover* cover(int left, int top, int width, int height) override;

    const std::string& get_name() const { return name_; }
    // The requested size of a blank texture, made at ckeck_loaded().
    void set_pending_size(const Size& size) { size_ = size; }
    bool is_loaded() const { return loaded_; }
    bool has_pixels() const { return static_cast<bool>(pixels_); }
    // The image's own size (the texture's, for a blank one).
    unsigned image_width() const { return image_width_; }
    unsigned image_height() const { return image_height_; }

    // Binds the texture to unit 0, (re)making the GL texture when needed;
    // false when there are no pixels yet (the quad draws untextured).
    bool bind();
    // The GL name, 0 when not on the current device.
    GLuint get_direct_gl_texture() const;
    // Drops the GL name; with delete_name false the device is already gone.
    void cleanup_direct_gl_texture(bool delete_name);
    // The render system is going away before this texture.
    void detach_system();
    // Counts changes of its pixels on the device, so that a kept frame
    // knows which quads show other texels than it did.
    void note_change() { ++changes_; }
    unsigned changes() const { return changes_; }

    Render_Texture_Gl(const Render_Texture_Gl&) = delete;
    Render_Texture_Gl& operator=(const Render_Texture_Gl&) = delete;

private:
    void give_back_raw_data();
    // "CreateTexture failed " with the file and the decoder's reason.
    static std::string decode_failure(const std::string& file, const std::string& reason);
    void adopt_pixels(kive_utility::Pixel_Buffer pixels, unsigned width, unsigned height,
                      unsigned image_width, unsigned image_height);
    void upload_all();
    void upload_rect(int left, int top, int width, int height);
    Texel_Cover make_cover(int left, int top, int width, int height) const;
    // Every texel of the rectangle grown by the margin (inside the texture)
    // opaque; a margin of one is the reach of linear filtering.
    bool all_opaque(int left, int top, int width, int height, int margin = 1) const;
    // Every texel of the rectangle fully opaque or fully clear.
    bool all_opaque_or_clear(int left, int top, int width, int height) const;

    Render_System_Gl* system_;
    std::string name_;
    GLuint texture_ = 0;
    unsigned generation_ = 0; // the device generation texture_ belongs to
    bool loaded_ = false;
    bool failed_ = false;     // the bytes did not decode
    Raw_Data_Container raw_;
    kive_utility::Png_Image pending_; // decoded from the file, not yet on the device
    std::string failure_;             // why the file did not decode
    Size size_;
    unsigned width_ = 0;      // the pixel copy
    unsigned height_ = 0;
    unsigned image_width_ = 0;
    unsigned image_height_ = 0;
    kive_utility::Pixel_Buffer pixels_;
    // Covers of the rectangles drawn so far, for the present pixels.
    std::map<std::array<int, 4>, Texel_Cover> covers_;
    // The covers asked for lately, by a hash of their rectangle: most
    // sprites of a frame ask again for one of a few, and a look here costs
    // less than a search of the map (whose entries stay where they are).
    struct Recent_Cover {
        std::array<int, 4> key;
        const Texel_Cover* cover;
    };
    static constexpr unsigned recent_count = 64;
    std::array<Recent_Cover, recent_count> recent_{};
    void forget_covers();
    unsigned changes_ = 0;
    bool locked_ = false;
    bool lock_read_only_ = false;
    int lock_left_ = 0;
    int lock_top_ = 0;
    int lock_width_ = 0;
    int lock_height_ = 0;
};

} // namespace kive
