// KiveWidgetWindow: a movable panel with a background image.
#include "KiveWidgetWindow.h"

#include "KiveSprite.h"

namespace kive {

// Draws an owned background sprite, if it has a texture, before the node's own drawing. The sprite
// is not inserted as a child here, so draw places it itself.
Window::Window(const std::string& name) : Widget(name), background_(new Sprite)
{
    movable_ = true;
}

Window::~Window() { delete background_; }

void Window::draw()
{
    if (!is_visible())
        return;
    if (background_->get_texture()) {
        Point at;
        get_absolute_position(at);
        // Copied afresh on each draw, so moving or resizing the window needs no separate sprite
        // update.
        background_->set_position(at);
        background_->set_hot(hot_);
        background_->set_size(size_);
        background_->draw();
    }
    Node::draw();
}

void Window::set_bk_image(const std::string& name) { background_->set_resource(name); }

} // namespace kive
