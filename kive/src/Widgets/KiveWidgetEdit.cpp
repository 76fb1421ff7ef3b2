#include "KiveWidgetEdit.h"

#include "KiveLabel.h"
#include "Widgets/KiveUtf8.h"

namespace kive {

using kive_utility::utf8_cut;
using kive_utility::utf8_is_continuation;
using kive_utility::utf8_next_length;
using kive_utility::utf8_previous_length;
using kive_utility::utf8_sequence_length;

Edit::Edit(const std::string& name)
    : Widget(name), text_label_(new Label), caret_label_(new Label)
{
    text_label_->set_hot(Point(0.0f, 0.5f));
    text_label_->set_size(Size(0.0f, 0.0f));
    text_label_->set_position(Point(0.0f, 0.0f));
    caret_label_->set_visible(false);
    Node::insert_child(text_label_, -1);
    Node::insert_child(caret_label_, -1);
}

Edit::~Edit()
{
    delete text_label_;
    delete caret_label_;
}

void Edit::update(float time, float delta) { Node::update(time, delta); }

void Edit::draw()
{
    if (!is_visible())
        return;
    Node::draw();
}

void Edit::set_size(const Size& size)
{
    Node::set_size(size);
    text_label_->set_position(Point(-size.width / 2.0f, 0.0f));
    place_caret();
}

void Edit::set_font(const std::string& name)
{
    Widget::set_font(name);
    text_label_->set_font(font_);
    caret_label_->set_font(font_);
}

void Edit::set_text(const std::string& text)
{
    text_label_->set_font(font_);
    const std::size_t limit = limit_ > 0 ? static_cast<std::size_t>(limit_) : 0;
    // Cut at the limit without splitting a character.
    Widget::set_text(text.size() > limit ? text.substr(0, utf8_cut(text, limit)) : text);
    caret_char_ = 0;
    caret_byte_ = 0;
    pending_.clear();
    refresh();
}

void Edit::set_text_color(const Color& color)
{
    Widget::set_text_color(color);
    text_label_->set_color(color);
    caret_label_->set_color(color);
}

void Edit::on_got_focus()
{
    format_ |= ES_HAS_FOCUS;
    caret_label_->set_visible(true);
}

void Edit::on_lost_focus()
{
    format_ &= ~ES_HAS_FOCUS;
    caret_label_->set_visible(false);
    pending_.clear();
}

void Edit::on_key_char(int ch)
{
    if (!(format_ & ES_HAS_FOCUS) || !is_enabled())
        return;
    insert_char(ch);
    refresh();
}

int Edit::insert_char(int ch)
{
    if (ch > 128 && (format_ & ES_IME_AVAILABLE)) {
        // A whole character code from a caller, not a byte of the input.
        const std::string bytes = kive_utility::utf8_encode(static_cast<unsigned>(ch));
        if (bytes.empty())
            return 0;
        pending_.clear();
        insert_character(bytes);
        return 1;
    }
    if (ch < 0 || (ch >= 128 && ch <= 255)) {
        // The bytes of a multi-byte character arrive one at a time.
        if (!(format_ & ES_IME_AVAILABLE))
            return 0;
        collect_byte(static_cast<unsigned char>(ch & 0xFF));
        return 1;
    }
    // Any other value ends a half-typed character.
    pending_.clear();
    if (ch == 8) {
        if (caret_byte_ > 0)
            erase_before_caret();
        return 1;
    }
    if (ch >= 32 && ch <= 126)
        return insert_char(static_cast<char>(ch), 0);
    return 0;
}

int Edit::insert_char(char first, char second)
{
    std::string bytes(1, first);
    if (second != 0)
        bytes.push_back(second);
    insert_character(bytes);
    return 1;
}

void Edit::insert_character(const std::string& bytes)
{
    const long long limit = limit_;
    if (static_cast<long long>(text_.size() + bytes.size()) > limit)
        return;
    text_.insert(static_cast<std::size_t>(caret_byte_), bytes);
    caret_byte_ += static_cast<int>(bytes.size());
    caret_char_ += 1;
}

void Edit::collect_byte(unsigned char byte)
{
    if (utf8_is_continuation(byte)) {
        if (pending_.empty())
            return; // a stray continuation byte
        pending_.push_back(static_cast<char>(byte));
    } else {
        // A new lead byte abandons an unfinished character.
        pending_.clear();
        pending_length_ = utf8_sequence_length(byte);
        if (pending_length_ < 2)
            return;
        pending_.push_back(static_cast<char>(byte));
        return;
    }
    if (pending_.size() < pending_length_)
        return;
    const std::string character = pending_;
    pending_.clear();
    if (kive_utility::utf8_is_one_character(character))
        insert_character(character);
}

void Edit::erase_before_caret()
{
    const std::size_t at = static_cast<std::size_t>(caret_byte_);
    const std::size_t n = utf8_previous_length(text_, at);
    text_.erase(at - n, n);
    caret_byte_ -= static_cast<int>(n);
    caret_char_ -= 1;
}

void Edit::on_key_down(Key_Code key)
{
    const std::size_t at = static_cast<std::size_t>(caret_byte_);
    if (key == KEY_LEFT) {
        if (caret_byte_ > 0) {
            caret_byte_ -= static_cast<int>(utf8_previous_length(text_, at));
            caret_char_ -= 1;
            refresh();
        }
    } else if (key == KEY_RIGHT) {
        if (at < text_.size()) {
            caret_byte_ += static_cast<int>(utf8_next_length(text_, at));
            caret_char_ += 1;
            refresh();
        }
    }
}

void Edit::on_mouse_down(const Point&, Mouse_ButtonID, int) {}

void Edit::refresh()
{
    if (format_ & ES_MASK_CHARACTER) {
        mask_text_.assign(text_.size(), '*');
        text_label_->set_text(mask_text_);
    } else {
        text_label_->set_text(text_);
    }
    caret_label_->set_text("|");
    place_caret();
}

void Edit::place_caret()
{
    caret_label_->set_position(
        Point(text_label_->get_size().width - size_.width / 2.0f, 0.0f));
}

} // namespace kive
