// KiveRenderWindow: the one top-level window the engine draws into: its flags,
// size and the caption rectangle by which a borderless window is dragged.
#include "KiveRenderWindow.h"

namespace kive {

// Holds a window's state as plain values and makes no platform call: setters store a flag or
// rectangle and getters return it unchanged. Operations that need a real window do nothing here,
// and the handle and position are zero. A platform window builds on this by overriding what needs
// real work and may still call the setters here to store the value, as the SDL window does for its
// active and mouse flags.
Render_Window::Render_Window() = default;
Render_Window::~Render_Window() = default;

unsigned Render_Window::window_handle() const { return 0; }
bool Render_Window::visible() const { return visible_; }
void Render_Window::set_visible(bool visible) { visible_ = visible; }
bool Render_Window::active() const { return active_; }
void Render_Window::set_active(bool active) { active_ = active; }
bool Render_Window::closed() const { return closed_; }
void Render_Window::set_closed(bool closed) { closed_ = closed; }
const Rect& Render_Window::caption_rect() const { return caption_rect_; }
void Render_Window::set_caption_rect(const Rect& rect) { caption_rect_ = rect; }
bool Render_Window::hide_mouse() const { return hide_mouse_; }
void Render_Window::set_hide_mouse(bool hide) { hide_mouse_ = hide; }
bool Render_Window::deactivated_on_focus_change() const { return deactivated_on_focus_change_; }
void Render_Window::set_deactivated_on_focus_change(bool deactivated)
{
    deactivated_on_focus_change_ = deactivated;
}
bool Render_Window::fullscreen() const { return fullscreen_; }
void Render_Window::set_fullscreen(bool fullscreen) { fullscreen_ = fullscreen; }
// Reports the stored width and height, not a measured size, so a derived class must keep them
// current or override this.
Size Render_Window::size() const
{
    return Size(static_cast<float>(width_), static_cast<float>(height_));
}
Point Render_Window::position() const { return Point(0.0f, 0.0f); }
void Render_Window::reposition(int, int) {}
void Render_Window::resize(int, int) {}
void Render_Window::center_window() {}
bool Render_Window::drag_caption() const { return drag_caption_; }
void Render_Window::set_drag_caption(bool drag) { drag_caption_ = drag; }
bool Render_Window::draging_caption() const { return draging_caption_; }
void Render_Window::set_draging_caption(bool draging) { draging_caption_ = draging; }
void Render_Window::window_moved_or_resized() {}

} // namespace kive
