// KiveLabel: the node that shows text. The text (UTF-8) is split into lines
// at line feeds and every character becomes one child sprite cut from the
// font's texture. Glyph sprites are kept between layouts and only grow in
// number; there is no word wrapping.
#pragma once

#include <string>
#include <vector>

#include "KiveNode.h"
#include "KiveText.h"

namespace kive {

class Font;
class Sprite;

/// The node that shows a text in a font: UTF-8 text, split into lines at line feeds, one glyph
/// sprite per character, with colour and alignment by its hot spot.
class Label : public Node {
public:
    Label();
    Label(const std::string& text, const std::string& font_name);
    Label(const std::string& text, const std::string& font_name, const Point& hot);
    ~Label() override;

    // Lays out again first when the font's letters or texture changed
    // since (a font loaded or unloaded after the text was set).
    void draw() override;
    void set_position(const Point& position) override;
    void set_color(const Color& color) override;
    void set_color_rect(const Color_Rect& color_rect) override;
    void set_hot(const Point& hot) override;

    virtual Font* get_font();
    virtual void set_font(Font* font);
    virtual void set_font(const std::string& font_name);
    virtual const std::string& get_text();
    virtual void set_text(const std::string& text);

    // Splits the text into lines (nothing without a font or text).
    void analyze();
    void layout();

    const std::vector<std::string>& get_lines() const { return lines_; }
    // How many times layout() did its work (for tests and benchmarks).
    unsigned get_layout_count() const { return layout_count_; }

private:
    std::string text_;
    std::u16string line_buffer_;
    std::vector<std::string> lines_;
    Font* font_ = nullptr;
    unsigned layout_count_ = 0;
    // The glyph sprites this label made (children others add are theirs).
    std::vector<Sprite*> glyphs_;
    // The font's generation the glyphs were cut with.
    unsigned font_generation_ = 0;
};

// Labels draw 16-bit code units (KiveText.h's rules).
using kive_utility::utf8_to_utf16;

} // namespace kive
