// KiveWidgetSlider: a horizontal slider over a value in 0..1. A press on the
// track jumps to it, a press on the thumb grabs it, drags move the value and
// the release raises "valuechanged".
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Sprite;

/// A horizontal slider over a value in 0..1; dragging or clicking the track changes it and raises
/// "valuechanged".
class Slider : public Widget {
public:
    explicit Slider(const std::string& name);
    Slider(const Slider&) = delete;
    Slider& operator=(const Slider&) = delete;
    ~Slider() override;

    void draw() override;
    void set_size(const Size& size) override;
    void on_got_focus() override;
    void on_lost_focus() override;
    void on_mouse_enter(const Point& pt) override;
    void on_mouse_exit(const Point& pt) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count) override;
    // Only while a press of this slider lasts.
    void on_mouse_drag(const Point& pt) override;

    void set_track_image(const std::string& name);
    void set_thumb_image(const std::string& name);
    float get_value() const { return value_; }
    // Clamped to 0..1; raises no notification.
    void set_value(float value);

    bool is_pressed() const { return pressed_; }
    int get_grab_offset() const { return grab_offset_; }

private:
    bool hovered_ = false;
    bool pressed_ = false;
    float value_ = 0.0f;
    int grab_offset_ = 0;
    Sprite* track_;
    Sprite* thumb_;
};

} // namespace kive
