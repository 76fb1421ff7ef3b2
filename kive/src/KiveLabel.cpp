// KiveLabel: the node that shows text.
#include "KiveLabel.h"

#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveSprite.h"

namespace kive {

namespace {

// Text is split into lines by analyze, and layout then places one Sprite per letter as a child of
// the label. Setters that affect the look store their value through Node and run layout again, and
// draw does so when the font's generation has changed. Glyph sprites are kept and reused between
// layouts; spare ones are hidden. Without a font neither step does anything, so the text waits
// until set_font supplies one.
Font* find_font(const std::string& name)
{
    Font_Manager* manager = Font_Manager::singleton();
    if (!manager || name.empty())
        return nullptr;
    return dynamic_cast<Font*>(manager->get_resource(name));
}

} // namespace

Label::Label() { Node::set_hot(Point(0.5f, 0.5f)); }

Label::Label(const std::string& text, const std::string& font_name)
    : Label(text, font_name, Point(0.5f, 0.5f))
{
}

Label::Label(const std::string& text, const std::string& font_name, const Point& hot)
    : text_(text), font_(find_font(font_name))
{
    // The Node version only stores the value; Label::set_hot would also run a layout before the
    // lines exist.
    Node::set_hot(hot);
    analyze();
    layout();
}

Label::~Label()
{
    remove_all_action();
    // Detaches the glyphs before they are deleted, so no glyph's destructor has to search this
    // child list.
    Node::remove_all_children();
    for (Sprite* glyph : glyphs_)
        delete glyph;
}

void Label::draw()
{
    if (!visible_)
        return;
    if (font_ && font_->get_generation() != font_generation_)
        layout();
    Node::draw();
}

void Label::set_position(const Point& position)
{
    Node::set_position(position);
    layout();
}

void Label::set_color(const Color& color)
{
    Node::set_color(color);
    layout();
}

void Label::set_color_rect(const Color_Rect& color_rect)
{
    Node::set_color_rect(color_rect);
    layout();
}

void Label::set_hot(const Point& hot)
{
    Node::set_hot(hot);
    layout();
}

Font* Label::get_font() { return font_; }

void Label::set_font(Font* font)
{
    font_ = font;
    // A text set while there was no font was never split.
    if (lines_.empty())
        analyze();
    layout();
}

void Label::set_font(const std::string& font_name)
{
    if (font_name.empty())
        return;
    // An empty name keeps the current font, but a name that is not found sets a null one.
    set_font(find_font(font_name));
}

const std::string& Label::get_text() { return text_; }

void Label::set_text(const std::string& text)
{
    if (text == text_)
        return;
    text_ = text;
    // analyze appends, so the old lines must go first.
    lines_.clear();
    analyze();
    layout();
}

// Splits at each '\n'. "a\nb" gives "a" and "b"; "a\n" gives "a" and an empty line, which still
// counts towards the height.
void Label::analyze()
{
    if (!font_ || text_.empty())
        return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text_.find('\n', start);
        if (end == std::string::npos) {
            lines_.push_back(text_.substr(start));
            break;
        }
        lines_.push_back(text_.substr(start, end - start));
        start = end + 1;
    }
}

void Label::layout()
{
    if (!font_)
        return;
    ++layout_count_;
    // Recorded before any letter is fetched: should fetching one change the generation, the next
    // draw lays out again.
    font_generation_ = font_->get_generation();
    if (text_.empty() || lines_.empty()) {
        Node::set_size(Size(0, 0));
        for (Sprite* glyph : glyphs_)
            glyph->set_visible(false);
        return;
    }

    line_buffer_ = utf8_to_utf16(lines_.front());
    float width = 0.0f;
    for (char16_t code : line_buffer_) {
        if (Font_Letter* letter = font_->get_letter(static_cast<unsigned short>(code)))
            width = static_cast<float>(static_cast<int>(width + letter->size.x));
    }
    const float line_height = static_cast<float>(font_->get_height());
    const float height = line_height * static_cast<float>(lines_.size());
    Node::set_size(Size(width, height));

    // The byte count is a sufficient upper bound, since UTF-8 never takes fewer bytes than UTF-16
    // takes units.
    while (glyphs_.size() < text_.size()) {
        glyphs_.push_back(new Sprite());
        insert_child(glyphs_.back(), -1);
    }
    for (Sprite* glyph : glyphs_)
        glyph->set_visible(false);

    const Point& hot = get_hot();
    // Top left corner of the text relative to the label. A 100 by 40 text with hot (0.5, 0.5)
    // starts at (-50, 20); with a line height of 20 the second line starts at y = 0.
    const Point origin(-width * hot.x, (1.0f - hot.y) * height);
    Render_Texture* texture = font_->get_texture();
    const Color_Rect& colors = get_color_rect();
    std::size_t next = 0;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
        // The buffer still holds the first line from the width measurement.
        if (n > 0)
            line_buffer_ = utf8_to_utf16(lines_[n]);
        Point pen(origin.x, origin.y - line_height * static_cast<float>(n));
        for (char16_t code : line_buffer_) {
            Font_Letter* letter = font_->get_letter(static_cast<unsigned short>(code));
            if (!letter || next >= glyphs_.size())
                continue;
            Sprite* glyph = glyphs_[next++];
            glyph->set_texture(texture, letter->pos, Size(letter->size.x, letter->size.y));
            glyph->set_visible(true);
            // Makes the pen position the glyph's top left corner.
            glyph->set_hot(Point(0.0f, 1.0f));
            glyph->set_position(pen);
            glyph->set_color_rect(colors);
            pen.x += glyph->get_size().width;
        }
    }
}

} // namespace kive
