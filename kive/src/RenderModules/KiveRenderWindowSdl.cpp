// KiveRenderWindowSdl: the engine's window on SDL2: borderless, centred,
// created hidden, with an OpenGL 3.3 core context (the device) that it hands to
// the render system that asked for it.
#include "RenderModules/KiveRenderWindowSdl.h"

#include <SDL.h>
#include "KiveGl.h"

#include <algorithm>

#include "KiveError.h"
#include "KiveWindowEvent.h"
#include "RenderModules/KiveRenderSystemGl.h"

namespace kive {

namespace {

// Creates the SDL window and its GL context, then passes later changes on to SDL and the render
// system. create() starts the video subsystem, sets the context attributes, makes the hidden
// window and obtains a context, which goes to the system through attach_device(). The robust
// variant is tried first and the plain one second, so the attributes are reset before each
// attempt. destroy() undoes this in reverse, device before window before subsystem, and can be
// called repeatedly.
void set_context_attributes(bool robust)
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // No alpha in the window: a compositor would show the desktop through it.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (robust) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
    }
}

} // namespace

Render_Window_Sdl::Render_Window_Sdl(Render_System_Gl* system) : system_(system) {}

Render_Window_Sdl::~Render_Window_Sdl() { destroy(); }

unsigned Render_Window_Sdl::window_handle() const
{
    return window_ ? SDL_GetWindowID(window_) : 0u;
}

void Render_Window_Sdl::create(const std::string& title, unsigned width, unsigned height,
                               bool fullscreen)
{
    // destroy() clears system_, so the pointer is saved around it; otherwise the new window would
    // have no system to give its context to.
    if (window_) {
        Render_System_Gl* system = system_;
        destroy();
        system_ = system;
    }
    if (!video_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "SDL video: %s", SDL_GetError());
            KIVE_THROW(render_error,
                       "Render_Window_D3d9::create_d3d_resources Can't determine desktop video mode");
        }
        // Marks that this object holds one start of the subsystem, which destroy() matches with
        // one quit.
        video_ = true;
    }
    // The context attributes choose the window's pixel format, so they are
    // set before the window exists.
    set_context_attributes(true);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    flags |= fullscreen ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_BORDERLESS;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               static_cast<int>(width), static_cast<int>(height), flags);
    if (!window_) {
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "SDL window: %s", SDL_GetError());
        KIVE_THROW(render_error, "Render_Window_D3d9::create_d3d_resources -- Can't create D3D device");
    }
    // Dragging the edges stops at 100 x 100; a smaller window asked for here
    // keeps its size.
    SDL_SetWindowMinimumSize(window_, std::min(100, static_cast<int>(width)),
                             std::min(100, static_cast<int>(height)));
    // The state is filled in before the context is made, so whatever attach_device() sets off
    // already finds the new size and flags.
    active_ = true;
    closed_ = false;
    visible_ = false;
    fullscreen_ = fullscreen;
    width_ = width;
    height_ = height;
    try {
        create_gl_resources();
    } catch (...) {
        // The window is not yet registered for events, so destroying it is enough. The video
        // subsystem stays up for another create() and is ended by destroy().
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        closed_ = true;
        throw;
    }
    SDL_StartTextInput();
    // Registered last, so that only a window with a working context receives events.
    Window_Event_Utilities::add_render_window(this);
}

void Render_Window_Sdl::create_gl_resources()
{
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    // The mode itself is not used; failing to read it stops the creation. A negative display index
    // falls back to display 0.
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0) {
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "SDL display mode: %s", SDL_GetError());
        KIVE_THROW(render_error,
                   "Render_Window_D3d9::create_d3d_resources Can't determine desktop video mode");
    }
    bool robust = false;
    void* context = create_context(robust);
    if (!context)
        KIVE_THROW(render_error, "Render_Window_D3d9::create_d3d_resources -- Can't create D3D device");
    // The context changes hands here, and the window keeps no pointer to it.
    if (system_)
        system_->attach_device(context, robust);
}

// Returns a context that is current on this window, or null after logging the cause. On success,
// robust tells which of the two kinds was obtained.
void* Render_Window_Sdl::create_context(bool& robust)
{
    if (!window_)
        return nullptr;
    // A robust context reports device resets; where the driver has none, an
    // ordinary one will do.
    robust = true;
    set_context_attributes(true);
    SDL_GLContext context = SDL_GL_CreateContext(window_);
    if (!context) {
        robust = false;
        set_context_attributes(false);
        context = SDL_GL_CreateContext(window_);
    }
    if (!context) {
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "GL context: %s", SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(window_, context);
    // The functions can be loaded only while a context is current, hence after the call above.
    const bool loaded = gl_load_functions();
    const int version = gl_version();
    // The version is held as major * 10 + minor: 3.3 is 33, and 32 is refused and logged as 3.2.
    if (!loaded || version < 33) {
        SDL_LogError(SDL_LOG_CATEGORY_VIDEO, "GL %d.%d is below 3.3", version / 10, version % 10);
        // The context is released from the window before it is deleted, so no dead context stays
        // current.
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    // Presentation waits for the vertical blank where the driver can.
    SDL_GL_SetSwapInterval(1);
    return context;
}

void Render_Window_Sdl::destroy()
{
    // The device goes first, while its window still exists.
    if (system_) {
        system_->window_destroyed(this);
        system_ = nullptr;
    }
    if (window_) {
        // Taken off the event list before SDL destroys it, so no event is routed to a window that
        // is gone.
        Window_Event_Utilities::remove_render_window(this);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    active_ = false;
    closed_ = true;
    visible_ = false;
    if (video_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        video_ = false;
    }
}

void Render_Window_Sdl::set_visible(bool visible)
{
    // Without a window the flag stays false, even when asked to show.
    if (!window_) {
        visible_ = false;
        return;
    }
    if (visible)
        SDL_ShowWindow(window_);
    else
        SDL_HideWindow(window_);
    visible_ = visible;
}

void Render_Window_Sdl::set_active(bool active)
{
    // The flag is stored first, because apply_cursor() reads it.
    Render_Window::set_active(active);
    apply_cursor();
}

void Render_Window_Sdl::set_hide_mouse(bool hide)
{
    Render_Window::set_hide_mouse(hide);
    apply_cursor();
}

// SDL hides the pointer only while it is over our window, which is the
// client area here (the window has no frame).
void Render_Window_Sdl::apply_cursor()
{
    // The pointer is hidden only while the window is active and hiding was requested, so losing
    // focus brings it back.
    if (window_)
        SDL_ShowCursor(active_ && hide_mouse_ ? SDL_DISABLE : SDL_ENABLE);
}

void Render_Window_Sdl::set_fullscreen(bool fullscreen)
{
    if (fullscreen == fullscreen_)
        return;
    fullscreen_ = fullscreen;
    if (window_) {
        SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN : 0);
        // The window may have been created fullscreen, without the borderless flag, so the border
        // is removed explicitly on return.
        if (!fullscreen)
            SDL_SetWindowBordered(window_, SDL_FALSE);
    }
    // The system is told after SDL has switched, so it can query the new state.
    if (system_)
        system_->window_changed();
}

// Asks SDL for the present size instead of using width_ and height_, which can lag behind a change
// made outside resize().
Size Render_Window_Sdl::size() const
{
    if (!window_)
        return Size(0.0f, 0.0f);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return Size(static_cast<float>(w), static_cast<float>(h));
}

Point Render_Window_Sdl::position() const
{
    if (!window_)
        return Point(0.0f, 0.0f);
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    return Point(static_cast<float>(x), static_cast<float>(y));
}

void Render_Window_Sdl::reposition(int x, int y)
{
    // A fullscreen window is left where it is.
    if (window_ && !fullscreen_)
        SDL_SetWindowPosition(window_, x, y);
}

void Render_Window_Sdl::resize(int width, int height)
{
    if (!window_ || fullscreen_ || width <= 0 || height <= 0)
        return;
    SDL_SetWindowSize(window_, width, height);
    // Keeps the stored size in step with what was just requested from SDL.
    size_changed(static_cast<unsigned>(width), static_cast<unsigned>(height));
}

void Render_Window_Sdl::center_window()
{
    if (!window_)
        return;
    const int display = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect area;
    // Usable bounds leave out areas such as a taskbar. If SDL cannot supply them, its own centring
    // on the display is used.
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &area) != 0) {
        SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        return;
    }
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // The area's origin is added because a display need not start at 0: with area.x 1920, area.w
    // 1920 and a window 800 wide, x becomes 1920 + 560 = 2480.
    SDL_SetWindowPosition(window_, area.x + (area.w - w) / 2, area.y + (area.h - h) / 2);
}

void Render_Window_Sdl::window_moved_or_resized()
{
    if (system_)
        system_->window_changed();
}

void Render_Window_Sdl::size_changed(unsigned width, unsigned height)
{
    width_ = width;
    height_ = height;
}

} // namespace kive
