// KiveRenderSystemGl: the render system on OpenGL 3.3 core.
#include "RenderModules/KiveRenderSystemGl.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "KiveError.h"
#include "RenderModules/KiveMatrix.h"
#include "RenderModules/KiveRenderTextureGl.h"
#include "RenderModules/KiveRenderWindowSdl.h"

namespace kive {

namespace {

constexpr unsigned vertices_per_quad = 4;
constexpr unsigned indices_per_quad = 6;
constexpr unsigned max_vertices = Render_System_Gl::max_quads * vertices_per_quad;
constexpr GLsizeiptr vertex_buffer_bytes = max_vertices * sizeof(Render_Vertex); // 96000
constexpr GLsizeiptr index_buffer_bytes =
    Render_System_Gl::max_quads * indices_per_quad * sizeof(GLushort);         // 12000

// The reset status of a robust context. After a reset the status stays
// non-zero until the driver has finished it; then a new context can be made.
class Gl_Reset_Status_Monitor : public Gl_Device_Monitor {
public:
    Status cooperative_level(Render_System_Gl& system) override
    {
        if (!system.has_device())
            return device_lost;
        if (!system.robust_context())
            return device_ok;
        const GLenum status = glGetGraphicsResetStatus();
        if (status != GL_NO_ERROR) {
            lost_ = true;
            return device_lost;
        }
        return lost_ ? device_lost_resettable : device_ok;
    }

    Reset_Result reset(Render_System_Gl& system) override
    {
        lost_ = false;
        return system.recreate_context() ? reset_done : reset_failed;
    }

private:
    bool lost_ = false;
};

constexpr unsigned lost_frame_wait_ms = 50;

bool gl_out_of_memory()
{
    bool oom = false;
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
        oom = oom || e == GL_OUT_OF_MEMORY;
    return oom;
}

} // namespace

void Gl_Device_Monitor::wait(unsigned milliseconds)
{
    SDL_Delay(milliseconds);
}

Render_System_Gl::Render_System_Gl()
    : monitor_(new Gl_Reset_Status_Monitor), staging_(max_vertices)
{
    const char* plain = std::getenv("KIVE_PLAIN_DRAWING");
    fast_paths_ = !(plain && *plain && std::strcmp(plain, "0") != 0);
    const char* full = std::getenv("KIVE_FULL_REDRAW");
    keep_allowed_ = !(full && *full && std::strcmp(full, "0") != 0);
    matrix::identity(kept_matrix_);
    matrix::identity(below_matrix_);
    matrix::identity(view_);
    matrix::identity(projection_);
    matrix::identity(view_projection_);
}

Render_System_Gl::~Render_System_Gl()
{
    // Another context (a tool's own renderer) may be current; texture names
    // must be deleted on ours.
    if (context_ && window_ && window_->sdl_window())
        SDL_GL_MakeCurrent(window_->sdl_window(), static_cast<SDL_GLContext>(context_));
    remove_all_textures();
    // Textures handed out by remove_texture outlive us: they keep their pixels
    // and forget the device.
    {
        std::lock_guard<std::mutex> lock(live_mutex_);
        for (Render_Texture_Gl* texture : live_textures_)
            texture->detach_system();
        live_textures_.clear();
    }
    destroy_device();
    if (window_)
        window_->forget_system();
    window_ = nullptr;
}

Render_Window* Render_System_Gl::create_render_window(const std::string& title, unsigned width,
                                                      unsigned height, bool fullscreen)
{
    if (!video_) {
        // Ctrl+C in a terminal should end the program, not become a quit event.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // A click that activates the window is also a click, as on the desktop
        // the game was made for.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "SDL video: %s", SDL_GetError());
            KIVE_THROW(render_error, "Can't create D3D interface");
        }
        video_ = true;
    }
    std::unique_ptr<Render_Window_Sdl> window(new Render_Window_Sdl(this));
    window->create(title, width, height, fullscreen);
    window_ = window.get();
    initialise_buffer();
    reset_projection();
    reset_view();
    reset_viewport();
    return window.release();
}

void Render_System_Gl::attach_device(void* context, bool robust)
{
    if (context_ && context_ != context)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = context;
    robust_ = robust;
    ++generation_;
}

void Render_System_Gl::window_destroyed(Render_Window_Sdl* window)
{
    if (window != window_)
        return;
    // The context cannot outlive its window's surface in use.
    destroy_device();
    window_ = nullptr;
}

void Render_System_Gl::destroy_device()
{
    if (context_) {
        // GL names can only be deleted on their own current context; without
        // the window the context's end frees them anyway.
        const bool current = window_ && window_->sdl_window() &&
                             SDL_GL_MakeCurrent(window_->sdl_window(),
                                                static_cast<SDL_GLContext>(context_)) == 0;
        {
            std::lock_guard<std::mutex> lock(live_mutex_);
            for (Render_Texture_Gl* texture : live_textures_)
                texture->cleanup_direct_gl_texture(current);
        }
        release_buffers(current);
        release_programs(current);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        context_ = nullptr;
    }
    locked_ = nullptr;
    batch_count_ = 0;
    if (video_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }
}

void Render_System_Gl::initialise_buffer()
{
    release_buffers();
    if (!context_)
        KIVE_THROW(render_error, "Render_System_D3d9::initialise_buffer() -- CreateVertexBuffer failure ");
    gl_out_of_memory(); // forget older errors
    const Gl_Program::Color_Op ops[Gl_Program::op_count] = {
        Gl_Program::op_modulate, Gl_Program::op_add, Gl_Program::op_subtract,
        Gl_Program::op_texel};
    for (Gl_Program::Color_Op op : ops)
        for (int alpha_test = 0; alpha_test < 2; ++alpha_test)
            if (!programs_[op][alpha_test].valid() &&
                !programs_[op][alpha_test].build(op, alpha_test != 0))
                KIVE_THROW(render_error,
                           "Render_System_Gl::initialise_buffer() -- shader program failure ");

    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glGenBuffers(1, &vertex_buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glBufferData(GL_ARRAY_BUFFER, vertex_buffer_bytes, nullptr, GL_STREAM_DRAW);
    if (!vertex_buffer_ || gl_out_of_memory()) {
        release_buffers();
        KIVE_THROW(render_error, "Render_System_D3d9::initialise_buffer() -- CreateVertexBuffer failure ");
    }

    std::vector<GLushort> indices(max_quads * indices_per_quad);
    for (unsigned i = 0; i < max_quads; ++i) {
        const GLushort base = static_cast<GLushort>(i * vertices_per_quad);
        const GLushort quad[indices_per_quad] = {0, 1, 2, 2, 3, 0};
        for (unsigned k = 0; k < indices_per_quad; ++k)
            indices[i * indices_per_quad + k] = static_cast<GLushort>(base + quad[k]);
    }
    glGenBuffers(1, &index_buffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, index_buffer_bytes, indices.data(), GL_STATIC_DRAW);
    if (!index_buffer_ || gl_out_of_memory()) {
        release_buffers();
        KIVE_THROW(render_error, "Render_System_D3d9::initialise_buffer() -- CreateIndexBuffer failure ");
    }

    // Position, the packed 0xAARRGGBB colour read as B, G, R, A bytes, and
    // the texture coordinate.
    const GLsizei stride = sizeof(Render_Vertex);
    glEnableVertexAttribArray(Gl_Program::position_location());
    glVertexAttribPointer(Gl_Program::position_location(), 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(Gl_Program::color_location());
    glVertexAttribPointer(Gl_Program::color_location(), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                          stride, reinterpret_cast<const void*>(12));
    glEnableVertexAttribArray(Gl_Program::texcoord_location());
    glVertexAttribPointer(Gl_Program::texcoord_location(), 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(16));

    glGenSamplers(1, &sampler_);
    glBindSampler(0, sampler_);
    glGenSamplers(1, &nearest_sampler_);
    glSamplerParameteri(nearest_sampler_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(nearest_sampler_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(nearest_sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(nearest_sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    current_nearest_ = false;
    glActiveTexture(GL_TEXTURE0);
    const GLuint white = 0xFFFFFFFFu;
    glGenTextures(1, &white_texture_);
    glBindTexture(GL_TEXTURE_2D, white_texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);

    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    blend_op_ = current_op_ = Gl_Program::op_modulate;
    current_alpha_test_ = true;
    current_opaque_ = false;
    depth_free_ = false;
    drawn_.clear();
    bound_program_ = nullptr;
    select_program();
    current_blend_ = BLEND_DEFAULT;
    current_texture_ = nullptr;
    apply_texture_filter();
    update_matrix();
}

void Render_System_Gl::release_buffers(bool delete_names)
{
    release_frame_buffers(delete_names);
    if (context_ && delete_names) {
        if (white_texture_)
            glDeleteTextures(1, &white_texture_);
        if (sampler_)
            glDeleteSamplers(1, &sampler_);
        if (nearest_sampler_)
            glDeleteSamplers(1, &nearest_sampler_);
        if (index_buffer_)
            glDeleteBuffers(1, &index_buffer_);
        if (vertex_buffer_)
            glDeleteBuffers(1, &vertex_buffer_);
        if (vertex_array_)
            glDeleteVertexArrays(1, &vertex_array_);
    }
    white_texture_ = 0;
    sampler_ = 0;
    nearest_sampler_ = 0;
    index_buffer_ = 0;
    vertex_buffer_ = 0;
    vertex_array_ = 0;
    batch_count_ = 0;
    locked_ = nullptr;
}

void Render_System_Gl::release_picture_target(Picture_Target target, bool delete_names)
{
    if (context_ && delete_names) {
        if (*target.color_only)
            glDeleteFramebuffers(1, target.color_only);
        if (*target.with_depth)
            glDeleteFramebuffers(1, target.with_depth);
        if (*target.color)
            glDeleteTextures(1, target.color);
    }
    *target.color_only = *target.with_depth = *target.color = 0;
}

// A colour texture of w x h (stored as B, G, R, A bytes like the window and
// the sprites' textures) and its two framebuffers: colour only, and colour
// with the frame's depth. False when the device cannot give them.
bool Render_System_Gl::make_picture_target(Picture_Target target, int w, int h)
{
    GLint bound_texture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound_texture);
    glGenTextures(1, target.color);
    glBindTexture(GL_TEXTURE_2D, *target.color);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_texture));
    glGenFramebuffers(1, target.color_only);
    glBindFramebuffer(GL_FRAMEBUFFER, *target.color_only);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *target.color, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, target.with_depth);
    glBindFramebuffer(GL_FRAMEBUFFER, *target.with_depth);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *target.color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frame_depth_);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    return complete && !gl_out_of_memory();
}

void Render_System_Gl::release_frame_buffers(bool delete_names)
{
    // The picture below shares the frame's depth.
    release_below_buffers(delete_names);
    release_picture_target(Picture_Target{&frame_color_, &frame_buffer_, &frame_depth_buffer_}, delete_names);
    if (context_ && delete_names && frame_depth_)
        glDeleteRenderbuffers(1, &frame_depth_);
    frame_depth_ = 0;
    kept_valid_ = false; // the kept frame went with its texture
    frame_width_ = frame_height_ = 0;
    frame_in_texture_ = false;
    depth_clear_pending_ = false;
}

// The frame's buffers at the window's size, made or remade as needed; false
// (drawing goes to the window itself) when the device cannot give them.
bool Render_System_Gl::prepare_frame_buffers()
{
    int w = 0;
    int h = 0;
    drawable_size(w, h);
    if (w <= 0 || h <= 0)
        return false;
    if (frame_buffer_ && w == frame_width_ && h == frame_height_)
        return true;
    release_frame_buffers(true);
    // The depth as precise as the window's, so that depth ties fall alike.
    GLint depth_bits = 0;
    GLint alpha_bits = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                          GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth_bits);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                          GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alpha_bits);
    window_alpha_ = alpha_bits > 0;
    glGenRenderbuffers(1, &frame_depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, frame_depth_);
    glRenderbufferStorage(GL_RENDERBUFFER,
                          depth_bits > 16 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16, w, h);
    const bool complete =
        make_picture_target(Picture_Target{&frame_color_, &frame_buffer_, &frame_depth_buffer_}, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        release_frame_buffers(true);
        return false;
    }
    frame_width_ = w;
    frame_height_ = h;
    // Like a new window's, the depth starts far.
    depth_clear_pending_ = true;
    return true;
}

void Render_System_Gl::bind_frame_buffer(bool with_depth)
{
    current_depthless_ = frame_in_texture_ && !with_depth;
    if (!frame_in_texture_)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, with_depth ? frame_depth_buffer_ : frame_buffer_);
}

// The bound target's depth to far, when a clear left it pending.
void Render_System_Gl::clear_depth_if(bool& pending)
{
    if (!pending)
        return;
    pending = false;
    glClearDepth(1.0);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    ++frame_stats_.depth_clears;
}

void Render_System_Gl::clear_pending_depth() { clear_depth_if(depth_clear_pending_); }

void Render_System_Gl::clear_window_depth()
{
    if (!frame_in_texture_)
        clear_depth_if(window_depth_pending_);
}

void Render_System_Gl::set_texture_filter(bool filter)
{
    state_changing();
    texture_filter_ = filter;
    if (!context_ || !sampler_)
        return;
    flush();
    apply_texture_filter();
}

void Render_System_Gl::apply_texture_filter()
{
    if (!sampler_)
        return;
    // Linear in both directions when on, the nearest texel when off. The
    // anisotropy stays at 1: the sprites are drawn unmipmapped and mostly
    // unscaled, where more samples change nothing but cost every fragment.
    const GLint mode = texture_filter_ ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, mode);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, mode);
    // Edge texels are never blended with the opposite edge of the texture.
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (gl_has_extension("GL_EXT_texture_filter_anisotropic") ||
        gl_has_extension("GL_ARB_texture_filter_anisotropic"))
        glSamplerParameterf(sampler_, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
}

void Render_System_Gl::reset_view()
{
    state_changing();
    flush();
    const float cx = static_cast<float>(geometry_width_) / 2.0f;
    const float cy = static_cast<float>(geometry_height_) / 2.0f;
    matrix::look_at(Vector3(cx, cy, 1.0f), Vector3(cx, cy, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
                    view_);
    update_matrix();
}

// Scene x runs 0..gw and y 0..gh, z -9999..10001 with a larger z nearer.
// GL's pixel centres sit at half units, so a texture drawn one texel to a
// unit at an integer position samples every texel at its centre.
void Render_System_Gl::reset_projection()
{
    state_changing();
    flush();
    const float hw = static_cast<float>(geometry_width_) / 2.0f;
    const float hh = static_cast<float>(geometry_height_) / 2.0f;
    matrix::ortho_off_center(-hw, hw, -hh, hh, -10000.0f, 10000.0f, projection_);
    update_matrix();
}

void Render_System_Gl::reset_viewport()
{
    state_changing();
    if (!context_)
        return;
    flush();
    int w = 0;
    int h = 0;
    drawable_size(w, h);
    glViewport(0, 0, w, h);
    glDepthRange(0.0, 1.0);
    update_exact_view();
}

void Render_System_Gl::set_view(const Vector3& eye, const Vector3& at, const Vector3& up)
{
    state_changing();
    flush();
    matrix::look_at(eye, at, up, view_);
    update_matrix();
}

void Render_System_Gl::update_matrix()
{
    matrix::multiply(projection_, view_, view_projection_);
    update_exact_view();
    if (!context_ || !programs_[current_op_][1].valid())
        return;
    // The frame's texture is drawn upside down, top row first in memory as
    // in the window, so that the rasteriser meets every pixel as it would
    // there (ties of nearest sampling fall alike); the copy turns it over.
    float upside_down[16];
    std::memcpy(upside_down, view_projection_, sizeof upside_down);
    for (int c = 0; c < 4; ++c)
        upside_down[c * 4 + 1] = -upside_down[c * 4 + 1];
    // Most frames draw with the matrix the last one had: each program
    // switch and upload skipped is state the driver need not validate.
    const float* matrix = frame_in_texture_ ? upside_down : view_projection_;
    bool switched = false;
    for (auto& pair : programs_)
        for (Gl_Program& program : pair)
            if (!program.has_matrix(matrix)) {
                program.use();
                program.set_matrix(matrix);
                switched = true;
            }
    if (!switched)
        return;
    bound_program_ = nullptr;
    select_program();
}

// Whether a scene unit is a pixel, without turning, at whole pixel offsets:
// then a texel-exact quad samples texel centres only.
void Render_System_Gl::update_exact_view()
{
    int w = 0;
    int h = 0;
    drawable_size(w, h);
    const float* m = view_projection_;
    const float hw = static_cast<float>(w) / 2.0f;
    const float hh = static_cast<float>(h) / 2.0f;
    // (Not "near": the Windows headers define near and far as macros.)
    auto close_to = [](float a, float b) { return std::fabs(a - b) < 1e-4f; };
    auto whole = [&close_to](float a) { return close_to(a, std::round(a)); };
    // Window pixel = (clip + 1) * half size, with w = 1 for every vertex.
    exact_view_ = w > 0 && h > 0 && m[1] == 0.0f && m[4] == 0.0f && m[3] == 0.0f &&
                  m[7] == 0.0f && close_to(m[15], 1.0f) && close_to(m[0] * hw, 1.0f) &&
                  close_to(m[5] * hh, 1.0f) && whole((m[12] + 1.0f) * hw) &&
                  whole((m[13] + 1.0f) * hh);
}

void Render_System_Gl::apply_sampler(bool nearest)
{
    current_nearest_ = nearest;
    glBindSampler(0, nearest ? nearest_sampler_ : sampler_);
}

void Render_System_Gl::select_program()
{
    const Gl_Program* program = &programs_[current_op_][current_alpha_test_ ? 1 : 0];
    if (program == bound_program_ || !program->valid())
        return;
    program->use();
    bound_program_ = program;
}

void Render_System_Gl::release_programs(bool delete_names)
{
    for (auto& pair : programs_)
        for (Gl_Program& program : pair) {
            if (delete_names)
                program.release();
            else
                program.forget();
        }
    bound_program_ = nullptr;
}

void Render_System_Gl::set_fast_paths(bool on)
{
    state_changing();
    flush();
    fast_paths_ = on;
    if (!on && depth_free_)
        rebuild_depth();
}

void Render_System_Gl::drawable_size(int& width, int& height) const
{
    width = 0;
    height = 0;
    if (window_ && window_->sdl_window())
        SDL_GL_GetDrawableSize(window_->sdl_window(), &width, &height);
}

void Render_System_Gl::set_device_monitor(std::unique_ptr<Gl_Device_Monitor> monitor)
{
    monitor_ = monitor ? std::move(monitor)
                       : std::unique_ptr<Gl_Device_Monitor>(new Gl_Reset_Status_Monitor);
}

bool Render_System_Gl::begin_scene()
{
    switch (monitor_->cooperative_level(*this)) {
    case Gl_Device_Monitor::device_ok:
        break;
    case Gl_Device_Monitor::device_lost:
        monitor_->wait(lost_frame_wait_ms);
        return false;
    case Gl_Device_Monitor::device_lost_resettable:
        if (!restore_lost_device()) {
            monitor_->wait(lost_frame_wait_ms);
            return false;
        }
        break;
    default:
        KIVE_THROW(render_error, "Render_System_D3d9::begin_scene -- Reset error");
    }
    if (!context_ || !vertex_buffer_)
        return false;
    frame_stats_ = Render_Stats();
    batch_count_ = 0;
    update_matrix();
    locked_ = staging_.data();
    // Until a clear the depth buffer holds what it held: test against it.
    depth_free_ = false;
    drawn_.clear();
    // The frame's texture pays for its copy to the window only with quads
    // to copy straight through; a frame after one that had none starts on
    // the window itself (the same picture, one copy fewer) and moves to the
    // texture if such a quad comes after all.
    // A kept frame lives in the texture.
    const bool worth_copy = copyable_quads_ > 0 || keep_frame_;
    copyable_quads_ = 0;
    frame_in_texture_ = fast_paths_ && worth_copy && prepare_frame_buffers();
    // The kept frame can be drawn over only with the same view, filter and size.
    recording_ = deferring_ = keep_frame_ && frame_in_texture_;
    entries_.clear();
    busy_from_ = static_cast<std::size_t>(-1);
    // (A frame drawn elsewhere, as plain drawing is, leaves the kept one.)
    if (recording_)
        kept_valid_ = kept_valid_ && frame_width_ == kept_width_ &&
                      frame_height_ == kept_height_ && texture_filter_ == kept_filter_ &&
                      std::memcmp(view_projection_, kept_matrix_, sizeof kept_matrix_) == 0;
    if (frame_in_texture_)
        update_matrix();
    bind_frame_buffer(true);
    if (frame_in_texture_)
        clear_pending_depth();
    glEnable(GL_DEPTH_TEST);
    return true;
}

bool Render_System_Gl::restore_lost_device()
{
    release_buffers();
    switch (monitor_->reset(*this)) {
    case Gl_Device_Monitor::reset_done:
        break;
    case Gl_Device_Monitor::reset_lost_again:
        return false;
    default:
        KIVE_THROW(render_error, "Render_System_D3d9::restore_lost_device -- Reset error");
    }
    initialise_buffer();
    reset_projection();
    reset_view();
    reset_viewport();
    return true;
}

bool Render_System_Gl::recreate_context()
{
    if (!window_ || !window_->sdl_window())
        return false;
    {
        std::lock_guard<std::mutex> lock(live_mutex_);
        for (Render_Texture_Gl* texture : live_textures_)
            texture->cleanup_direct_gl_texture(false);
    }
    release_buffers();
    release_programs(true);
    SDL_GL_MakeCurrent(nullptr, nullptr);
    if (context_)
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
    bool robust = false;
    void* context = window_->create_context(robust);
    if (!context)
        return false;
    attach_device(context, robust);
    return true;
}

void Render_System_Gl::end_scene()
{
    settle_kept_frame();
    flush();
    if (recording_) {
        last_entries_.swap(entries_);
        std::memcpy(kept_matrix_, view_projection_, sizeof kept_matrix_);
        kept_filter_ = texture_filter_;
        kept_width_ = frame_width_;
        kept_height_ = frame_height_;
        kept_valid_ = true;
    } else if (frame_in_texture_) {
        kept_valid_ = false; // drawn over without a record
    }
    recording_ = deferring_ = false;
    entries_.clear();
    busy_from_ = static_cast<std::size_t>(-1);
    locked_ = nullptr;
    drawn_.clear();
    depth_free_ = false;
    last_frame_stats_ = frame_stats_;
    if (frame_in_texture_) {
        // One copy to the window, pixel for pixel.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, frame_width_, frame_height_, 0, frame_height_, frame_width_, 0,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        frame_in_texture_ = false;
        current_depthless_ = false;
        update_matrix();
    }
    if (window_ && window_->sdl_window() && context_)
        SDL_GL_SwapWindow(window_->sdl_window());
}

void Render_System_Gl::clear(unsigned color)
{
    if (!context_)
        return;
    if (recording_ && locked_) {
        entries_.push_back(Kept_Entry{true, color, 0, Render_Quad()});
        if (deferring_)
            return;
    }
    draw_clear(color);
}

void Render_System_Gl::draw_clear(unsigned color)
{
    // Quads batched before the clear were submitted before it.
    flush();
    glClearColor(static_cast<float>((color >> 16) & 0xFFu) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFFu) / 255.0f,
                 static_cast<float>(color & 0xFFu) / 255.0f,
                 static_cast<float>((color >> 24) & 0xFFu) / 255.0f);
    if (frame_in_texture_ && !redrawing_parts_) {
        // The depth is cleared when it is next tested, if ever this frame.
        glBindFramebuffer(GL_FRAMEBUFFER, frame_buffer_);
        glClear(GL_COLOR_BUFFER_BIT);
        depth_clear_pending_ = true;
    } else if (!frame_in_texture_ && locked_ && fast_paths_) {
        // On the window too the depth is cleared only when it is next
        // tested: the quads after a clear are drawn without it, and in most
        // frames none falls behind another, so the clear never happens.
        glClear(GL_COLOR_BUFFER_BIT);
        depth_clear_pending_ = false;
        window_depth_pending_ = true;
    } else {
        // Parts of a kept frame stay in the target with depth: each change
        // of target costs the software rasteriser a pass of its own.
        if (frame_in_texture_)
            bind_frame_buffer(true);
        else
            window_depth_pending_ = false;
        depth_clear_pending_ = false;
        glClearDepth(1.0);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ++frame_stats_.depth_clears;
    }
    if (locked_)
        start_depth_free();
}

// The whole depth buffer is far: any quad passes the test until one would
// fall behind another it overlaps.
void Render_System_Gl::start_depth_free()
{
    drawn_.clear();
    depth_free_ = fast_paths_;
    nearest_z_ = -1e30f;
    bind_frame_buffer(true);
    if (depth_free_) {
        glDisable(GL_DEPTH_TEST);
    } else {
        clear_pending_depth();
        glEnable(GL_DEPTH_TEST);
    }
}

// The frame so far is on the window: it is copied into the frame's texture
// and drawn on there. Only while no depth is tested yet (after a clear):
// the texture's depth starts far, and the quads drawn so far are known.
void Render_System_Gl::move_frame_to_texture()
{
    if (!fast_paths_ || !depth_free_ || !prepare_frame_buffers())
        return;
    flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_buffer_);
    // The texture holds the frame upside down (see update_matrix).
    glBlitFramebuffer(0, 0, frame_width_, frame_height_, 0, frame_height_, frame_width_, 0,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    frame_in_texture_ = true;
    depth_clear_pending_ = true;
    update_matrix();
    bind_frame_buffer(true);
}

// Draws the depth of every quad drawn without it, with the alpha test and
// no colour, so that what follows is tested as if the depth test had been on
// all along; the rest of the frame keeps the test.
void Render_System_Gl::rebuild_depth()
{
    flush();
    depth_free_ = false;
    bind_frame_buffer(true);
    clear_pending_depth();
    glEnable(GL_DEPTH_TEST);
    if (drawn_.empty())
        return;
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    programs_[Gl_Program::op_modulate][1].use();
    bound_program_ = nullptr;
    unsigned count = 0;
    Render_Texture* bound = nullptr;
    const bool was_nearest = current_nearest_;
    bool nearest = current_nearest_;
    bool first = true;
    for (const Drawn_Quad& quad : drawn_) {
        if (count == max_quads || first || quad.texture != bound || quad.nearest != nearest) {
            draw_staged(count);
            count = 0;
            if (first || quad.texture != bound)
                bind_texture(quad.texture);
            if (first || quad.nearest != nearest)
                apply_sampler(quad.nearest);
            bound = quad.texture;
            nearest = quad.nearest;
            first = false;
        }
        std::memcpy(staging_.data() + count * vertices_per_quad, quad.v, sizeof quad.v);
        ++count;
    }
    draw_staged(count);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawn_.clear();
    bind_texture(current_texture_);
    apply_sampler(was_nearest);
    select_program();
    ++frame_stats_.depth_rebuilds;
}

void Render_System_Gl::render_quad(const Render_Quad& quad)
{
    // Outside a frame there is nowhere to put the quad.
    if (!vertex_buffer_ || !locked_)
        return;
    if (recording_) {
        const auto* texture = dynamic_cast<const Render_Texture_Gl*>(quad.texture);
        entries_.push_back(Kept_Entry{false, 0, texture ? texture->changes() : 0u, quad});
        if (deferring_)
            return;
    }
    draw_quad(quad);
}

void Render_System_Gl::draw_quad(const Render_Quad& quad)
{
    bool vertex_opaque = true;
    bool vertex_white = true;
    for (const Render_Vertex& v : quad.v) {
        vertex_opaque = vertex_opaque && (v.color >> 24) == 0xFFu;
        vertex_white = vertex_white && v.color == 0xFFFFFFFFu;
    }
    // One texel to a pixel at its centre: the nearest texel is what linear
    // filtering gives there, for less work, and only the quad's own texels
    // are sampled.
    const bool exact = fast_paths_ && exact_view_ && quad.texel_exact;
    const bool nearest = exact && texture_filter_;
    if (depth_free_) {
        Drawn_Quad drawn;
        std::memcpy(drawn.v, quad.v, sizeof quad.v);
        drawn.texture = quad.texture;
        drawn.nearest = nearest;
        drawn.left = drawn.right = quad.v[0].x;
        drawn.bottom = drawn.top = quad.v[0].y;
        drawn.z_near = quad.v[0].z;
        float z_far = quad.v[0].z;
        for (const Render_Vertex& v : quad.v) {
            drawn.left = std::min(drawn.left, v.x);
            drawn.right = std::max(drawn.right, v.x);
            drawn.bottom = std::min(drawn.bottom, v.y);
            drawn.top = std::max(drawn.top, v.y);
            drawn.z_near = std::max(drawn.z_near, v.z);
            z_far = std::min(z_far, v.z);
        }
        // Behind some quad already drawn: does it overlap one nearer? (Quads
        // that only touch share no pixel.)
        bool hidden = false;
        if (z_far < nearest_z_)
            for (const Drawn_Quad& d : drawn_)
                if (d.z_near > z_far && d.left < drawn.right && drawn.left < d.right &&
                    d.bottom < drawn.top && drawn.bottom < d.top) {
                    hidden = true;
                    break;
                }
        if (hidden) {
            rebuild_depth();
        } else {
            drawn_.push_back(drawn);
            nearest_z_ = std::max(nearest_z_, drawn.z_near);
        }
    }
    // Without depth, a fragment of alpha zero blends to what is there; a
    // vertex alpha below one could leave a faint alpha the test would drop.
    const bool opaque = fast_paths_ && (quad.opaque || (exact && quad.opaque_inside)) &&
                        vertex_opaque &&
                        (quad.blend == BLEND_DEFAULT || quad.blend == BLEND_COLOR_ADD ||
                         quad.blend == BLEND_COLOR_SUBTRACT);
    // Texels all opaque or clear need no blending where the alpha test
    // drops the clear ones: the pixel is written without being read.
    const bool cutout = fast_paths_ && !opaque && exact && quad.opaque_or_clear &&
                        vertex_opaque &&
                        (quad.blend == BLEND_DEFAULT || quad.blend == BLEND_COLOR_ADD ||
                         quad.blend == BLEND_COLOR_SUBTRACT);
    const bool unblended = opaque || cutout;
    const bool alpha_test =
        !fast_paths_ || cutout || (!opaque && (!depth_free_ || !vertex_opaque));
    // The blend mode's operation, or the bare texel where it multiplies by white.
    const Gl_Program::Color_Op blend_op =
        quad.blend == current_blend_ ? blend_op_ : op_of(quad.blend);
    const Gl_Program::Color_Op op =
        fast_paths_ && vertex_white && blend_op == Gl_Program::op_modulate ? Gl_Program::op_texel
                                                                           : blend_op;
    // The software rasteriser copies such texels straight through when no
    // depth buffer is attached: the same pixels, for a fraction of the work.
    // Its fast paths blend and filter with other rounding, so nothing else
    // goes there.
    const bool copyable =
        depth_free_ && opaque && exact && op == Gl_Program::op_texel && !alpha_test;
    copyable_quads_ += copyable ? 1u : 0u;
    if (copyable && !frame_in_texture_)
        move_frame_to_texture();
    const bool depthless = frame_in_texture_ && copyable && !redrawing_parts_;
    if (batch_count_ >= max_quads || quad.texture != current_texture_ ||
        quad.blend != current_blend_ || unblended != current_opaque_ ||
        alpha_test != current_alpha_test_ || nearest != current_nearest_ || op != current_op_ ||
        depthless != current_depthless_) {
        flush();
        if (depthless != current_depthless_)
            bind_frame_buffer(!depthless);
        if (quad.texture != current_texture_)
            apply_texture(quad.texture);
        if (quad.blend != current_blend_)
            apply_blend(quad.blend);
        if (unblended != current_opaque_)
            apply_opaque(unblended);
        if (nearest != current_nearest_)
            apply_sampler(nearest);
        current_alpha_test_ = alpha_test;
        current_op_ = op;
        select_program();
    }
    std::memcpy(locked_ + batch_count_ * vertices_per_quad, quad.v, sizeof quad.v);
    ++batch_count_;
    ++frame_stats_.quads;
    frame_stats_.unblended_quads += opaque ? 1u : 0u;
    frame_stats_.nearest_quads += nearest ? 1u : 0u;
    frame_stats_.bare_texel_quads += op == Gl_Program::op_texel ? 1u : 0u;
    frame_stats_.depthless_quads += depthless ? 1u : 0u;
    frame_stats_.cutout_quads += cutout ? 1u : 0u;
}

void Render_System_Gl::flush()
{
    if (batch_count_ == 0 || !vertex_buffer_)
        return;
    draw_staged(batch_count_);
    ++frame_stats_.draw_calls;
    batch_count_ = 0;
}

void Render_System_Gl::draw_staged(unsigned quads)
{
    if (quads == 0 || !vertex_buffer_)
        return;
    const GLsizeiptr bytes = quads * vertices_per_quad * sizeof(Render_Vertex);
    // The depth test is on whenever quads are not drawn depth-free.
    if (!depth_free_)
        clear_window_depth();
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    // The one store is written over in place, never orphaned: the software
    // rasteriser has read the vertices by the time the draw call returns,
    // and a new store for every draw cost it an allocation, fresh pages and
    // their faults each time (at 50 draws a frame, a fifth of the frame
    // rate). A GPU driver copies an update aside while the store is in use.
    glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, staging_.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(quads * indices_per_quad),
                   GL_UNSIGNED_SHORT, nullptr);
}

void Render_System_Gl::apply_texture(Render_Texture* texture)
{
    current_texture_ = texture;
    bind_texture(texture);
}

void Render_System_Gl::bind_texture(Render_Texture* texture)
{
    auto* gl_texture = dynamic_cast<Render_Texture_Gl*>(texture);
    // A texture without pixels draws as untextured, like a null one.
    if (!gl_texture || !gl_texture->bind())
        glBindTexture(GL_TEXTURE_2D, white_texture_);
}

void Render_System_Gl::apply_opaque(bool opaque)
{
    current_opaque_ = opaque;
    if (opaque)
        glDisable(GL_BLEND);
    else
        glEnable(GL_BLEND);
}

Gl_Program::Color_Op Render_System_Gl::op_of(int blend) const
{
    switch (blend) {
    case BLEND_DEFAULT:
    case BLEND_ADDITIVE:
        return Gl_Program::op_modulate;
    case BLEND_COLOR_ADD:
    case BLEND_ADDITIVE_COLOR_ADD:
        return Gl_Program::op_add;
    case BLEND_COLOR_SUBTRACT:
        return Gl_Program::op_subtract;
    default:
        // An unknown mode keeps drawing with the previous states.
        return blend_op_;
    }
}

void Render_System_Gl::apply_blend(int blend)
{
    current_blend_ = blend;
    blend_op_ = op_of(blend);
    switch (blend) {
    case BLEND_DEFAULT:
    case BLEND_COLOR_ADD:
    case BLEND_COLOR_SUBTRACT:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BLEND_ADDITIVE:
    case BLEND_ADDITIVE_COLOR_ADD:
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    default:
        // Kept as the current mode (it still breaks the batch); the device
        // keeps drawing with the previous states.
        break;
    }
}

void Render_System_Gl::window_changed()
{
    // The back buffer follows the window here; keep the geometry stretched
    // over all of it.
    reset_viewport();
}

std::vector<std::uint32_t> Render_System_Gl::read_pixels(int x, int y, int width, int height)
{
    settle_kept_frame();
    std::vector<std::uint32_t> out;
    int dw = 0;
    int dh = 0;
    drawable_size(dw, dh);
    if (!context_ || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > dw ||
        y + height > dh)
        return out;
    flush();
    out.resize(static_cast<std::size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (frame_in_texture_) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer_);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        glReadBuffer(GL_BACK);
    }
    const bool top_down = frame_in_texture_;
    glReadPixels(x, top_down ? y : dh - y - height, width, height, GL_BGRA,
                 GL_UNSIGNED_INT_8_8_8_8_REV, out.data());
    if (frame_in_texture_)
        glBindFramebuffer(GL_READ_FRAMEBUFFER,
                          current_depthless_ ? frame_buffer_ : frame_depth_buffer_);
    // GL rows run bottom up, but in the frame's texture.
    for (int row = 0; !top_down && row < height / 2; ++row)
        std::swap_ranges(out.begin() + row * width, out.begin() + (row + 1) * width,
                         out.begin() + (height - 1 - row) * width);
    // The frame's texture keeps an alpha a window without one reads as opaque.
    if (frame_in_texture_ && !window_alpha_)
        for (std::uint32_t& p : out)
            p |= 0xFF000000u;
    return out;
}

std::vector<float> Render_System_Gl::read_depth(int x, int y, int width, int height)
{
    settle_kept_frame();
    std::vector<float> out;
    int dw = 0;
    int dh = 0;
    drawable_size(dw, dh);
    if (!context_ || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > dw ||
        y + height > dh)
        return out;
    flush();
    out.resize(static_cast<std::size_t>(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (frame_in_texture_) {
        glBindFramebuffer(GL_FRAMEBUFFER, frame_depth_buffer_);
        clear_pending_depth();
    } else {
        clear_window_depth();
    }
    const bool top_down = frame_in_texture_;
    glReadPixels(x, top_down ? y : dh - y - height, width, height, GL_DEPTH_COMPONENT, GL_FLOAT,
                 out.data());
    if (frame_in_texture_)
        bind_frame_buffer(!current_depthless_);
    for (int row = 0; !top_down && row < height / 2; ++row)
        std::swap_ranges(out.begin() + row * width, out.begin() + (row + 1) * width,
                         out.begin() + (height - 1 - row) * width);
    return out;
}

std::unique_ptr<Render_Texture> Render_System_Gl::new_file_texture(const std::string& file)
{
    std::unique_ptr<Render_Texture_Gl> texture(new Render_Texture_Gl(this, file));
    texture->load_from_file(file);
    return texture;
}

std::unique_ptr<Render_Texture> Render_System_Gl::new_blank_texture(const std::string& name,
                                                                    int width, int height)
{
    std::unique_ptr<Render_Texture_Gl> texture(new Render_Texture_Gl(this, name));
    texture->set_pending_size(Size(static_cast<float>(width), static_cast<float>(height)));
    return texture;
}

void Render_System_Gl::drop_unregistered_texture(std::unique_ptr<Render_Texture> texture)
{
    // It has no device texture and was never drawn: it leaves without
    // touching the drawing thread's state.
    auto* gl_texture = static_cast<Render_Texture_Gl*>(texture.get());
    {
        std::lock_guard<std::mutex> lock(live_mutex_);
        live_textures_.erase(gl_texture);
    }
    gl_texture->detach_system();
}

void Render_System_Gl::texture_created(Render_Texture_Gl* texture)
{
    std::lock_guard<std::mutex> lock(live_mutex_);
    live_textures_.insert(texture);
}

void Render_System_Gl::texture_destroyed(Render_Texture_Gl* texture)
{
    {
        std::lock_guard<std::mutex> lock(live_mutex_);
        live_textures_.erase(texture);
    }
    unregister_texture(texture);
    texture_replaced(texture);
    // Another texture may come at its address.
    kept_valid_ = false;
    below_valid_ = false;
}

void Render_System_Gl::texture_changing(Render_Texture_Gl* texture)
{
    // Quads recorded so far show its present pixels.
    settle_kept_frame();
    texture->note_change();
    // Depth still to be drawn from its present pixels is drawn now.
    if (depth_free_)
        for (const Drawn_Quad& d : drawn_)
            if (d.texture == texture) {
                rebuild_depth();
                break;
            }
    if (current_texture_ == texture)
        flush();
}

void Render_System_Gl::texture_replaced(Render_Texture_Gl* texture)
{
    texture_changing(texture);
    if (current_texture_ != texture)
        return;
    // Quads batched with it are drawn while its GL texture still exists, and
    // the next quad binds it anew.
    current_texture_ = nullptr;
    if (context_)
        glBindTexture(GL_TEXTURE_2D, white_texture_);
}

std::vector<std::uint32_t> Render_System_Gl::read_kept_frame()
{
    std::vector<std::uint32_t> out;
    if (!context_ || locked_ || !kept_valid_ || !frame_buffer_)
        return out;
    out.resize(static_cast<std::size_t>(frame_width_) * frame_height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frame_buffer_);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows top down already: the texture holds the frame upside down.
    glReadPixels(0, 0, frame_width_, frame_height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    if (!window_alpha_)
        for (std::uint32_t& p : out)
            p |= 0xFF000000u;
    return out;
}

void Render_System_Gl::set_keep_frame(bool keep)
{
    state_changing();
    keep_frame_ = keep && keep_allowed_;
    if (!keep_frame_) {
        kept_valid_ = false;
        last_entries_.clear();
        below_valid_ = false;
        below_entries_.clear();
    }
}

void Render_System_Gl::state_changing()
{
    settle_kept_frame();
    // The rest of the frame is drawn another way than its record would say.
    if (recording_) {
        recording_ = false;
        kept_valid_ = false;
    }
}

Pixel_Box Render_System_Gl::pixel_box(const Render_Quad& quad) const
{
    const float* m = view_projection_;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (const Render_Vertex& v : quad.v) {
        const float w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
        const float cx = (m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12]) / w;
        const float cy = (m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13]) / w;
        const float px = (cx + 1.0f) * 0.5f * static_cast<float>(frame_width_);
        const float py = (cy + 1.0f) * 0.5f * static_cast<float>(frame_height_);
        x0 = std::min(x0, px);
        x1 = std::max(x1, px);
        y0 = std::min(y0, py);
        y1 = std::max(y1, py);
    }
    // A pixel of margin against rounding; anything not finite is everywhere.
    auto clamp = [](float value, int high) {
        if (!(value >= 0.0f))
            return 0;
        return value >= static_cast<float>(high) ? high : static_cast<int>(value);
    };
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) &&
                        std::isfinite(y1);
    if (!finite)
        return Pixel_Box{0, 0, frame_width_, frame_height_};
    return Pixel_Box{clamp(std::floor(x0) - 1.0f, frame_width_),
                     clamp(std::floor(y0) - 1.0f, frame_height_),
                     clamp(std::ceil(x1) + 1.0f, frame_width_),
                     clamp(std::ceil(y1) + 1.0f, frame_height_)};
}

void Render_System_Gl::settle_kept_frame()
{
    if (!deferring_)
        return;
    deferring_ = false;
    if (busy_from_ < entries_.size() && settle_over_kept_below())
        return;
    const int w = frame_width_;
    const int h = frame_height_;
    const std::vector<Pixel_Box> boxes =
        kept_valid_ ? changed_boxes(entries_, last_entries_, w, h,
                                    [this](const Render_Quad& quad) { return pixel_box(quad); })
                    : std::vector<Pixel_Box>(1, Pixel_Box{0, 0, w, h});
    const bool whole = boxes.size() == 1 && boxes[0].x0 == 0 && boxes[0].y0 == 0 &&
                       boxes[0].x1 == w && boxes[0].y1 == h;
    frame_stats_.kept_frames = whole ? 0u : 1u;
    for (const Pixel_Box& b : boxes)
        frame_stats_.redrawn_pixels += static_cast<unsigned>((b.x1 - b.x0) * (b.y1 - b.y0));
    frame_stats_.redrawn_rects = static_cast<unsigned>(boxes.size());
    draw_recorded(boxes, 0, entries_.size());
}

void Render_System_Gl::draw_recorded(const std::vector<Pixel_Box>& boxes, std::size_t first, std::size_t last)
{
    const int w = frame_width_;
    const int h = frame_height_;
    const bool whole =
        boxes.size() == 1 && boxes[0].x0 == 0 && boxes[0].y0 == 0 && boxes[0].x1 == w && boxes[0].y1 == h;
    if (whole) {
        for (std::size_t i = first; i < last; ++i) {
            const Kept_Entry& e = entries_[i];
            if (e.clear)
                draw_clear(e.color);
            else
                draw_quad(e.quad);
        }
        return;
    }
    std::vector<Pixel_Box> quad_boxes(last - first);
    for (std::size_t i = first; i < last; ++i)
        if (!entries_[i].clear)
            quad_boxes[i - first] = pixel_box(entries_[i].quad);
    glEnable(GL_SCISSOR_TEST);
    redrawing_parts_ = true;
    for (const Pixel_Box& b : boxes) {
        // The frame's texture holds the picture upside down.
        glScissor(b.x0, h - b.y1, b.x1 - b.x0, b.y1 - b.y0);
        for (std::size_t i = first; i < last; ++i) {
            const Kept_Entry& e = entries_[i];
            if (e.clear) {
                draw_clear(e.color);
                continue;
            }
            const Pixel_Box& q = quad_boxes[i - first];
            if (q.x0 < b.x1 && b.x0 < q.x1 && q.y0 < b.y1 && b.y0 < q.y1)
                draw_quad(e.quad);
        }
        flush();
    }
    redrawing_parts_ = false;
    glDisable(GL_SCISSOR_TEST);
}
} // namespace kive
