// KiveRenderWindowSdl: the engine's window on SDL2: borderless, centred,
// created hidden, with an OpenGL 3.3 core context (the device) that it hands
// to the render system that asked for it.
#pragma once

#include <string>

#include "KiveRenderWindow.h"

struct SDL_Window;

namespace kive {

class Render_System_Gl;

class Render_Window_Sdl : public Render_Window {
public:
    explicit Render_Window_Sdl(Render_System_Gl* system);
    ~Render_Window_Sdl() override;

    // The SDL window id.
    unsigned window_handle() const override;
    // Throws render_error when no window or no GL 3.3 context can be made.
    void create(const std::string& title, unsigned width, unsigned height,
                bool fullscreen) override;
    void destroy() override;
    void set_visible(bool visible) override;
    void set_active(bool active) override;
    void set_hide_mouse(bool hide) override;
    void set_fullscreen(bool fullscreen) override;
    Size size() const override;
    Point position() const override;
    void reposition(int x, int y) override;
    void resize(int width, int height) override;
    // Centres the window in the usable area of its display.
    void center_window() override;
    void window_moved_or_resized() override;

    // Makes a new context for the window (also after a lost device); null on
    // failure. robust tells whether it reports resets.
    void* create_context(bool& robust);
    SDL_Window* sdl_window() const { return window_; }
    Render_System_Gl* render_system() const { return system_; }
    // The render system is being deleted first.
    void forget_system() { system_ = nullptr; }
    // The size changed from outside (the window manager).
    void size_changed(unsigned width, unsigned height);

private:
    void create_gl_resources();
    void apply_cursor();

    Render_System_Gl* system_;
    SDL_Window* window_ = nullptr;
    bool video_ = false;
};

} // namespace kive
