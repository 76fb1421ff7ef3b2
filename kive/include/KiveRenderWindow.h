// KiveRenderWindow: the one top-level window the engine draws into: its
// flags, size and the caption rectangle by which a borderless window is
// dragged. The platform window (an SDL window here) derives from it.
#pragma once

#include <string>

#include "KiveTypes.h"

namespace kive {

/// The one window the engine draws into: its size, position, visibility and the caption area by
/// which a borderless window is dragged.
class Render_Window {
public:
    Render_Window();
    virtual ~Render_Window();

    virtual unsigned window_handle() const;
    virtual void create(const std::string& title, unsigned width, unsigned height,
                        bool fullscreen) = 0;
    virtual void destroy() = 0;
    virtual bool visible() const;
    virtual void set_visible(bool visible);
    virtual bool active() const;
    virtual void set_active(bool active);
    virtual bool closed() const;
    virtual void set_closed(bool closed);
    // Geometry units, y down from the top of the client area.
    virtual const Rect& caption_rect() const;
    virtual void set_caption_rect(const Rect& rect);
    virtual bool hide_mouse() const;
    virtual void set_hide_mouse(bool hide);
    virtual bool deactivated_on_focus_change() const;
    virtual void set_deactivated_on_focus_change(bool deactivated);
    virtual bool fullscreen() const;
    virtual void set_fullscreen(bool fullscreen);
    // Outer size and top-left corner in screen pixels.
    virtual Size size() const;
    virtual Point position() const;
    virtual void reposition(int x, int y);
    virtual void resize(int width, int height);
    virtual void center_window();
    virtual bool drag_caption() const;
    virtual void set_drag_caption(bool drag);
    virtual bool draging_caption() const;
    virtual void set_draging_caption(bool draging);
    virtual void window_moved_or_resized();

    unsigned width() const { return width_; }
    unsigned height() const { return height_; }

    Render_Window(const Render_Window&) = delete;
    Render_Window& operator=(const Render_Window&) = delete;

protected:
    bool drag_caption_ = true;
    bool draging_caption_ = false;
    bool active_ = true;
    bool closed_ = true;
    bool visible_ = false;
    bool fullscreen_ = false;
    unsigned width_ = 0;
    unsigned height_ = 0;
    bool hide_mouse_ = false;
    bool deactivated_on_focus_change_ = false;
    Rect caption_rect_;
};

} // namespace kive
