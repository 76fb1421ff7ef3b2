// KiveUIBuilder: builds widget trees from ".ui" files. Each widget element
// creates one widget of its kind under its name, applies its attributes and
// joins the widget of the nearest enclosing widget element; other elements
// create nothing. The builder keeps nothing: callers find the widgets by
// name through the widget manager.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "KiveXml.h"

namespace kive {

class Widget;

/// Builds a widget tree from a .ui file: constructing it reads the file, creates each widget under
/// its name and registers it with the widget manager.
class UI_Builder : public Xml_Handler {
public:
    static const std::string window_element_;
    static const std::string button_element_;
    static const std::string static_element_;
    static const std::string progress_element_;
    static const std::string slider_element_;
    static const std::string edit_element_;
    static const std::string checkbox_element_;
    static const std::string name_attribute_;
    static const std::string text_attribute_;
    static const std::string posx_attribute_;
    static const std::string posy_attribute_;
    static const std::string width_attribute_;
    static const std::string height_attribute_;
    static const std::string xhot_attribute_;
    static const std::string yhot_attribute_;
    static const std::string font_attribute_;
    static const std::string visible_attribute_;
    static const std::string movable_attribute_;
    static const std::string enabled_attribute_;

    // Builds the file through the root's XML parser; errors propagate with
    // the file, the element, the widget's name and the attribute in front of
    // the message, and the widgets built before the failing element stay
    // registered. The widget manager owns every widget built (and deletes
    // them when it goes).
    explicit UI_Builder(const std::string& file_name);
    // The widgets stay alive and registered.
    ~UI_Builder() override;

    void element_start(const std::string& element, const Xml_Attributes& attributes) override;
    void element_end(const std::string& element) override;

    // "ES_IME_AVAILABLE|ES_MASK_CHARACTER|ES_SINGLELINE" to Edit format bits.
    static int parse_format(const std::string& flags);

    // What one file may build: past these the build fails by name.
    static constexpr std::size_t max_widgets = 4096;
    static constexpr std::size_t max_text_bytes = 4096;

private:
    void element_window_start(const Xml_Attributes& attributes);
    void element_button_start(const Xml_Attributes& attributes);
    void element_static_start(const Xml_Attributes& attributes);
    void element_progress_start(const Xml_Attributes& attributes);
    void element_slider_start(const Xml_Attributes& attributes);
    void element_edit_start(const Xml_Attributes& attributes);
    void element_checkbox_start(const Xml_Attributes& attributes);
    void element_window_end();
    void element_button_end();
    void element_static_end();
    void element_progress_end();
    void element_slider_end();
    void element_edit_end();
    void element_checkbox_end();

    void start_widget(const std::string& element, const Xml_Attributes& attributes);
    void pop();
    void attach(Widget* widget);

    std::vector<Widget*> stack_;
    std::size_t widgets_built_ = 0;
    // Named in every error of the build.
    std::string file_name_;
};

} // namespace kive
