// KiveUIBuilder: builds widget trees from ".ui" files.
#include "KiveUIBuilder.h"

#include "KiveError.h"
#include "KiveFontManager.h"
#include "KiveWidgetManager.h"
#include "KiveRoot.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetCheckbox.h"
#include "KiveWidgetEdit.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetSlider.h"
#include "KiveWidgetStatic.h"
#include "KiveWidgetWindow.h"

namespace kive {

// Element names are compared exactly, including case: "button" matches none of these and is
// skipped without an error.
const std::string UI_Builder::window_element_ = "Window";
const std::string UI_Builder::button_element_ = "Button";
const std::string UI_Builder::static_element_ = "Static";
const std::string UI_Builder::progress_element_ = "Progress";
const std::string UI_Builder::slider_element_ = "Slider";
const std::string UI_Builder::edit_element_ = "Edit";
const std::string UI_Builder::checkbox_element_ = "Checkbox";
// These attributes are shared by all the widget elements. Those of a single kind, such as
// "BkImage" or "LimitText", are spelled out in that kind's start method instead.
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

// The default handed to the attribute lookup in Reader::color().
const std::string white_text = "#FFFFFFFF";

// The attributes every widget element has, read in their fixed order so a
// malformed value fails before anything is created.
struct Common_Attributes {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The hot spot is a fraction of the size, not a distance. With 0.5 and 0.5 the position names
    // the widget's centre, the same default the Widget constructor sets.
    float xhot = 0.5f;
    float yhot = 0.5f;
    bool visible = true;
    bool movable = false;
    bool enabled = true;
    std::string name;
    std::string text;
    std::string font;
};

// Rethrows an engine error with the place it came from in front of its
// message, keeping its kind, line and source file.
[[noreturn]] void rethrow_with(const std::string& where)
{
    // The bare throw needs an exception in flight, so this may be called only from inside a catch
    // block. Each kind has its own handler so that the new exception keeps the type callers catch;
    // a kind not listed here passes through with its message unchanged. A new error kind needs a
    // handler of its own to get the prefix.
    try {
        throw;
    } catch (const xml_error& e) {
        throw xml_error(where + e.what(), e.line(), e.file());
    } catch (const scene_error& e) {
        throw scene_error(where + e.what(), e.line(), e.file());
    } catch (const resource_error& e) {
        throw resource_error(where + e.what(), e.line(), e.file());
    } catch (const font_error& e) {
        throw font_error(where + e.what(), e.line(), e.file());
    } catch (const render_error& e) {
        throw render_error(where + e.what(), e.line(), e.file());
    } catch (const ui_error& e) {
        throw ui_error(where + e.what(), e.line(), e.file());
    }
}

// Typed attribute reads that name the attribute when its value is refused.
class Reader {
public:
    // Only a reference is kept, so the attributes must outlive the reader. Each start method makes
    // one on its stack for a single element.
    explicit Reader(const Xml_Attributes& a) : a_(a) {}

    // Runs the callable and hands on its result, which may be void. The start methods also wrap
    // widget creation and the image setters in it, so an engine error raised there names the
    // attribute that supplied the value.
    template <typename Read>
    auto read(const std::string& attribute, Read read) const -> decltype(read())
    {
        try {
            // Here read is the parameter, which hides the method of the same name, so this is not
            // a recursion.
            return read();
        } catch (const base_error&) {
            rethrow_with("attribute " + attribute + ": ");
        }
    }
    int integer(const std::string& n, int def) const
    {
        return read(n, [&] { return a_.get_value_as_integer(n, def); });
    }
    float real(const std::string& n, float def) const
    {
        return read(n, [&] { return a_.get_value_as_float(n, def); });
    }
    bool boolean(const std::string& n, bool def) const
    {
        return read(n, [&] { return a_.get_value_as_bool(n, def); });
    }
    std::string string(const std::string& n) const { return a_.get_value_as_string(n); }
    Color color(const std::string& n) const
    {
        // read_color_text() reports a refusal through its result rather than by throwing, so the
        // error is raised here instead of through read().
        const std::string& text = a_.get_value_as_string(n, white_text);
        Color color;
        if (!read_color_text(text, color))
            KIVE_THROW(xml_error, "attribute " + n + ": colour " + text +
                                      " has more than 8 hexadecimal digits.");
        return color;
    }
    // A font the manager does not know would make the text invisible.
    std::string font(const std::string& n) const
    {
        // An empty name passes, because Widget::set_font() ignores it and the widget keeps the
        // font it has. Without a font manager every other name is refused.
        std::string name = a_.get_value_as_string(n);
        Font_Manager* fonts = Font_Manager::singleton();
        if (!name.empty() && (!fonts || !fonts->get_resource(name)))
            KIVE_THROW(ui_error, "attribute " + n + ": no font named " + name + ".");
        return name;
    }

private:
    const Xml_Attributes& a_;
};

// Kept apart from read_names() so that the checkbox can read its own "Checked" between the two
// halves.
void read_position(const Reader& r, Common_Attributes& c)
{
    c.x = r.integer(UI_Builder::posx_attribute_, 0);
    c.y = r.integer(UI_Builder::posy_attribute_, 0);
    c.width = r.integer(UI_Builder::width_attribute_, 0);
    c.height = r.integer(UI_Builder::height_attribute_, 0);
    c.xhot = r.real(UI_Builder::xhot_attribute_, 0.5f);
    c.yhot = r.real(UI_Builder::yhot_attribute_, 0.5f);
    c.visible = r.boolean(UI_Builder::visible_attribute_, true);
    c.movable = r.boolean(UI_Builder::movable_attribute_, false);
    c.enabled = r.boolean(UI_Builder::enabled_attribute_, true);
}

void read_names(const Reader& r, Common_Attributes& c)
{
    c.name = r.string(UI_Builder::name_attribute_);
    c.text = r.string(UI_Builder::text_attribute_);
    // A label lays out and keeps every glyph of its text: one of a few
    // hundred thousand characters would cost gigabytes.
    if (c.text.size() > UI_Builder::max_text_bytes)
        KIVE_THROW(ui_error, "attribute " + UI_Builder::text_attribute_ + ": " + std::to_string(c.text.size()) +
                                 " bytes of text, more than the " + std::to_string(UI_Builder::max_text_bytes) +
                                 " a widget may show.");
    c.font = r.font(UI_Builder::font_attribute_);
}

Common_Attributes read_common(const Reader& r)
{
    Common_Attributes c;
    read_position(r, c);
    read_names(r, c);
    return c;
}

// Runs on a finished widget, after all attributes were read. The font goes in before the text, so
// a widget that lays out its text as soon as it is set already has the font to do it with.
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

// A new widget of the kind, owned by the widget manager from the start (the
// builder keeps nothing, and a build that fails half way leaks nothing).
template <typename Kind>
Kind* make(const std::string& name)
{
    // The Widget constructor already registers the widget with the manager; adopting it is the
    // separate step that hands over ownership. An error thrown during construction is reported
    // against the name attribute, since callers wrap this call in Reader::read().
    Kind* widget = new Kind(name);
    if (Widget_Manager* manager = Widget_Manager::singleton())
        manager->adopt_widget(widget);
    return widget;
}

} // namespace

// The whole build happens inside this constructor: the parser gets this object as its handler and
// drives element_start() and element_end(). file_name_ is initialised first because
// element_start() puts it in front of its errors. When an error leaves the constructor there is no
// builder object, but the widgets made so far stay with their manager.
UI_Builder::UI_Builder(const std::string& file_name) : file_name_(file_name)
{
    Root* root = Root::singleton();
    if (!root || !root->xml_parser())
        KIVE_THROW(ui_error, file_name + ": no XML parser to read the user interface with.");
    root->xml_parser()->parse_file(*this, file_name);
}

UI_Builder::~UI_Builder() = default;

void UI_Builder::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    // Prefixes add up from the inside out. A bad width on a button "ok" inside a window "panel" of
    // menu.ui reads: menu.ui: Button "ok" in "panel": attribute Width: and then the original
    // message.
    try {
        start_widget(element, attributes);
    } catch (const base_error&) {
        // Which file, which element and which widget: an unnamed widget is
        // still found by its element and the widget it sits in.
        std::string where = file_name_ + ": " + element + " \"" +
                            attributes.get_value_as_string(name_attribute_) + "\"";
        // Each start method pushes its widget as its last step, so after a failure the back of the
        // stack is still the parent and not the widget that failed.
        if (!stack_.empty())
            where += " in \"" + stack_.back()->get_name() + "\"";
        rethrow_with(where + ": ");
    }
}

void UI_Builder::start_widget(const std::string& element, const Xml_Attributes& attributes)
{
    // User interfaces have dozens of widgets; a file of a hundred thousand
    // would take the build (and every frame after it) far too long.
    const std::string* const kinds[] = {&window_element_,   &button_element_, &static_element_,  &progress_element_,
                                        &slider_element_,   &edit_element_,   &checkbox_element_};
    // Only known widget elements count towards the limit. Other elements, such as a root element
    // that merely wraps the rest, are passed over here and in element_end(), so their children
    // attach to the nearest enclosing widget.
    for (const std::string* kind : kinds) {
        if (element != *kind)
            continue;
        // Counted before the widget is made: the first one over the limit throws without being
        // created, while exactly max_widgets still pass.
        if (++widgets_built_ > max_widgets)
            KIVE_THROW(ui_error, "more than " + std::to_string(max_widgets) + " widgets in one file.");
        break;
    }
    // A new widget kind needs an entry in kinds above, a branch here and the matching branch in
    // element_end().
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

// Mirrors start_widget(). A kind that is pushed at its start but has no branch here would stay on
// the stack and become the parent of all that follows it.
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

// Splits the text at each bar and combines the flags of the words it knows.
// "ES_SINGLELINE|ES_MASK_CHARACTER" sets both bits, and empty text gives 0. Words must match
// exactly, so a space beside a bar makes a word unknown, and unknown words are ignored.
int UI_Builder::parse_format(const std::string& flags)
{
    // Only the first 255 bytes are looked at; a flag cut in two by that limit no longer matches
    // and is dropped.
    const std::string text = flags.substr(0, 255);
    int format = 0;
    std::size_t start = 0;
    // The comparison includes the end because start may equal the size, for empty text or after a
    // trailing bar. substr() then yields an empty word, which sets nothing, and the next start
    // lies past the end and stops the loop.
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

// With an empty stack the widget is a top-level one and gets no parent. Otherwise index -1, the
// one Widget::move_to_top() uses too, puts it above the siblings that came earlier in the file.
void UI_Builder::attach(Widget* widget)
{
    if (!stack_.empty())
        stack_.back()->insert_child(widget, -1);
}

void UI_Builder::pop()
{
    // The check keeps an end without a matching start from popping an empty stack, which would be
    // undefined behaviour.
    if (!stack_.empty())
        stack_.pop_back();
}

// The start methods share one order: read all attributes, make the widget, apply the values,
// attach it and push it. A malformed attribute thus throws while there is no widget yet. An image
// setter that fails does so after creation, when the widget already belongs to the manager.
void UI_Builder::element_window_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    const std::string background = r.string("BkImage");
    Window* w = r.read(name_attribute_, [&] { return make<Window>(c.name); });
    apply_common(w, c);
    r.read("BkImage", [&] { w->set_bk_image(background); });
    attach(w);
    // From here until its end element this widget is the parent of the elements nested in it.
    stack_.push_back(w);
}

void UI_Builder::element_button_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    const std::string normal = r.string("NormalImage");
    const std::string over = r.string("OverImage");
    const std::string push = r.string("PushImage");
    // Button::draw() falls back to the usual images when the disabled one has no texture, so a
    // file can do without this attribute.
    const std::string disabled = r.string("DisabledImage");
    Button* w = r.read(name_attribute_, [&] { return make<Button>(c.name); });
    apply_common(w, c);
    r.read("NormalImage", [&] { w->set_normal_image(normal); });
    r.read("OverImage", [&] { w->set_over_image(over); });
    r.read("PushImage", [&] { w->set_push_image(push); });
    r.read("DisabledImage", [&] { w->set_disabled_image(disabled); });
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_static_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    // Read before the widget is made, so a refused colour leaves nothing behind.
    const Color color = r.color("Color");
    Static* w = r.read(name_attribute_, [&] { return make<Static>(c.name); });
    // A static joins its parent before its text gives it a size.
    attach(w);
    apply_common(w, c);
    w->set_text_color(color);
    stack_.push_back(w);
}

void UI_Builder::element_progress_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    // Handed to set_value() as read; the builder applies no range of its own. Without the
    // attribute the value is 0.
    const float value = r.real("Value", 0.0f);
    const std::string track = r.string("TrackImage");
    const std::string step = r.string("StepImage");
    Progress* w = r.read(name_attribute_, [&] { return make<Progress>(c.name); });
    apply_common(w, c);
    w->set_value(value);
    r.read("TrackImage", [&] { w->set_track_image(track); });
    r.read("StepImage", [&] { w->set_step_image(step); });
    attach(w);
    stack_.push_back(w);
}

// Follows the progress bar's steps, with a thumb image in place of the step image.
void UI_Builder::element_slider_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    const float value = r.real("Value", 0.0f);
    const std::string track = r.string("TrackImage");
    const std::string thumb = r.string("ThumbImage");
    Slider* w = r.read(name_attribute_, [&] { return make<Slider>(c.name); });
    apply_common(w, c);
    w->set_value(value);
    r.read("TrackImage", [&] { w->set_track_image(track); });
    r.read("ThumbImage", [&] { w->set_thumb_image(thumb); });
    attach(w);
    stack_.push_back(w);
}

void UI_Builder::element_edit_start(const Xml_Attributes& a)
{
    const Reader r(a);
    const Common_Attributes c = read_common(r);
    // Without the attribute, a limit of 0 is passed on to the widget.
    const int limit = r.integer("LimitText", 0);
    const int format = parse_format(r.string("Format"));
    const Color color = r.color("Color");
    Edit* w = r.read(name_attribute_, [&] { return make<Edit>(c.name); });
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
    const Reader r(a);
    Common_Attributes c;
    read_position(r, c);
    // Read between the two halves of the common attributes, which decides the error reported: if
    // both this value and the font are bad, the message names "Checked".
    const bool checked = r.boolean("Checked", false);
    read_names(r, c);
    const std::string checked_image = r.string("CheckedImage");
    const std::string unchecked_image = r.string("UncheckedImage");
    Checkbox* w = r.read(name_attribute_, [&] { return make<Checkbox>(c.name); });
    apply_common(w, c);
    r.read("CheckedImage", [&] { w->set_checked_image(checked_image); });
    r.read("UncheckedImage", [&] { w->set_unchecked_image(unchecked_image); });
    w->set_checked(checked);
    attach(w);
    stack_.push_back(w);
}

// One pop serves all the kinds. XML elements nest properly, so the widget on top of the stack is
// the one whose element is closing.
void UI_Builder::element_window_end() { pop(); }
void UI_Builder::element_button_end() { pop(); }
void UI_Builder::element_static_end() { pop(); }
void UI_Builder::element_progress_end() { pop(); }
void UI_Builder::element_slider_end() { pop(); }
void UI_Builder::element_edit_end() { pop(); }
void UI_Builder::element_checkbox_end() { pop(); }

} // namespace kive
