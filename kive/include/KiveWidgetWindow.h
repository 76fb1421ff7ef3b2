// KiveWidgetWindow: a movable panel with a background image. A press brings
// it to the top of its siblings and starts a drag.
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Sprite;

/// A panel with a background image that holds other widgets; a press brings it to the top and may
/// drag it.
class Window : public Widget {
public:
    explicit Window(const std::string& name);
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window() override;

    // The background over the widget's rectangle, then the children.
    void draw() override;
    // A sprite definition name; empty changes nothing, unknown throws
    // scene_error.
    virtual void set_bk_image(const std::string& name);

private:
    Sprite* background_;
};

} // namespace kive
