// KiveWidgetCheckbox: the check box widget.
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Sprite;

/// A box with two states; each press toggles it and raises "click".
class Checkbox : public Widget {
public:
    explicit Checkbox(const std::string& name);
    Checkbox(const Checkbox&) = delete;
    Checkbox& operator=(const Checkbox&) = delete;
    ~Checkbox() override;

    void draw() override;
    void on_got_focus() override;
    void on_lost_focus() override;
    void on_mouse_enter(const Point& pt) override;
    void on_mouse_exit(const Point& pt) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count) override;

    void set_checked_image(const std::string& name);
    void set_unchecked_image(const std::string& name);
    bool is_checked() const { return checked_; }
    // Raises no notification.
    void set_checked(bool checked) { checked_ = checked; }

private:
    bool checked_ = false;
    Sprite* checked_image_;
    Sprite* unchecked_image_;
};

} // namespace kive
