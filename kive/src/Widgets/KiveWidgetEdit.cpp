// KiveWidgetEdit: a one-line text entry with a caret mark, an optional mask and
// a byte limit.
#include "KiveWidgetEdit.h"

#include <SDL.h>

#include "KiveFont.h"
#include "KiveLabel.h"
#include "KiveWidgetManager.h"
#include "KiveText.h"

namespace kive {

namespace {

// The desktop's clipboard while there is a display; without one (tests, a
// headless run) a clipboard of this process, so copy and paste still pair.
std::string& local_clipboard()
{
    static std::string text;
    return text;
}

std::string clipboard_text()
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        std::string text;
        if (char* raw = SDL_GetClipboardText()) {
            text = raw;
            SDL_free(raw);
        }
        return text;
    }
    return local_clipboard();
}

void set_clipboard_text(const std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_SetClipboardText(text.c_str());
    else
        local_clipboard() = text;
}

bool control_held()
{
    Widget_Manager* manager = Widget_Manager::singleton();
    return manager && manager->is_key_down(KEY_CONTROL);
}

} // namespace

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
    place_text_input();
}

void Edit::place_text_input()
{
    // An input method shows its composition at the box, not at a corner of
    // the screen.
    Widget_Manager* manager = Widget_Manager::singleton();
    if (!manager || !SDL_WasInit(SDL_INIT_VIDEO))
        return;
    Point at;
    get_absolute_position(at);
    const Point top_left = manager->pt_scene_to_screen(
        Point(at.x - hot_.x * size_.width, at.y + (1.0f - hot_.y) * size_.height));
    const Point bottom_right = manager->pt_scene_to_screen(
        Point(at.x + (1.0f - hot_.x) * size_.width, at.y - hot_.y * size_.height));
    SDL_Rect rect{static_cast<int>(top_left.x), static_cast<int>(top_left.y),
                  static_cast<int>(bottom_right.x - top_left.x),
                  static_cast<int>(bottom_right.y - top_left.y)};
    SDL_SetTextInputRect(&rect);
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
    if (control_held() && (key == KEY_A + ('V' - 'A') || key == KEY_A + ('C' - 'A'))) {
        if (key == KEY_A + ('C' - 'A')) {
            // A masked text (a password) is not handed out.
            if (!(format_ & ES_MASK_CHARACTER))
                set_clipboard_text(text_);
            return;
        }
        if ((format_ & ES_HAS_FOCUS) && is_enabled()) {
            paste(clipboard_text());
            refresh();
        }
        return;
    }
    if (key == KEY_HOME || key == KEY_END) {
        caret_byte_ = key == KEY_HOME ? 0 : static_cast<int>(text_.size());
        caret_char_ = 0;
        if (key == KEY_END)
            for (unsigned char c : text_)
                caret_char_ += utf8_is_continuation(c) ? 0 : 1;
        refresh();
    } else if (key == KEY_DELETE) {
        if (at < text_.size() && (format_ & ES_HAS_FOCUS) && is_enabled()) {
            text_.erase(at, utf8_next_length(text_, at));
            refresh();
        }
    } else if (key == KEY_LEFT) {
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

void Edit::paste(const std::string& text)
{
    // Character by character, as if typed: line ends, tabs and other control
    // characters are left out, multi-byte ones only when allowed, and the
    // limit applies.
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : utf8_sequence_length(c);
        if (n == 0 || i + n > text.size()) {
            ++i;
            continue;
        }
        const std::string character = text.substr(i, n);
        i += n;
        if (n == 1) {
            if (c >= 32 && c <= 126)
                insert_character(character);
        } else if ((format_ & ES_IME_AVAILABLE) && kive_utility::utf8_is_one_character(character)) {
            insert_character(character);
        }
    }
}

float Edit::shown_width(std::size_t bytes) const
{
    // The width the text label gives the first bytes of the shown text, by
    // the same rule (whole pixels at each letter).
    if (!font_)
        return 0.0f;
    const std::string shown = (format_ & ES_MASK_CHARACTER) ? std::string(bytes, '*')
                                                            : text_.substr(0, bytes);
    float width = 0.0f;
    for (char16_t code : utf8_to_utf16(shown))
        if (Font_Letter* letter = font_->get_letter(static_cast<unsigned short>(code)))
            width = static_cast<float>(static_cast<int>(width + letter->size.x));
    return width;
}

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
    // The caret mark stands where the caret is; a text wider than the box
    // scrolls so the caret stays inside, and what lies outside is not drawn.
    const float box = size_.width;
    const float caret = shown_width(static_cast<std::size_t>(caret_byte_));
    if (caret - scroll_ > box)
        scroll_ = caret - box;
    if (caret < scroll_)
        scroll_ = caret;
    const float text_width = text_label_->get_size().width;
    if (scroll_ > 0.0f && text_width - scroll_ < box)
        scroll_ = text_width > box ? text_width - box : 0.0f;
    if (scroll_ < 0.0f)
        scroll_ = 0.0f;
    text_label_->set_position(Point(-box / 2.0f - scroll_, 0.0f));
    for (int i = 0; i < text_label_->get_child_count(); ++i) {
        Node* glyph = text_label_->get_child(i);
        if (!glyph->is_visible())
            continue;
        const float left = glyph->get_position().x;
        const float right = left + glyph->get_size().width;
        if (left < scroll_ - 0.5f || right > scroll_ + box + 0.5f)
            glyph->set_visible(false);
    }
    caret_label_->set_position(Point(caret - scroll_ - box / 2.0f, 0.0f));
}

} // namespace kive
