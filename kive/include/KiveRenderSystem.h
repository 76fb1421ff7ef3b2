// KiveRenderSystem: the engine's drawing interface. It owns the graphics
// device, sets up a fixed 2D projection over the logical drawing area (the
// geometry, y up), draws textured and coloured quads in batches and keeps the
// registry of textures by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "KiveTypes.h"

namespace kive {

class Render_Texture;
class Render_Window;

// How a quad's vertex colour and texture colour combine and how the result
// meets the target. Alpha is always texture alpha x vertex alpha and the
// source factor always the source alpha. Any other value is kept as the
// current mode but changes no device state.
enum Render_Blend : int {
    BLEND_DEFAULT = 0,            // texture x vertex colour, dest 1 - src alpha
    BLEND_COLOR_ADD = 1,          // texture + vertex colour, dest 1 - src alpha
    BLEND_ADDITIVE = 2,           // texture x vertex colour, dest one
    BLEND_ADDITIVE_COLOR_ADD = 3, // texture + vertex colour, dest one
    BLEND_COLOR_SUBTRACT = 4,     // texture - vertex colour, dest 1 - src alpha
};

/// One corner of a quad as the device takes it: position, packed colour and texture coordinates.
// The device's vertex layout (24 bytes).
struct Render_Vertex {
    float x = 0.0f; // scene coordinates; z is the node's depth, larger is nearer
    float y = 0.0f;
    float z = 0.5f;
    std::uint32_t color = 0xFFFFFFFFu; // 0xAARRGGBB
    float u = 0.0f; // 0..1, v runs down the image
    float v = 0.0f;
};
static_assert(sizeof(Render_Vertex) == 24, "the vertex layout is 24 bytes");

/// A textured, coloured rectangle (four vertices, a texture and a blend mode), the unit every
/// drawing node hands to the render system.
// What drawing nodes hand over: two triangles (0, 1, 2) and (2, 3, 0).
struct Render_Quad {
    Render_Blend blend = BLEND_DEFAULT;
    Render_Vertex v[4];
    Render_Texture* texture = nullptr; // null: untextured
    // Every texel the quad can sample is fully opaque: with opaque vertex
    // colours it may be drawn without blending, for the same picture.
    bool opaque = false;
    // Drawn one texel to a unit at a whole position, unturned: in a view of
    // one unit to a pixel at whole offsets every pixel samples a texel at
    // its centre, where nearest and linear filtering give the same colour,
    // and no neighbouring texel is reached.
    bool texel_exact = false;
    // With texel_exact: every texel it shows is fully opaque.
    bool opaque_inside = false;
    // With texel_exact: every texel it shows is fully opaque or fully
    // clear; with opaque vertex colours blending then changes nothing the
    // alpha test does not, and the pixel is written without reading it.
    bool opaque_or_clear = false;
};

/// The work the render system counted in one frame, from begin_scene to end_scene, for measuring.
// Work counted per frame, from begin_scene to end_scene.
struct Render_Stats {
    unsigned quads = 0;      // quads accepted into batches
    unsigned draw_calls = 0; // batches drawn
    // Times the depth buffer was filled in after quads drawn without it
    // (one arrived behind a nearer one it overlaps).
    unsigned depth_rebuilds = 0;
    // Depth buffer clears done: a clear's own waits until depth is tested.
    unsigned depth_clears = 0;
    // Quads whose shortcuts applied: drawn without blending, sampled at
    // the nearest texel with the filter on, drawn as the bare texel (white
    // vertex colours, no multiplication).
    unsigned unblended_quads = 0;
    unsigned nearest_quads = 0;
    unsigned bare_texel_quads = 0;
    // Opaque quads drawn one texel to a pixel into a target without depth
    // (the software rasteriser's straight copy).
    unsigned depthless_quads = 0;
    // Texel-exact quads of opaque and clear texels only, drawn without
    // blending under the alpha test.
    unsigned cutout_quads = 0;
    // Kept frames: 1 when this frame was drawn over the last one, only
    // where the two differ; how many pixels (of the frame's target) were
    // redrawn then, and the rectangles they were redrawn in.
    unsigned kept_frames = 0;
    unsigned redrawn_pixels = 0;
    unsigned redrawn_rects = 0;
    // 1 when the frame was drawn over a copy of its kept lower layers (all
    // below a busy layer, see begin_busy_layer), these redrawn only where
    // they differ from the last such frame; redrawn_pixels and
    // redrawn_rects count what of them was redrawn.
    unsigned kept_below = 0;
};

/// The engine's drawing interface: owns the graphics device, draws quads in batches over the
/// logical drawing area and keeps the textures by name.
class Render_System {
public:
    Render_System();
    virtual ~Render_System();

    virtual int get_geometry_width() const;
    virtual void set_geometry_width(int width);
    virtual int get_geometry_height() const;
    virtual void set_geometry_height(int height);
    // Creates the window and the device for it; throws render_error.
    virtual Render_Window* create_render_window(const std::string& title, unsigned width,
                                                unsigned height, bool fullscreen) = 0;
    virtual void destroy_device() = 0;
    // (0, 0, geometry width, geometry height)
    virtual Rect get_geometry_rect() const;
    virtual bool texture_filter() const;
    virtual void set_texture_filter(bool filter);
    virtual void reset_view() = 0;
    virtual void reset_projection() = 0;
    virtual void reset_viewport() = 0;
    virtual void set_view(const Vector3& eye, const Vector3& at, const Vector3& up) = 0;
    // False when the device is lost: the frame is skipped.
    virtual bool begin_scene() = 0;
    // Draws what is batched and presents the frame.
    virtual void end_scene() = 0;
    // Colour 0xAARRGGBB; depth to 1 (farthest).
    virtual void clear(unsigned color) = 0;
    // Only between a begin_scene() that answered true and end_scene().
    virtual void render_quad(const Render_Quad& quad) = 0;
    // The registered texture of that name, or a new one read from the file
    // (decoded on first use) and registered under it.
    virtual Render_Texture* load_texture(const std::string& file);
    // Throws render_error name + ": texture is create. " when it is taken.
    virtual Render_Texture* create_texture(const std::string& name, int width, int height);
    // Throws render_error name + ": texture is not find. " when absent.
    virtual Render_Texture* get_texture(const std::string& name);
    // Unregisters without deleting: the caller owns the texture afterwards.
    virtual bool remove_texture(const std::string& name);
    // Deletes every registered texture. A device's system calls it before
    // its own end, while its textures can still reach it.
    virtual void remove_all_textures();
    // The native device handle (the GL context here).
    virtual void* get_device() = 0;
    // Keep each frame and redraw only where it differs from the last one
    // (the same picture as a full redraw); off by default. A system that
    // cannot keep its frames ignores it.
    virtual void set_keep_frame(bool keep);
    bool keep_frame() const { return keep_frame_; }
    // What is drawn from here to the frame's end includes a busy layer, one
    // that moves all over the picture every frame (weather). A system that
    // keeps its frames may then keep what was drawn before as a picture of
    // its own, redraw that only where it changes, and draw the rest over a
    // copy of it (the same picture as a full redraw). Others ignore it.
    virtual void begin_busy_layer();

    // Counters of the frame being drawn and of the last finished frame.
    const Render_Stats& frame_stats() const { return frame_stats_; }
    const Render_Stats& last_frame_stats() const { return last_frame_stats_; }

    Render_System(const Render_System&) = delete;
    Render_System& operator=(const Render_System&) = delete;

protected:
    // The device's texture, not yet registered: read from the file (a
    // failure is kept for its first use), or blank of at least that size.
    virtual std::unique_ptr<Render_Texture> new_file_texture(const std::string& file) = 0;
    virtual std::unique_ptr<Render_Texture> new_blank_texture(const std::string& name, int width,
                                                              int height) = 0;
    // A texture read for a name another thread registered meanwhile; it
    // never reached the device.
    virtual void drop_unregistered_texture(std::unique_ptr<Render_Texture> texture);
    // A texture going away drops every name it is registered under.
    void unregister_texture(const Render_Texture* texture);

    int geometry_width_ = 800;
    int geometry_height_ = 600;
    bool texture_filter_ = false;
    bool keep_frame_ = false;
    Render_Stats frame_stats_;
    Render_Stats last_frame_stats_;

private:
    // Names in the engine's name order: shorter first, then bytewise.
    struct Name_Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // Textures are looked up and read on the loading thread too.
    std::mutex registry_mutex_;
    std::map<std::string, Render_Texture*, Name_Less> textures_;
};

} // namespace kive
