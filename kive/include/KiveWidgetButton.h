// KiveWidgetButton: the push button widget.
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Sprite;

/// A push button with normal, over, pushed and disabled images; a press and release over it raise
/// "click".
class Button : public Widget {
public:
    explicit Button(const std::string& name);
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;
    ~Button() override;

    void draw() override;
    void on_got_focus() override;
    void on_lost_focus() override;
    void on_mouse_enter(const Point& pt) override;
    void on_mouse_exit(const Point& pt) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count) override;

    // Sprite definition names; empty changes nothing, unknown throws
    // scene_error.
    void set_normal_image(const std::string& name);
    void set_over_image(const std::string& name);
    void set_push_image(const std::string& name);
    void set_disabled_image(const std::string& name);

    bool is_hovered() const { return hovered_; }
    bool is_pressed() const { return pressed_; }

private:
    bool hovered_ = false;
    bool pressed_ = false;
    Sprite* normal_;
    Sprite* over_;
    Sprite* push_;
    Sprite* disabled_;
};

} // namespace kive
