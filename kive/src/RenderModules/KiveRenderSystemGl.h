// KiveRenderSystemGl: the render system on OpenGL 3.3 core. One dynamic
// vertex buffer of 4000 vertices (1000 quads) is filled from a staging copy
// and drawn through a static index buffer whenever the texture or the blend
// mode changes, the batch is full or the frame ends. The projection is a fixed
// orthographic view of the geometry with a depth range where a larger z is
// nearer. A lost device is found and recovered through a Gl_Device_Monitor.
//
// Most fragments of a 2D frame need neither the depth test nor blending, and
// a software rasteriser pays for both on every one. So after a clear the
// frame is drawn without depth while every quad is at least as near as all
// it overlaps (drawing order alone gives the same picture); the quads so
// drawn are remembered, and when one arrives behind a nearer one it
// overlaps, their depth is filled in (colour writes off) and the rest of the
// frame is drawn with the depth test. Quads whose texels and colours are all
// opaque are drawn without blending, and so are quads drawn one texel to a
// pixel whose texels are each opaque or clear (the alpha test drops the
// clear ones, as blending would have left them). With these shortcuts a frame is drawn
// into a texture and copied to the window at its end, so that opaque
// pictures drawn one texel to a pixel before any depth is needed can go
// through a target without a depth buffer, where the software rasteriser
// copies their texels straight through; a frame after one that had no such
// pictures is drawn on the window itself, as the copy would gain nothing.
// Either way the picture is the same.
//
// With set_keep_frame a frame is kept in that texture for the next one.
// The next frame's clears and quads are only recorded while it is drawn;
// at its end (or when its pixels are read, or a texture changes under it)
// it is compared with the last frame's list, and only the window tiles
// where the two differ are redrawn, scissored, from the clear on: outside
// them the same quads in the same order land on the same pixels again.
//
// A busy layer (begin_busy_layer: weather) changes nearly every tile of
// every frame, so the frame is split there: what lies below is kept as a
// picture of its own in a second texture, redrawn only where it differs
// from the last frame's, and copied into the frame, over which the busy
// layer and everything after it is drawn in full.
#pragma once

#include "KiveGl.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "KiveRenderSystem.h"
#include "RenderModules/KiveFrameDamage.h"
#include "RenderModules/KiveGlProgram.h"

namespace kive {

class Render_System_Gl;
class Render_Texture_Gl;
class Render_Window_Sdl;

// Tells the render system whether its device can draw, and recovers it. The
// system's own monitor reads the GL reset status of a robust context; tests
// install their own to drive the recovery path.
class Gl_Device_Monitor {
public:
    enum Status { device_ok, device_lost, device_lost_resettable, device_error };
    enum Reset_Result { reset_done, reset_lost_again, reset_failed };

    virtual ~Gl_Device_Monitor() = default;
    virtual Status cooperative_level(Render_System_Gl& system) = 0;
    // Called with the buffers released; reset_done lets the system rebuild them.
    virtual Reset_Result reset(Render_System_Gl& system) = 0;
    // A frame that cannot draw waits this long before it gives up, so a lost
    // device does not spin the loop; tests count the waits instead.
    virtual void wait(unsigned milliseconds);
};

class Render_System_Gl : public Render_System {
public:
    static constexpr unsigned max_quads = 1000;

    Render_System_Gl();
    // Deletes the registered textures, then the device.
    ~Render_System_Gl() override;

    Render_Window* create_render_window(const std::string& title, unsigned width,
                                        unsigned height, bool fullscreen) override;
    void destroy_device() override;
    void set_texture_filter(bool filter) override;
    void reset_view() override;
    void reset_projection() override;
    void reset_viewport() override;
    void set_view(const Vector3& eye, const Vector3& at, const Vector3& up) override;
    bool begin_scene() override;
    void end_scene() override;
    void clear(unsigned color) override;
    void render_quad(const Render_Quad& quad) override;
    void* get_device() override { return context_; }
    // KIVE_FULL_REDRAW set (not "0") keeps it off, for comparison.
    void set_keep_frame(bool keep) override;
    void begin_busy_layer() override;

    // Draws what is batched now; inside a frame the batch starts again.
    void flush();
    // The shortcuts above (and sprites cut to their visible texels); on
    // unless KIVE_PLAIN_DRAWING is set. Off draws every quad with depth test,
    // alpha test and blending, for comparison.
    void set_fast_paths(bool on);
    bool fast_paths() const { return fast_paths_; }
    // Window pixels of the back buffer, rows top down, 0xAARRGGBB; flushes first.
    std::vector<std::uint32_t> read_pixels(int x, int y, int width, int height);
    // Depth values 0 (near) .. 1 (far) of the back buffer, rows top down.
    std::vector<float> read_depth(int x, int y, int width, int height);
    // Between frames, the whole kept frame as read_pixels gives it; empty
    // when no frame is kept.
    std::vector<std::uint32_t> read_kept_frame();

    // Null restores the system's own monitor.
    void set_device_monitor(std::unique_ptr<Gl_Device_Monitor> monitor);
    // Releases buffers and device after a loss and recreates the context;
    // textures are made again from their pixel copies when next drawn.
    bool recreate_context();
    // Counts device (re)creations; a texture made on an older one is remade.
    unsigned device_generation() const { return generation_; }
    bool has_device() const { return context_ != nullptr; }
    bool robust_context() const { return robust_; }
    bool in_scene() const { return locked_ != nullptr; }

    Render_Window_Sdl* window() const { return window_; }
    int current_blend() const { return current_blend_; }
    Render_Texture* current_texture() const { return current_texture_; }
    // The view-projection matrix, column-major, GL depth convention.
    const float* view_projection() const { return view_projection_; }

    // For the window: the device it made, and its own end.
    void attach_device(void* context, bool robust);
    void window_destroyed(Render_Window_Sdl* window);
    // The window moved, resized or switched full screen.
    void window_changed();
    // For textures: every live texture is known, so none outlives the device
    // holding a stale GL name.
    void texture_created(Render_Texture_Gl* texture);
    void texture_destroyed(Render_Texture_Gl* texture);
    // Its GL texture is about to go (new pixels or the texture's end).
    void texture_replaced(Render_Texture_Gl* texture);
    // Its GL pixels are about to change: quads already given draw first.
    void texture_changing(Render_Texture_Gl* texture);

protected:
    std::unique_ptr<Render_Texture> new_file_texture(const std::string& file) override;
    std::unique_ptr<Render_Texture> new_blank_texture(const std::string& name, int width,
                                                      int height) override;
    void drop_unregistered_texture(std::unique_ptr<Render_Texture> texture) override;

private:
    void initialise_buffer();
    void release_buffers(bool delete_names = true);
    bool restore_lost_device();
    void apply_texture_filter();
    void apply_blend(int blend);
    Gl_Program::Color_Op op_of(int blend) const;
    void apply_texture(Render_Texture* texture);
    void bind_texture(Render_Texture* texture);
    void apply_opaque(bool opaque);
    void select_program();
    void draw_staged(unsigned quads);
    void start_depth_free();
    void rebuild_depth();
    void update_matrix();
    void update_exact_view();
    // The frame's own buffers (see frame_buffer_).
    bool prepare_frame_buffers();
    void move_frame_to_texture();
    void release_frame_buffers(bool delete_names);
    void bind_frame_buffer(bool with_depth);
    void clear_depth_if(bool& pending);
    void clear_pending_depth();
    // The window's own depth, cleared late like the frame texture's.
    void clear_window_depth();
    void apply_sampler(bool nearest);
    void drawable_size(int& width, int& height) const;

    Render_Window_Sdl* window_ = nullptr;
    void* context_ = nullptr;
    bool robust_ = false;
    bool video_ = false; // holds a reference on the SDL video subsystem
    unsigned generation_ = 0;
    std::unique_ptr<Gl_Device_Monitor> monitor_;

    void release_programs(bool delete_names);

    // The quad as it was given: drawn now, or recorded for the kept frame.
    void draw_quad(const Render_Quad& quad);
    void draw_clear(unsigned color);
    // Draws the recorded part of the frame where it differs from the last
    // one; the rest of the frame is drawn as it comes.
    void settle_kept_frame();
    // A change of how quads are drawn in the middle of a frame: the next
    // frame cannot be compared with this one.
    void state_changing();
    // The window-pixel box (GL rows, bottom up) a quad can touch.
    Pixel_Box pixel_box(const Render_Quad& quad) const;
    // Draws entries [first, last) of the frame's record: in full when
    // `boxes` is the whole frame, else only inside each box, scissored.
    void draw_recorded(const std::vector<Pixel_Box>& boxes, std::size_t first, std::size_t last);
    // The frame split at its busy layer (see the top): false, with nothing
    // drawn, when it cannot be (the layers above would be hidden by depth
    // below, a clear comes later, no second texture).
    bool settle_over_kept_below();
    bool prepare_below_buffers();
    // A picture the frame can be drawn into: its colour texture and its
    // framebuffers without and with the frame's depth.
    struct Picture_Target {
        GLuint* color;
        GLuint* color_only;
        GLuint* with_depth;
    };
    bool make_picture_target(Picture_Target target, int width, int height);
    void release_picture_target(Picture_Target target, bool delete_names);
    void release_below_buffers(bool delete_names);
    // The frame's texture and the picture below trade places: drawing goes
    // to the other one.
    void swap_frame_and_below();
    bool keep_allowed_ = true;    // KIVE_FULL_REDRAW is not set
    bool recording_ = false;      // this frame's entries are recorded
    bool deferring_ = false;      // ...and not drawn yet
    bool kept_valid_ = false;     // the texture holds the frame last_entries_ drew
    bool redrawing_parts_ = false; // drawing the changed parts of a kept frame
    std::vector<Kept_Entry> entries_;
    std::vector<Kept_Entry> last_entries_;
    float kept_matrix_[16];       // what the kept frame was drawn with
    bool kept_filter_ = false;
    int kept_width_ = 0;
    int kept_height_ = 0;
    // The picture below the busy layer: where in entries_ that layer
    // starts (none: npos), what the picture holds, drawn with what.
    std::size_t busy_from_ = static_cast<std::size_t>(-1);
    std::vector<Kept_Entry> below_entries_;
    bool below_valid_ = false;
    float below_matrix_[16];
    bool below_filter_ = false;
    GLuint below_color_ = 0;
    GLuint below_buffer_ = 0;       // colour only
    GLuint below_depth_buffer_ = 0; // colour and the frame's depth
    int below_width_ = 0;
    int below_height_ = 0;

    // By colour operation, then with the alpha test.
    Gl_Program programs_[Gl_Program::op_count][2];
    Gl_Program::Color_Op blend_op_ = Gl_Program::op_modulate; // of the blend mode
    Gl_Program::Color_Op current_op_ = Gl_Program::op_modulate; // the one drawing
    bool current_nearest_ = false; // the nearest sampler is bound
    bool current_alpha_test_ = true;
    bool current_opaque_ = false; // blending off
    const Gl_Program* bound_program_ = nullptr;

    // A quad drawn without depth: enough to draw its depth later.
    struct Drawn_Quad {
        Render_Vertex v[4];
        Render_Texture* texture;
        bool nearest;                   // drawn with the nearest sampler
        float left, right, bottom, top; // scene bounds
        float z_near;                   // the largest z
    };
    bool fast_paths_ = true;
    bool depth_free_ = false; // drawing without the depth test now
    float nearest_z_ = 0.0f;  // of the quads drawn without depth
    std::vector<Drawn_Quad> drawn_;
    GLuint white_texture_ = 0; // what untextured quads sample
    GLuint vertex_array_ = 0;
    GLuint vertex_buffer_ = 0;
    GLuint index_buffer_ = 0;
    GLuint sampler_ = 0;         // the filter setting's
    GLuint nearest_sampler_ = 0; // for texel-exact quads
    // The view maps a scene unit to a pixel at whole offsets.
    bool exact_view_ = false;
    // With the shortcuts a frame is drawn into a colour texture of the
    // window's size: opaque 1:1 quads drawn before depth is tested go
    // through a framebuffer without depth (the software rasteriser's fast
    // paths need one without; they blend and filter with other rounding, so
    // only such quads go there), the rest through one sharing that colour
    // with a depth buffer; the frame is copied to the window at its end.
    GLuint frame_color_ = 0;
    GLuint frame_depth_ = 0;
    GLuint frame_buffer_ = 0;       // colour only
    GLuint frame_depth_buffer_ = 0; // colour and depth
    int frame_width_ = 0;
    int frame_height_ = 0;
    bool frame_in_texture_ = false; // this frame is drawn there
    // Quads of this frame that could go through frame_buffer_, whether or
    // not the frame is in the texture; the first frame starts there.
    unsigned copyable_quads_ = 1;
    bool current_depthless_ = false; // through frame_buffer_ now
    bool window_alpha_ = false;      // the window's own pixels have alpha
    bool depth_clear_pending_ = false; // the depth buffer is cleared when next used
    bool window_depth_pending_ = false; // the window's, when next tested
    std::vector<Render_Vertex> staging_;
    Render_Vertex* locked_ = nullptr; // the staging copy while a frame is open
    unsigned batch_count_ = 0;

    float view_[16];
    float projection_[16];
    float view_projection_[16];

    // Every texture of this device, registered or handed out, so that none
    // outlives it holding a GL name; textures are made on the loading thread too.
    std::mutex live_mutex_;
    std::set<Render_Texture_Gl*> live_textures_;
    int current_blend_ = BLEND_DEFAULT;
    Render_Texture* current_texture_ = nullptr;
};

} // namespace kive
