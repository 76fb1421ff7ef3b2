// KiveWidgetStatic: the text label widget.
#pragma once

#include <string>

#include "KiveWidget.h"

namespace kive {

class Label;

/// A text label widget whose size follows its text.
class Static : public Widget {
public:
    explicit Static(const std::string& name);
    Static(const Static&) = delete;
    Static& operator=(const Static&) = delete;
    ~Static() override;

    void draw() override;
    void set_position(const Point& position) override;
    // The three below also make the widget's size the label's.
    void set_hot(const Point& hot) override;
    void set_font(const std::string& name) override;
    void set_text(const std::string& text) override;
    void set_text_color(const Color& color) override;
    void set_text_color_rect(const Color_Rect& colors) override;
    void on_got_focus() override;
    void on_lost_focus() override;
    void on_mouse_enter(const Point& pt) override;
    void on_mouse_exit(const Point& pt) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;
    void on_mouse_up(const Point& pt, Mouse_ButtonID button, int count) override;

    Label* get_label() const { return label_; }

private:
    Label* label_;
};

} // namespace kive
