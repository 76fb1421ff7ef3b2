// Label layout: sizes, glyph positions, line feeds, multi-byte characters
// and the reuse of glyph sprites, on a small image font.
#include <gtest/gtest.h>

#include "KiveFont.h"
#include "KiveLabel.h"
#include "KiveSprite.h"

using namespace kive;

namespace {

// Lays out short texts and checks the label's size, its glyph children and which of them are
// visible. The fixture gives the image font its letter widths by hand, so the expected sizes are
// sums of those widths. Sprites stay in the label for reuse, which is why the tests count visible
// children apart from all children. The font is a fixture member and so outlives the labels that
// point to it.
class LabelTest : public ::testing::Test {
protected:
    LabelTest() : font("Digits")
    {
        font.set_cell_size(Point(10, 16));
        const struct {
            unsigned short code;
            float width;
        } letters[] = {{'1', 8}, {'2', 9}, {'a', 7}, {'b', 7}, {'c', 7}, {'d', 7}, {'H', 9},
                       {'e', 7}, {'l', 4}, {'o', 7}, {'i', 4}, {0x4E2D, 16}};
        float x = 0;
        // Cells sit side by side in the image: '1' at x 0, '2' at 8, 'a' at 17.
        for (const auto& l : letters) {
            font.add_letter(l.code, Point(x, 0), Point(l.width, 16));
            x += l.width;
        }
    }

    static int visible_children(Label& label)
    {
        int n = 0;
        for (int i = 0; i < label.get_child_count(); ++i)
            n += label.get_child(i)->is_visible() ? 1 : 0;
        return n;
    }

    // Subtracting the label's position makes the result depend only on the layout and the hot
    // spot.
    static Point glyph_top_left(Label& label, int index)
    {
        Node* glyph = label.get_child(index);
        Rect box;
        glyph->get_bounding_box(box);
        // Scene y is up: the top edge is bottom of the rect; relative to the label.
        Point label_pos = label.get_position();
        return Point(box.left - label_pos.x, box.bottom - label_pos.y);
    }

    Image_Font font;
};

} // namespace

TEST_F(LabelTest, SizeAndGlyphPositionsWithDefaultHotSpot)
{
    Label label;
    label.set_font(&font);
    label.set_text("12");
    // 8 for '1' plus 9 for '2'.
    EXPECT_FLOAT_EQ(label.get_size().width, 17);
    EXPECT_FLOAT_EQ(label.get_size().height, 16);
    const Point first = glyph_top_left(label, 0);
    const Point second = glyph_top_left(label, 1);
    // The default hot spot is the centre: the left edge is 17 / 2 = 8.5 before the position and
    // the top 16 / 2 = 8 above it. The second glyph starts 8 further on, at -0.5.
    EXPECT_FLOAT_EQ(first.x, -8.5f);
    EXPECT_FLOAT_EQ(first.y, 8.0f);
    EXPECT_FLOAT_EQ(second.x, -0.5f);
    EXPECT_FLOAT_EQ(second.y, 8.0f);
    EXPECT_FLOAT_EQ(label.get_child(0)->get_size().width, 8);
}

TEST_F(LabelTest, LineFeedsStackLinesAndOnlyTheFirstSetsTheWidth)
{
    Label label;
    label.set_font(&font);
    // This hot spot puts the label's position at its top left corner, so the expected coordinates
    // start from 0.
    label.set_hot(Point(0, 1));
    label.set_text("a\nbcd");
    ASSERT_EQ(label.get_lines().size(), 2u);
    // The width of "a" alone, though "bcd" takes 21.
    EXPECT_FLOAT_EQ(label.get_size().width, 7);
    EXPECT_FLOAT_EQ(label.get_size().height, 32);
    // "a", then "b" one line height lower, at the left edge again.
    EXPECT_FLOAT_EQ(glyph_top_left(label, 0).y, 0.0f);
    EXPECT_FLOAT_EQ(glyph_top_left(label, 1).x, 0.0f);
    EXPECT_FLOAT_EQ(glyph_top_left(label, 1).y, -16.0f);
    // The line feed itself shows no glyph.
    EXPECT_EQ(visible_children(label), 4);

    label.set_text("ab\n");
    EXPECT_EQ(label.get_lines().size(), 2u) << "the empty line after the last feed counts";
}

TEST_F(LabelTest, SameTextTwiceLaysOutOnce)
{
    Label label;
    label.set_font(&font);
    label.set_text("12");
    const unsigned layouts = label.get_layout_count();
    label.set_text("12");
    // An unchanged text must not raise the layout counter.
    EXPECT_EQ(label.get_layout_count(), layouts);
}

TEST_F(LabelTest, GlyphSpritesOnlyGrow)
{
    Label label;
    label.set_font(&font);
    label.set_text("Hello");
    EXPECT_EQ(label.get_child_count(), 5);
    label.set_text("Hi");
    // The three sprites "Hi" does not need are hidden, not removed.
    EXPECT_EQ(label.get_child_count(), 5);
    EXPECT_EQ(visible_children(label), 2);
}

TEST_F(LabelTest, MultiByteCharacterTakesItsBytesWorthOfSprites)
{
    Label label;
    label.set_font(&font);
    label.set_text("\xE4\xB8\xAD"); // one CJK character, three bytes in UTF-8
    EXPECT_EQ(label.get_child_count(), 3);
    // Sprites are counted by bytes, but only the one decoded character is shown.
    EXPECT_EQ(visible_children(label), 1);
    EXPECT_FLOAT_EQ(label.get_size().width, 16);
}

TEST_F(LabelTest, UnknownCharactersTakeNoSpaceAndEmptyTextHidesAll)
{
    Label label;
    label.set_font(&font);
    label.set_text("1z2");
    // 'z' is not in the font, so the width is 8 + 9 with no gap.
    EXPECT_FLOAT_EQ(label.get_size().width, 17);
    EXPECT_EQ(visible_children(label), 2);
    label.set_text("");
    EXPECT_FLOAT_EQ(label.get_size().width, 0);
    EXPECT_FLOAT_EQ(label.get_size().height, 0);
    EXPECT_EQ(visible_children(label), 0);
}

TEST_F(LabelTest, WithoutFontNothingIsLaidOutUntilAFontArrives)
{
    Label label;
    label.set_text("12");
    EXPECT_EQ(label.get_child_count(), 0);
    // The label has kept the text, so setting the font is enough to lay it out.
    label.set_font(&font);
    EXPECT_FLOAT_EQ(label.get_size().width, 17);
    EXPECT_EQ(visible_children(label), 2);
}

TEST_F(LabelTest, ColoursReachEveryGlyph)
{
    Label label;
    label.set_font(&font);
    label.set_text("12");
    // The packed form read below has alpha in the top byte, then red, green and blue.
    label.set_color(Color(255, 0, 0));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(label.get_child(i)->get_color_rect().top_right.toint(), 0xFFFF0000u);
}

// A child someone else added (a marker, an icon) is theirs: the label neither
// lays it out, hides it nor deletes it.
TEST_F(LabelTest, ChildrenOthersAddedAreLeftAlone)
{
    // Lives on the stack and outside the inner block, so it outlasts the label and its parent can
    // be checked afterwards.
    Node marker;
    marker.set_visible(true);
    {
        Label label;
        label.set_font(&font);
        // At index 0 the marker comes before the glyphs, so child indexes and glyph indexes no
        // longer agree.
        label.insert_child(&marker, 0);
        label.set_text("Hi");
        label.set_text("Hello");
        EXPECT_TRUE(marker.is_visible());
        EXPECT_EQ(marker.get_parent(), &label);
        // The widths of H, e, l, l and o; the marker adds nothing.
        EXPECT_FLOAT_EQ(label.get_size().width, 9 + 7 + 4 + 4 + 7);
        label.set_text("");
        EXPECT_TRUE(marker.is_visible());
    } // the label's destructor must not delete the marker
    // The label's destructor detaches the marker, leaving no pointer to a dead parent.
    EXPECT_EQ(marker.get_parent(), nullptr);
}
