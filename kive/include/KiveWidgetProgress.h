// KiveWidgetProgress: a bar showing a value in 0..1: a track image and a
// step image that grows from the widget's left edge.
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Sprite;

/// A bar that shows a value in 0..1 with a track image and a growing step image.
class Progress : public Widget {
public:
    explicit Progress(const std::string& name);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() override;

    void draw() override;
    void on_got_focus() override;
    void on_lost_focus() override;
    void on_mouse_enter(const Point& pt) override;
    void on_mouse_exit(const Point& pt) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count) override;

    void set_track_image(const std::string& name);
    void set_step_image(const std::string& name);
    float get_value() const { return value_; }
    // Clamped to 0..1 (a value that is not a number counts as 0).
    void set_value(float value);

private:
    bool hovered_ = false;
    bool pressed_ = false;
    float value_ = 0.0f;
    Sprite* track_;
    Sprite* step_;
};

} // namespace kive
