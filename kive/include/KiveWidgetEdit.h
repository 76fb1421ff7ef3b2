// KiveWidgetEdit: a one-line text entry with a caret mark, an optional mask
// and a byte limit. Text is UTF-8: characters arrive one byte at a time and
// a multi-byte character is only ever inserted, erased or stepped over
// whole. Home, End, Delete and the arrows move and edit at the caret, the
// mark is drawn where the caret is, a text wider than the box scrolls with
// the caret and is cut to the box, Ctrl+V pastes and Ctrl+C copies (never a
// masked text), and an input method composes at the box.
#pragma once

#include <cstdint>
#include <string>

#include "KiveWidget.h"

namespace kive {

class Label;

/// A one-line text entry with a caret, an optional mask character and a byte limit; multi-byte
/// characters stay whole.
class Edit : public Widget {
public:
    // Format flags.
    static constexpr int ES_IME_AVAILABLE = 1;  // multi-byte characters accepted
    static constexpr int ES_MASK_CHARACTER = 2; // shown as one '*' per byte
    static constexpr int ES_SINGLELINE = 4;     // stored only
    static constexpr int ES_HAS_FOCUS = 8;      // kept by the edit itself

    explicit Edit(const std::string& name);
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;
    ~Edit() override;

    void update(float time, float delta) override;
    void draw() override;
    void set_size(const Size& size) override;
    void set_font(const std::string& name) override;
    // Cut to the limit at a character boundary; the caret goes to the start.
    void set_text(const std::string& text) override;
    void set_text_color(const Color& color) override;
    void on_got_focus() override;
    void on_lost_focus() override;
    // Typing counts only while focused and enabled.
    void on_key_char(int ch) override;
    // Left and right arrows move the caret by one character, Home and End
    // to the ends, Delete removes the character after it; Ctrl+V and Ctrl+C.
    void on_key_down(Key_Code key) override;
    void on_mouse_down(const Point& pt, Mouse_ButtonID button, int count) override;

    int get_format() const { return format_; }
    // Replaces every flag, the focus flag included.
    void set_format(int format) { format_ = format; }
    int get_limit_text() const { return limit_; }
    void set_limit_text(int limit) { limit_ = limit; }

    int get_caret_char_index() const { return caret_char_; }
    int get_caret_byte_index() const { return caret_byte_; }
    Label* get_text_label() const { return text_label_; }
    Label* get_caret_label() const { return caret_label_; }

protected:
    // One typed value: a byte (negative for 128..255, collected into a
    // UTF-8 character when multi-byte input is allowed), Backspace (8), or a
    // whole code point above 128. 1 when it was taken, 0 when ignored.
    int insert_char(int ch);
    // One byte, or two when second is not 0; refused as a whole when the
    // limit would be passed.
    int insert_char(char first, char second);

private:
    // Inserts the bytes at the caret as one character unless the limit would
    // be passed.
    void insert_character(const std::string& bytes);
    void collect_byte(unsigned char byte);
    void erase_before_caret();
    void refresh();
    void place_caret();
    void place_text_input();
    void paste(const std::string& text);
    float shown_width(std::size_t bytes) const;

    int caret_char_ = 0;
    int caret_byte_ = 0;
    int limit_ = 1024;
    int format_ = 0;
    Label* text_label_;
    Label* caret_label_;
    std::string mask_text_;
    // How far the text is scrolled left to keep the caret in the box.
    float scroll_ = 0.0f;
    // The first bytes of a multi-byte character still being typed.
    std::string pending_;
    unsigned pending_length_ = 0;
};

} // namespace kive
