#include "KiveUIBuilder.h"

#include "KiveError.h"
#include "KiveRoot.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetCheckbox.h"
#include "KiveWidgetEdit.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetSlider.h"
#include "KiveWidgetStatic.h"
#include "KiveWidgetWindow.h"

namespace kive {

const std::string UI_Builder::window_element_ = "Window";
const std::string UI_Builder::button_element_ = "Button";
const std::string UI_Builder::static_element_ = "Static";
const std::string UI_Builder::progress_element_ = "Progress";
const std::string UI_Builder::slider_element_ = "Slider";
const std::string UI_Builder::edit_element_ = "Edit";
const std::string UI_Builder::checkbox_element_ = "Checkbox";
const std::string UI_Builder::name_attribute_ = "Name";
const std::string UI_Builder::text_attribute_ = "Text";
const std::string UI_Builder::posx_attribute_ = "XPos";
const std::string UI_Builder::posy_attribute_ = "YPos";
const std::string UI_Builder::width_attribute_ = "Width";
const std::string UI_Builder::height_attribute_ = "Height";
const std::string UI_Builder::xhot_attribute_ = "XHot";
const std::string UI_Builder::yhot_attribute_ = "YHot";
const std::string UI_Builder::font_attribute_ = "Font";
const std::string UI_Builder::visible_attribute_ = "Visible";
const std::string UI_Builder::movable_attribute_ = "Movable";
const std::string UI_Builder::enabled_attribute_ = "Enabled";

namespace {

const std::string white_text = "#FFFFFFFF";

// The attributes every widget element has, read in their fixed order so a
// malformed value fails before anything is created.
struct Common_Attributes {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float xhot = 0.5f;
    float yhot = 0.5f;
    bool visible = true;
    bool movable = false;
    bool enabled = true;
    std::string name;
    std::string text;
    std::string font;
};

void read_position(const Xml_Attributes& a, Common_Attributes& c)
{
    c.x = a.get_value_as_integer(UI_Builder::posx_attribute_, 0);
    c.y = a.get_value_as_integer(UI_Builder::posy_attribute_, 0);
    c.width = a.get_value_as_integer(UI_Builder::width_attribute_, 0);
    c.height = a.get_value_as_integer(UI_Builder::height_attribute_, 0);
    c.xhot = a.get_value_as_float(UI_Builder::xhot_attribute_, 0.5f);
    c.yhot = a.get_value_as_float(UI_Builder::yhot_attribute_, 0.5f);
    c.visible = a.get_value_as_bool(UI_Builder::visible_attribute_, true);
    c.movable = a.get_value_as_bool(UI_Builder::movable_attribute_, false);
    c.enabled = a.get_value_as_bool(UI_Builder::enabled_attribute_, true);
}

void read_names(const Xml_Attributes& a, Common_Attributes& c)
{
    c.name = a.get_value_as_string(UI_Builder::name_attribute_);
    c.text = a.get_value_as_string(UI_Builder::text_attribute_);
    c.font = a.get_value_as_string(UI_Builder::font_attribute_);
}

Common_Attributes read_common(const Xml_Attributes& a)
{
    Common_Attributes c;
    read_position(a, c);
    read_names(a, c);
    return c;
}

void apply_common(Widget* w, const Common_Attributes& c)
{
    w->set_font(c.font);
    w->set_text(c.text);
    w->set_visible(c.visible);
    w->set_movable(c.movable);
    w->set_enabled(c.enabled);
    w->set_position(Point(static_cast<float>(c.x), static_cast<float>(c.y)));
    w->set_size(Size(static_cast<float>(c.width), static_cast<float>(c.height)));
    w->set_hot(Point(c.xhot, c.yhot));
}

std::string image(const Xml_Attributes& a, const char* name)
{
    return a.get_value_as_string(name);
}

} // namespace

UI_Builder::UI_Builder(const std::string& file_name)
{
    Root* root = Root::singleton();
    if (!root || !root->xml_parser())
        KIVE_THROW(ui_error, file_name + ": no XML parser to read the user interface with.");
    root->xml_parser()->parse_file(*this, file_name);
}

UI_Builder::~UI_Builder() = default;

void UI_Builder::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    if (element == window_element_)
        element_window_start(attributes);
    else if (element == button_element_)
        element_button_start(attributes);
    else if (element == static_element_)
        element_static_start(attributes);
    else if (element == progress_element_)
        element_progress_start(attributes);
    else if (element == slider_element_)
        element_slider_start(attributes);
    else if (element == edit_element_)
        element_edit_start(attributes);
    else if (element == checkbox_element_)
        element_checkbox_start(attributes);
}

void UI_Builder::element_end(const std::string& element)
{
    if (element == window_element_)
        element_window_end();
    else if (element == button_element_)
        element_button_end();
    else if (element == static_element_)
        element_static_end();
    else if (element == progress_element_)
        element_progress_end();
    else if (element == slider_element_)
        element_slider_end();
    else if (element == edit_element_)
        element_edit_end();
    else if (element == checkbox_element_)
        element_checkbox_end();
}

int UI_Builder::parse_format(const std::string& flags)
{
    const std::string text = flags.substr(0, 255);
    int format = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('|', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(start, end - start);
        if (word == "ES_IME_AVAILABLE")
            format |= Edit::ES_IME_AVAILABLE;
        else if (word == "ES_MASK_CHARACTER")
            format |= Edit::ES_MASK_CHARACTER;
        else if (word == "ES_SINGLELINE")
            format |= Edit::ES_SINGLELINE;
        start = end + 1;
    }
    return format;
}

void UI_Builder::attach(Widget* widget)
{
    if (!stack_.empty())
        stack_.back()->insert_child(widget, -1);
}

void UI_Builder::pop()
{
    if (!stack_.empty())
        stack_.pop_back();
}

void UI_Builder::element_window_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const std::string background = image(a, "BkImage");
    Window* w = new Window(c.name);
    apply_common(w, c);
    w->set_bk_image(background);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_button_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const std::string normal = image(a, "NormalImage");
    const std::string over = image(a, "OverImage");
    const std::string push = image(a, "PushImage");
    const std::string disabled = image(a, "DisabledImage");
    Button* w = new Button(c.name);
    apply_common(w, c);
    w->set_normal_image(normal);
    w->set_over_image(over);
    w->set_push_image(push);
    w->set_disabled_image(disabled);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_static_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const Color color = color_from_text(a.get_value_as_string("Color", white_text));
    Static* w = new Static(c.name);
    // A static joins its parent before its text gives it a size.
    attach(w);
    apply_common(w, c);
    w->set_text_color(color);
    stack_.push_back(w);
}

void UI_Builder::element_progress_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const float value = a.get_value_as_float("Value", 0.0f);
    const std::string track = image(a, "TrackImage");
    const std::string step = image(a, "StepImage");
    Progress* w = new Progress(c.name);
    apply_common(w, c);
    w->set_value(value);
    w->set_track_image(track);
    w->set_step_image(step);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_slider_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const float value = a.get_value_as_float("Value", 0.0f);
    const std::string track = image(a, "TrackImage");
    const std::string thumb = image(a, "ThumbImage");
    Slider* w = new Slider(c.name);
    apply_common(w, c);
    w->set_value(value);
    w->set_track_image(track);
    w->set_thumb_image(thumb);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_edit_start(const Xml_Attributes& a)
{
    const Common_Attributes c = read_common(a);
    const int limit = a.get_value_as_integer("LimitText", 0);
    const int format = parse_format(a.get_value_as_string("Format"));
    const Color color = color_from_text(a.get_value_as_string("Color", white_text));
    Edit* w = new Edit(c.name);
    apply_common(w, c);
    w->set_limit_text(limit);
    w->set_format(format);
    // Again, now that the limit and the mask apply.
    w->set_text(c.text);
    w->set_text_color(color);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_checkbox_start(const Xml_Attributes& a)
{
    Common_Attributes c;
    read_position(a, c);
    const bool checked = a.get_value_as_bool("Checked", false);
    read_names(a, c);
    const std::string checked_image = image(a, "CheckedImage");
    const std::string unchecked_image = image(a, "UncheckedImage");
    Checkbox* w = new Checkbox(c.name);
    apply_common(w, c);
    w->set_checked_image(checked_image);
    w->set_unchecked_image(unchecked_image);
    w->set_checked(checked);
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_window_end() { pop(); }
void UI_Builder::element_button_end() { pop(); }
void UI_Builder::element_static_end() { pop(); }
void UI_Builder::element_progress_end() { pop(); }
void UI_Builder::element_slider_end() { pop(); }
void UI_Builder::element_edit_end() { pop(); }
void UI_Builder::element_checkbox_end() { pop(); }

} // namespace kive
