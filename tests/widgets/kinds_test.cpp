// The widget kinds: button click sequences, checkbox toggling, progress
// clamping and step sprite, slider grab and drag, the text entry's limits,
// mask and UTF-8 editing, and a static's size following its text.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveFocusHandler.h"
#include "KiveLabel.h"
#include "KiveSprite.h"
#include "KiveWidgetButton.h"
#include "KiveWidgetCheckbox.h"
#include "KiveWidgetEdit.h"
#include "KiveWidgetProgress.h"
#include "KiveWidgetSlider.h"
#include "KiveWidgetStatic.h"
#include "KiveWidgetWindow.h"
#include "widget_support.h"

using namespace kive;

namespace {

// Puts a 1024 x 768 root frame under the shared fixture, with its hot point in the corner, so that
// positions given to add() are scene coordinates. Messages from widgets are held back until draw()
// and only then reach recorder_.
class Kinds_Test : public widget_test::Widget_Fixture {
protected:
    Kinds_Test()
    {
        frame_ = new Widget("Frame");
        frame_->set_hot(Point(0, 0));
        frame_->set_size(Size(1024, 768));
        manager_->set_root_widget(frame_);
    }

    template <typename W>
    W* add(const std::string& name, float x, float y, float w, float h)
    {
        // A widget registers itself under its name when it is made, and a second one of the same
        // name is refused, so each add() in a test needs its own name. The manager frees the
        // widgets, not the test.
        W* widget = new W(name);
        widget->set_position(Point(x, y));
        widget->set_size(Size(w, h));
        frame_->insert_child(widget);
        return widget;
    }

    // Types the bytes of a UTF-8 string one at a time, as the window does.
    void type(const std::string& bytes)
    {
        // Where char is signed, a byte such as 0xE4 is negative. The cast keeps it in 0 to 255, so
        // it arrives as a byte and not as a huge or negative code.
        for (char c : bytes)
            manager_->handle_key_char(static_cast<unsigned char>(c));
    }

    Widget* frame_ = nullptr;
};

// --- Button ------------------------------------------------------------------

TEST_F(Kinds_Test, ButtonClicksOnlyOnAReleaseOverItAfterAPressOverIt)
{
    // Each row is a sequence of handler calls, the button's state and the clicks it must give. A
    // click needs hover, then press, then release with nothing in between that clears the press:
    // leaving and losing the focus both do.
    const struct {
        const char* steps;
        bool enabled;
        bool visible;
        int clicks;
    } cases[] = {
        {"enter down up", true, true, 1},
        {"enter down exit enter up", true, true, 0}, // leaving cleared the press
        {"down up", true, true, 0},                  // never hovered
        {"enter up", true, true, 0},
        {"enter down lost up", true, true, 0},
        {"enter down up down up", true, true, 2},
        {"enter down up", false, true, 0},
        {"enter down up", true, false, 0},
    };
    // Buttons of earlier rows stay registered, so every row makes one with a new name. They all
    // lie on the same spot, which does no harm because the handlers are called directly.
    int n = 0;
    for (const auto& c : cases) {
        Button* b = add<Button>("Button" + std::to_string(n++), 100, 100, 50, 50);
        b->set_enabled(c.enabled);
        b->set_visible(c.visible);
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            // The fractions and the sign are chosen to show the rounding: -7.5 must give -7, where
            // rounding down would give -8.
            const Point p(101.9f, -7.5f);
            if (step == "enter")
                b->on_mouse_enter(p);
            else if (step == "exit")
                b->on_mouse_exit(p);
            else if (step == "down")
                b->on_mouse_down(p, MOUSE_LEFT, 1);
            else if (step == "up")
                b->on_mouse_up(p, MOUSE_LEFT, 1);
            else if (step == "lost")
                b->on_lost_focus();
        }
        // Clearing here loses no click of this row, since its messages are still waiting and
        // arrive with the draw() below.
        recorder_.log.clear();
        draw();
        EXPECT_EQ(static_cast<int>(recorder_.log.size()), c.clicks) << c.steps;
        for (const auto& e : recorder_.log) {
            EXPECT_EQ(e.event, "click");
            EXPECT_EQ(e.wparam, 101u); // truncated toward zero
            EXPECT_EQ(e.lparam, -7);
        }
    }
}

TEST_F(Kinds_Test, ButtonThroughTheManagerClicksOnceAndNotOutside)
{
    Button* b = add<Button>("Ok", 100, 100, 50, 50);
    // The move sets the hover that the press depends on. The button covers 75 to 125 both ways, so
    // (300, 300) further down is well off it.
    manager_->handle_mouse_move(100, 100);
    manager_->handle_mouse_down(100, 100, MOUSE_LEFT, 1);
    manager_->handle_mouse_up(100, 100, MOUSE_LEFT, 1);
    // Press, leave, come back, release: leaving cleared the press.
    manager_->handle_mouse_down(100, 100, MOUSE_LEFT, 1);
    manager_->handle_mouse_move(300, 300);
    manager_->handle_mouse_move(100, 100);
    manager_->handle_mouse_up(100, 100, MOUSE_LEFT, 1);
    // Two gestures have ended by now, but messages wait for draw(). After it there is exactly one,
    // from the first gesture.
    EXPECT_TRUE(recorder_.log.empty());
    draw();
    ASSERT_EQ(recorder_.log.size(), 1u);
    EXPECT_EQ(recorder_.log[0].widget, "Ok");
    // Buttons do not come to the top: only windows do.
    add<Button>("Later", 500, 500, 10, 10);
    manager_->handle_mouse_down(100, 100, MOUSE_LEFT, 1);
    // The pressed button is still child 0, below the later one. A window pressed like this would
    // have moved to the end of the children.
    EXPECT_EQ(frame_->get_child(0), b);
}

TEST_F(Kinds_Test, ImageSettersRefuseUnknownSpritesAndIgnoreEmptyNames)
{
    Button* b = add<Button>("B", 0, 0, 1, 1);
    // An empty name means no image and is skipped without a lookup, so it cannot fail as an
    // unknown name does.
    EXPECT_NO_THROW(b->set_normal_image(""));
    try {
        b->set_over_image("NoSuchSprite");
        ADD_FAILURE() << "no error";
    } catch (const scene_error& e) {
        EXPECT_STREQ(e.what(), "NoSuchSprite sprite resource not find");
    }
    Window* w = add<Window>("W", 0, 0, 1, 1);
    // A window made in code starts out movable. In a .ui file the attribute's own default of false
    // replaces this.
    EXPECT_TRUE(w->is_movable());
    EXPECT_THROW(w->set_bk_image("NoSuchSprite"), scene_error);
}

// --- Checkbox ----------------------------------------------------------------

TEST_F(Kinds_Test, CheckboxTogglesAndNotifiesOnEveryPress)
{
    Checkbox* c = add<Checkbox>("Sound", 100, 100, 20, 20);
    c->set_checked(true); // no notification
    draw();
    EXPECT_TRUE(recorder_.log.empty());
    // Starting from checked, three presses give false, true, false. The right button is used to
    // show that toggling is not tied to the left one.
    for (bool expected : {false, true, false}) {
        manager_->handle_mouse_down(100, 100, MOUSE_RIGHT, 1);
        manager_->handle_mouse_up(100, 100, MOUSE_RIGHT, 1);
        EXPECT_EQ(c->is_checked(), expected);
    }
    draw();
    EXPECT_EQ(recorder_.log.size(), 3u);
    c->set_enabled(false);
    manager_->handle_mouse_down(100, 100, MOUSE_LEFT, 1);
    // The third press left the box unchecked, so a disabled box that still toggled would show as
    // checked here.
    EXPECT_FALSE(c->is_checked());
}

// --- Progress ----------------------------------------------------------------

TEST_F(Kinds_Test, ProgressClampsItsValue)
{
    Progress* p = add<Progress>("Bar", 0, 0, 200, 20);
    // Values outside 0 to 1 go to the nearer end. A NaN fails every comparison, so a plain pair of
    // limit checks would let it through; it has to read as 0.
    const struct {
        float in, out;
    } cases[] = {{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f},
                 {std::nanf(""), 0.0f}};
    for (const auto& c : cases) {
        p->set_value(c.in);
        EXPECT_FLOAT_EQ(p->get_value(), c.out) << c.in;
    }
}

TEST_F(Kinds_Test, ProgressStepShowsTheLeftPartOfItsImage)
{
    // The images are wider than the 200-wide bar on purpose. At 0.5 the step must show 100 image
    // pixels; if the image were scaled to the bar it would show half of 256, which is 128.
    define_sprite("Track", 256, 32);
    define_sprite("Step", 256, 32);
    Progress* p = add<Progress>("Bar", 512, 300, 200, 20);
    p->set_track_image("Track");
    p->set_step_image("Step");
    p->set_value(0.5f);
    draw();
    // The track is child 0 and the step child 1, so the step is drawn over the track.
    ASSERT_EQ(p->get_child_count(), 2);
    Node* step = p->get_child(1);
    EXPECT_FLOAT_EQ(step->get_size().width, 100);
    EXPECT_FLOAT_EQ(step->get_size().height, 20);
    EXPECT_TRUE(step->is_enable_src_rect());
    const Rect src = step->get_src_rect();
    EXPECT_FLOAT_EQ(src.left, 0);
    EXPECT_FLOAT_EQ(src.top, 0);
    EXPECT_FLOAT_EQ(src.get_width(), 100);
    EXPECT_FLOAT_EQ(src.get_height(), 20);
    // Child positions count from the bar's centre, so -100 is its left edge, and a hot x of 0
    // makes the step grow rightwards from there.
    EXPECT_FLOAT_EQ(step->get_position().x, -100);
    EXPECT_FLOAT_EQ(step->get_hot().x, 0);
    // The track keeps its natural size.
    EXPECT_FLOAT_EQ(p->get_child(0)->get_size().width, 256);
    // The quad starts at the widget's left edge.
    const Render_Quad& q = static_cast<Sprite*>(step)->get_quad();
    // The bar's centre is at 512 and its left edge at 512 - 100 = 412. The step ends 100 further
    // on, and its texture coordinate there is 100 of 256 pixels.
    EXPECT_FLOAT_EQ(q.v[0].x, 412);
    EXPECT_FLOAT_EQ(q.v[1].x, 512);
    EXPECT_FLOAT_EQ(q.v[1].u, 100.0f / 256.0f);
}

// --- Slider ------------------------------------------------------------------

TEST_F(Kinds_Test, SliderJumpsOnTheTrackAndFollowsAGrabbedThumb)
{
    define_sprite("Thumb", 20, 20);
    // The slider covers x 400 to 600, so a point's value is (x - 400) / 200, held within 0 to 1.
    Slider* s = add<Slider>("Volume", 500, 300, 200, 20);
    s->set_thumb_image("Thumb");
    s->set_value(0.5f); // thumb centre at 0 (x 500)

    // A press on the track at x = -100 jumps to 0.
    manager_->handle_mouse_down(400, 300, MOUSE_LEFT, 1);
    EXPECT_FLOAT_EQ(s->get_value(), 0.0f);
    manager_->handle_mouse_up(400, 300, MOUSE_LEFT, 1);

    // A press on the thumb 4 right of its centre and a drag to x = 54.
    s->set_value(0.5f);
    // Taking the thumb off its centre must not move it. The offset of 4 is kept for the drag;
    // without it the value would jump to 104 / 200 = 0.52.
    manager_->handle_mouse_down(504, 300, MOUSE_LEFT, 1);
    EXPECT_FLOAT_EQ(s->get_value(), 0.5f);
    EXPECT_EQ(s->get_grab_offset(), 4);
    manager_->handle_mouse_move(554, 380); // the vertical position is ignored
    // The offset comes off first: 554 - 4 = 550, and (550 - 400) / 200 = 0.75.
    EXPECT_FLOAT_EQ(s->get_value(), 0.75f);
    manager_->handle_mouse_move(900, 300);
    EXPECT_FLOAT_EQ(s->get_value(), 1.0f);
    // Coming back from beyond the end gives 0.75 again, so the overshoot did not change the grab
    // offset.
    manager_->handle_mouse_move(554, 300);
    manager_->handle_mouse_up(554, 300, MOUSE_LEFT, 1);
    EXPECT_FALSE(s->is_pressed());

    // Drawing puts the thumb at trunc(v * w) - w / 2 and stretches the track.
    draw();
    // With the value at 0.75 this is trunc(150) - 100 = 50.
    EXPECT_FLOAT_EQ(s->get_child(1)->get_position().x, 50);
    EXPECT_FLOAT_EQ(s->get_child(0)->get_size().width, 200);

    // Two gestures, two messages, each sent on release with the release point. Neither the moves
    // in between nor the calls to set_value add one.
    ASSERT_EQ(recorder_.log.size(), 2u);
    EXPECT_EQ(recorder_.log[0].event, "valuechanged");
    EXPECT_EQ(recorder_.log[1].wparam, 554u);
}

TEST_F(Kinds_Test, SliderReleaseAlwaysReportsAndADisabledOneNeverMoves)
{
    define_sprite("Thumb", 20, 20);
    Slider* s = add<Slider>("Volume", 500, 300, 200, 20);
    s->set_thumb_image("Thumb");
    s->set_value(0.5f);
    manager_->handle_mouse_down(500, 300, MOUSE_LEFT, 1);
    manager_->handle_mouse_up(500, 300, MOUSE_LEFT, 1);
    draw();
    // The value never changed, yet the release is reported: a listener cannot take the message as
    // proof of a new value.
    EXPECT_EQ(recorder_.log.size(), 1u);

    s->set_enabled(false);
    // On an enabled slider this press would jump to (420 - 400) / 200 = 0.1. Here the value stays
    // and the release sends nothing.
    manager_->handle_mouse_down(420, 300, MOUSE_LEFT, 1);
    manager_->handle_mouse_move(600, 300);
    manager_->handle_mouse_up(600, 300, MOUSE_LEFT, 1);
    EXPECT_FLOAT_EQ(s->get_value(), 0.5f);
    draw();
    EXPECT_EQ(recorder_.log.size(), 1u);
}

// --- Static ------------------------------------------------------------------

TEST_F(Kinds_Test, StaticSizeFollowsItsText)
{
    // The font has to be defined before set_font names it. Its plain letters are 10 wide and 16
    // high, and the widths expected in the edit tests rest on that too.
    define_font();
    Static* s = add<Static>("Caption", 100, 100, 0, 0);
    s->set_font("Font");
    s->set_text("abc");
    EXPECT_FLOAT_EQ(s->get_size().width, 30);
    EXPECT_FLOAT_EQ(s->get_size().height, 16);
    // The size given is overruled by the text's own 30 x 16, while the hot point is passed on to
    // the label.
    s->set_size(Size(5, 5));
    s->set_hot(Point(0, 1));
    EXPECT_FLOAT_EQ(s->get_size().width, 30);
    EXPECT_FLOAT_EQ(s->get_label()->get_hot().y, 1);
    s->set_text("a\xE4\xB8\xAD"); // "a" and a CJK letter 16 wide
    EXPECT_FLOAT_EQ(s->get_size().width, 26);
    s->set_text_color(Color(0xFF00FF00u));
    EXPECT_EQ(s->get_label()->get_color().green(), 255);
    EXPECT_EQ(s->get_label()->get_color().red(), 0);
    EXPECT_EQ(s->get_text_color().green(), 255);
}

// --- Edit --------------------------------------------------------------------

class Edit_Test : public Kinds_Test {
protected:
    // The base constructor has already made the frame that add() needs. The focus is requested
    // because typed characters go only to the focused widget. The box is 100 wide, so its left
    // edge is at -50 from its centre, where the label positions count from.
    Edit_Test()
    {
        define_font();
        edit_ = add<Edit>("Name", 500, 300, 100, 20);
        edit_->set_font("Font");
        edit_->request_focus();
    }

    Edit* edit_ = nullptr;
};

// These are plain pointers, so one side of a join must be a std::string: two pointers cannot be
// added.
const char* const cjk = "\xE4\xB8\xAD";    // U+4E2D, three bytes
const char* const e_acute = "\xC3\xA9";    // U+00E9, two bytes

TEST_F(Edit_Test, TypingNeedsFocusAndEnabled)
{
    // The edit keeps its focus state as a bit of its own format. Tests that change the format
    // therefore start from get_format(); assigning a bare flag would wipe the focus bit and stop
    // typing.
    EXPECT_TRUE(edit_->get_format() & Edit::ES_HAS_FOCUS);
    EXPECT_TRUE(edit_->get_caret_label()->is_visible());
    type("ab");
    EXPECT_EQ(edit_->get_text(), "ab");
    edit_->set_enabled(false);
    type("c");
    EXPECT_EQ(edit_->get_text(), "ab");
    edit_->set_enabled(true);
    manager_->focus_none();
    EXPECT_FALSE(edit_->get_format() & Edit::ES_HAS_FOCUS);
    EXPECT_FALSE(edit_->get_caret_label()->is_visible());
    edit_->on_key_char('d'); // even when called directly
    EXPECT_EQ(edit_->get_text(), "ab");
}

TEST_F(Edit_Test, ControlCharactersAreIgnoredAndTheCaretMarkFollowsTheText)
{
    type("ab\r\t\x1b");
    EXPECT_EQ(edit_->get_text(), "ab");
    EXPECT_EQ(edit_->get_caret_label()->get_text(), "|");
    // Right after the shown text: 20 wide, the edit 100 wide.
    EXPECT_FLOAT_EQ(edit_->get_caret_label()->get_position().x, 20 - 50);
    EXPECT_FLOAT_EQ(edit_->get_text_label()->get_position().x, -50);
}

TEST_F(Edit_Test, LimitCountsBytesAndNeverSplitsACharacter)
{
    edit_->set_limit_text(5);
    // With this flag set, only the limit can be what refuses the two-byte letter below.
    edit_->set_format(edit_->get_format() | Edit::ES_IME_AVAILABLE);
    type("abcd");
    type(e_acute); // would make 6 bytes
    EXPECT_EQ(edit_->get_text(), "abcd");
    // The refused letter left nothing behind: the fifth byte is still free and a one-byte letter
    // takes it.
    type("e");
    EXPECT_EQ(edit_->get_text(), "abcde");
    type("f");
    EXPECT_EQ(edit_->get_text(), "abcde");

    // A cut falls back to the last whole character. With limit 4, "a" and one CJK letter fill 1 +
    // 3 bytes; with limit 2 the letter does not fit and only "a" stays. Zero and negative limits
    // leave nothing.
    const struct {
        int limit;
        std::string in, out;
    } cuts[] = {
        {3, "abcde", "abc"},
        {4, std::string("a") + cjk + cjk, std::string("a") + cjk},
        {2, std::string("a") + cjk, "a"},
        {0, "abc", ""},
        {-1, "abc", ""},
    };
    for (const auto& c : cuts) {
        // The limit is set first because set_text cuts the new text by it. The caret goes back to
        // the start each time.
        edit_->set_limit_text(c.limit);
        edit_->set_text(c.in);
        EXPECT_EQ(edit_->get_text(), c.out) << c.limit;
        EXPECT_EQ(edit_->get_caret_byte_index(), 0);
    }
    // Zero is a real limit for typing as well, not a sign for "no limit".
    edit_->set_limit_text(0);
    type("a");
    EXPECT_EQ(edit_->get_text(), "");
}

TEST_F(Edit_Test, MultiByteInputOnlyWithTheImeFlag)
{
    type(std::string("a") + cjk);
    // The whole character is refused, with none of its three bytes left in the text.
    EXPECT_EQ(edit_->get_text(), "a");
    edit_->set_format(edit_->get_format() | Edit::ES_IME_AVAILABLE);
    type(std::string(cjk) + e_acute);
    EXPECT_EQ(edit_->get_text(), std::string("a") + cjk + e_acute);
    EXPECT_EQ(edit_->get_caret_char_index(), 3);
    // 1 + 3 + 2 bytes for three characters: the two indexes part as soon as a character takes more
    // than one byte.
    EXPECT_EQ(edit_->get_caret_byte_index(), 6);
    // A broken sequence is dropped; what follows it still counts.
    type("\xE4\xB8" "b");
    // A continuation byte with no lead byte before it is dropped too. The literal above is in two
    // pieces because the hex escape would otherwise take the "b" as one more digit.
    type("\xA9");
    EXPECT_EQ(edit_->get_text(), std::string("a") + cjk + e_acute + "b");
    // A whole code passed by a caller goes in as one character.
    edit_->on_key_char(0x4E2D);
    EXPECT_EQ(edit_->get_text(), std::string("a") + cjk + e_acute + "b" + cjk);
    EXPECT_EQ(edit_->get_caret_char_index(), 5);
}

TEST_F(Edit_Test, BackspaceAndArrowsStepOverWholeCharacters)
{
    edit_->set_format(edit_->get_format() | Edit::ES_IME_AVAILABLE);
    type(std::string("a") + cjk + "b");
    ASSERT_EQ(edit_->get_caret_byte_index(), 5);
    // Bytes and characters after each key, each step starting where the last one ended. The text
    // is 1 + 3 + 1 bytes, so the caret may stand at 0, 1, 4 or 5 only. Keys at either end and the
    // up arrow change nothing, and the walk stops at 4, just before "b".
    const struct {
        int key;
        int byte, chr;
    } steps[] = {
        {KEY_LEFT, 4, 2}, {KEY_LEFT, 1, 1}, {KEY_LEFT, 0, 0}, {KEY_LEFT, 0, 0},
        {KEY_RIGHT, 1, 1}, {KEY_RIGHT, 4, 2}, {KEY_RIGHT, 5, 3}, {KEY_RIGHT, 5, 3},
        {KEY_LEFT, 4, 2}, {KEY_UP, 4, 2},
    };
    for (const auto& s : steps) {
        manager_->handle_key_down(static_cast<Key_Code>(s.key));
        EXPECT_EQ(edit_->get_caret_byte_index(), s.byte);
        EXPECT_EQ(edit_->get_caret_char_index(), s.chr);
    }
    // Backspace before "b" removes the whole CJK character.
    type("\b");
    EXPECT_EQ(edit_->get_text(), "ab");
    EXPECT_EQ(edit_->get_caret_byte_index(), 1);
    EXPECT_EQ(edit_->get_caret_char_index(), 1);
    // The first backspace removes the "a"; the second finds the caret at the start and does
    // nothing, so the "b" behind the caret stays.
    type("\b\b");
    EXPECT_EQ(edit_->get_text(), "b");
    EXPECT_EQ(edit_->get_caret_byte_index(), 0);
    // Typing goes in at the caret.
    type("x");
    EXPECT_EQ(edit_->get_text(), "xb");
}

// What users of any text field expect: Home, End and Delete at the caret,
// the mark drawn where the caret is, and a text longer than the box
// scrolling with the caret and cut to the box.
TEST_F(Edit_Test, HomeEndDeleteAndACaretMarkThatFollowsTheCaret)
{
    type("abcd");
    // The steps build on each other. The mark is the caret's byte times 10, less 50: byte 3 gives
    // -20. Delete removes the character after the caret and leaves the caret alone, and at the end
    // of the text it does nothing.
    const struct {
        int key;
        const char* text;
        int byte;
        float mark; // the caret mark's x, relative to the edit's centre
    } steps[] = {
        {KEY_HOME, "abcd", 0, -50},  {KEY_RIGHT, "abcd", 1, -40}, {KEY_DELETE, "acd", 1, -40},
        {KEY_END, "acd", 3, -20},    {KEY_DELETE, "acd", 3, -20}, {KEY_LEFT, "acd", 2, -30},
        {KEY_DELETE, "ac", 2, -30},
    };
    for (const auto& s : steps) {
        manager_->handle_key_down(static_cast<Key_Code>(s.key));
        manager_->handle_key_up(static_cast<Key_Code>(s.key));
        EXPECT_EQ(edit_->get_text(), s.text) << s.key;
        EXPECT_EQ(edit_->get_caret_byte_index(), s.byte) << s.key;
        EXPECT_FLOAT_EQ(edit_->get_caret_label()->get_position().x, s.mark) << s.key;
    }
    manager_->handle_key_down(KEY_HOME);
    type("x");
    EXPECT_EQ(edit_->get_text(), "xac");
}

// Visible glyphs of the text label, as (left, right) relative to the box's
// left edge.
std::vector<std::pair<float, float>> shown_glyphs(Edit* edit)
{
    std::vector<std::pair<float, float>> out;
    Label* label = edit->get_text_label();
    // The label's position counts from the box's centre, so half the width turns it into a
    // distance from the left edge. Scrolling moves the label, which is why its position has to be
    // part of the sum.
    const float origin = label->get_position().x + edit->get_size().width / 2;
    for (int i = 0; i < label->get_child_count(); ++i) {
        Node* glyph = label->get_child(i);
        // Glyphs outside the box stay children of the label and are only hidden. The pairs come
        // out in text order, so front() is the first letter shown.
        if (glyph->is_visible())
            out.push_back({origin + glyph->get_position().x,
                           origin + glyph->get_position().x + glyph->get_size().width});
    }
    return out;
}

TEST_F(Edit_Test, ALongTextScrollsWithTheCaretAndIsCutToTheBox)
{
    type("abcdefghijklmno"); // 150 wide in a 100-wide box
    auto shown = shown_glyphs(edit_);
    // 100 / 10 = 10 letters fit. With the caret at the end these are the last ten, "f" to "o".
    ASSERT_EQ(shown.size(), 10u);
    for (const auto& g : shown) {
        EXPECT_GE(g.first, 0);
        EXPECT_LE(g.second, 100);
    }
    EXPECT_FLOAT_EQ(edit_->get_caret_label()->get_position().x, 50); // at the right edge
    manager_->handle_key_down(KEY_HOME);
    shown = shown_glyphs(edit_);
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_FLOAT_EQ(shown.front().first, 0); // "a" at the left edge again
    EXPECT_FLOAT_EQ(edit_->get_caret_label()->get_position().x, -50);
    // Erasing from the end brings the text back into the box.
    manager_->handle_key_down(KEY_END);
    // Eight backspaces leave 7 letters, 70 wide. That fits the box, so the scroll must go back to
    // 0 and not leave a gap at the right.
    type("\b\b\b\b\b\b\b\b");
    EXPECT_EQ(edit_->get_text(), "abcdefg");
    EXPECT_EQ(shown_glyphs(edit_).size(), 7u);
    EXPECT_FLOAT_EQ(shown_glyphs(edit_).front().first, 0);
}

TEST_F(Edit_Test, CtrlVPastesAtTheCaretAndCtrlCCopies)
{
    edit_->set_limit_text(12);
    type("ab");
    // Copy needs no selection: it takes the edit's whole text, here "ab". The letter's key code is
    // counted from KEY_A, which relies on the letter keys following each other.
    manager_->handle_key_down(KEY_CONTROL);
    manager_->handle_key_down(static_cast<Key_Code>(KEY_A + ('C' - 'A')));
    manager_->handle_key_up(static_cast<Key_Code>(KEY_A + ('C' - 'A')));
    manager_->handle_key_up(KEY_CONTROL);
    manager_->handle_key_down(KEY_HOME);
    auto paste = [this] {
        manager_->handle_key_down(KEY_CONTROL);
        manager_->handle_key_down(static_cast<Key_Code>(KEY_A + ('V' - 'A')));
        manager_->handle_key_up(static_cast<Key_Code>(KEY_A + ('V' - 'A')));
        manager_->handle_key_up(KEY_CONTROL);
    };
    paste();
    EXPECT_EQ(edit_->get_text(), "abab");
    // The caret stands behind the pasted "ab", not at the end, so a further paste would go in
    // between.
    EXPECT_EQ(edit_->get_caret_byte_index(), 2);
    // A V without Ctrl is only a key; pasting stops at the limit, and line
    // ends and other control characters are left out.
    manager_->handle_key_down(static_cast<Key_Code>(KEY_A + ('V' - 'A')));
    EXPECT_EQ(edit_->get_text(), "abab");
    edit_->set_text("");
    type("x\tyz");
    EXPECT_EQ(edit_->get_text(), "xyz");
    manager_->handle_key_down(KEY_CONTROL);
    manager_->handle_key_down(static_cast<Key_Code>(KEY_A + ('C' - 'A')));
    manager_->handle_key_up(KEY_CONTROL);
    // Three of these pastes bring 3 bytes to 12; the other two find the text full and add nothing.
    for (int i = 0; i < 5; ++i)
        paste();
    EXPECT_EQ(edit_->get_text(), "xyzxyzxyzxyz"); // 12 bytes: the limit
    // A masked text is not copied.
    edit_->set_format(edit_->get_format() | Edit::ES_MASK_CHARACTER);
    edit_->set_text("secret");
    manager_->handle_key_down(KEY_CONTROL);
    manager_->handle_key_down(static_cast<Key_Code>(KEY_A + ('C' - 'A')));
    manager_->handle_key_up(KEY_CONTROL);
    // The mask comes off again so that the paste below is judged on what the clipboard holds, not
    // on the masking.
    edit_->set_format(edit_->get_format() & ~Edit::ES_MASK_CHARACTER);
    edit_->set_text("");
    paste();
    EXPECT_EQ(edit_->get_text(), "xyz"); // still the earlier copy
}

TEST_F(Edit_Test, MaskShowsOneStarPerByte)
{
    edit_->set_format(edit_->get_format() | Edit::ES_MASK_CHARACTER);
    // Setting the text puts the caret at the start. Right and left bring it back there, which is
    // why the "d" lands in front. The real text stays in the edit; only the label holds the stars.
    edit_->set_text("abc");
    EXPECT_EQ(edit_->get_text_label()->get_text(), "***");
    manager_->handle_key_down(KEY_RIGHT);
    manager_->handle_key_down(KEY_LEFT);
    EXPECT_EQ(edit_->get_text_label()->get_text(), "***");
    type("d");
    EXPECT_EQ(edit_->get_text(), "dabc");
    EXPECT_EQ(edit_->get_text_label()->get_text(), "****");
}

// --- Lifetime ----------------------------------------------------------------

TEST_F(Kinds_Test, TheManagerFreesWhatIsStillRegistered)
{
    add<Edit>("E", 0, 0, 10, 10);
    add<Window>("W", 0, 0, 10, 10)->insert_child(new Static("W/S"));
    // The frame counts too: "Frame", "E", "W" and "W/S".
    EXPECT_EQ(manager_->widget_count(), 4u);
    manager_->destroy_all_widgets();
    EXPECT_EQ(manager_->widget_count(), 0u);
    // The manager also has to let go of its own pointers, to the root and in the focus handler,
    // since the widgets behind them are gone.
    EXPECT_EQ(manager_->get_root_widget(), nullptr);
    EXPECT_TRUE(manager_->get_focus_handler()->get_widgets().empty());
}

} // namespace
