// The widget skin of the main window: the frame with its title bar, seat
// panels, tool bar, dialogs, every button in its normal, over, push and
// disabled states, check boxes, slider and progress bar; plus the loading
// picture and the mouse cursor (the start-up sheets).
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// The wood and cream tones are kept together here because panels, seat cards, check boxes, slider
// and hammer plates share them; changing one recolours all of those pictures at once.
const Rgb wood_light = rgb(0xE9B872), wood_dark = rgb(0xA86A32), wood_line = rgb(0x5A3414);
const Rgb cream = rgb(0xFFF6DC), cream_dark = rgb(0xF0DCAE);
const Rgb ink = rgb(0x5A3A1A);

// The values double as indexes: the button loops count s from 0 to 3, cast it back to State and
// use it to pick state_suffix[s]. Both lists must keep the same order and length, or a picture is
// stored under another state's name.
enum State { normal, over, push, disabled };
const char* const state_suffix[] = {"_N", "_O", "_P", "_D"};

// Takes the perceived brightness, with green weighing most and blue least; the weights add up to
// 1, so the grey stays in the same range as its source. The alpha is carried into the grey before
// the mix.
Rgb grey_of(const Rgb& c)
{
    double l = 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
    return mix({l, l, l, c.a}, rgb(0xB0B0B0), 0.3);
}

// The normal state falls to the default branch and returns the base colour unchanged, so callers
// can pass their colour through here without testing the state first.
Rgb state_color(const Rgb& c, State s)
{
    switch (s) {
    case over: return lighter(c, 0.22);
    case push: return darker(c, 0.15);
    case disabled: return grey_of(c);
    default: return c;
    }
}

// A glossy pill with a dark outline; the pressed state sinks by a pixel.
void pill(cairo_t* cr, double w, double h, const Rgb& base, State s, double radius)
{
    // Only the body colour follows the state. The outline is taken from base, so it stays the same
    // for normal, over and push and turns grey for disabled.
    Rgb c = state_color(base, s);
    Rgb line = s == disabled ? rgb(0x6A6A6A) : darker(base, 0.55);
    // Everything that belongs to the body is moved by dy. At h = 40 the body runs from 1.5 to 37,
    // and pressed from 3 to 38.5; its 2 wide outline then ends at 39.5, still inside the picture.
    double dy = s == push ? 1.5 : 0;
    // A pressed pill has no shadow, which makes it look pushed down onto the surface. The others
    // show one that ends at h - 0.5, below the body's end at h - 3.
    if (s != push) {
        rounded_rect(cr, 1.5, 3, w - 3, h - 3.5, radius);
        set_color(cr, rgb(0x000000, 0.25));
        cairo_fill(cr);
    }
    rounded_rect(cr, 1.5, 1.5 + dy, w - 3, h - 4.5, radius);
    // The gradient's ends are the body's own top and bottom, dy included, so the shading moves
    // with the pill. The stroke below relies on this call leaving the path in place.
    fill_vgradient(cr, 1.5 + dy, h - 3 + dy, lighter(c, 0.25), darker(c, 0.12));
    set_color(cr, line);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // The gloss covers the upper part of the body, inset from the outline and with a smaller
    // radius so that its corners follow the larger ones around it.
    rounded_rect(cr, 5, 3.5 + dy, w - 10, (h - 6) * 0.42, radius * 0.7);
    set_color(cr, rgb(0xFFFFFF, s == disabled ? 0.2 : 0.38));
    cairo_fill(cr);
    // The hover ring is 1.2 wide on top of the 2 wide outline, so a thin dark edge remains on both
    // sides of it. It needs no dy, because a state cannot be over and push at once.
    if (s == over) {
        rounded_rect(cr, 1.5, 1.5, w - 3, h - 4.5, radius);
        set_color(cr, rgb(0xFFFFC0, 0.7));
        cairo_set_line_width(cr, 1.2);
        cairo_stroke(cr);
    }
}

// Draws a button's caption in the colours of its state. The outline colour passed in is ignored
// for disabled, which has its own grey.
void label(cairo_t* cr, const std::string& text, double x, double y, double size, State s,
           const Rgb& outline)
{
    Text_Style st;
    st.size = size;
    st.fill = s == disabled ? rgb(0xE0E0E0) : rgb(0xFFFFFF);
    st.fill_bottom = s == disabled ? rgb(0xC8C8C8) : rgb(0xFFF2B0);
    st.outline = s == disabled ? rgb(0x606060) : outline;
    st.outline_width = 2.2;
    // The same 1.5 shift that pill() gives a pressed body; the two must be changed together or the
    // caption slides on its button.
    draw_text(cr, text, x, y + (s == push ? 1.5 : 0), st);
}

// Adds four pictures from one description, for example Btn_Ok_N, Btn_Ok_O, Btn_Ok_P and Btn_Ok_D.
// The painter captures by value, so it has its own copy of the loop counter, text and colour and
// does not depend on these locals staying alive.
void text_button(Atlas& a, const std::string& base, int w, int h, const std::string& text,
                 const Rgb& colour, double size)
{
    for (int s = 0; s < 4; ++s)
        a.add(base + state_suffix[s], w, h, [=](cairo_t* cr) {
            pill(cr, w, h, colour, State(s), h * 0.42);
            // The caption sits slightly above the picture's middle because the body does too: it
            // spans 1.5 to h - 3, leaving the rest for the shadow.
            label(cr, text, w / 2.0, h / 2.0 - 1.5, size, State(s), darker(colour, 0.6));
        });
}

// Like text_button, but the caption is replaced by a callable that draws on the finished pill. It
// is a template so that a lambda can be passed directly; the callable is copied into each of the
// four painters.
template <typename Icon>
void icon_button(Atlas& a, const std::string& base, int w, int h, const Rgb& colour, double radius, Icon icon)
{
    for (int s = 0; s < 4; ++s)
        a.add(base + state_suffix[s], w, h, [=](cairo_t* cr) {
            pill(cr, w, h, colour, State(s), radius);
            // The save and restore undo both the pressed shift and the line cap, join and width
            // that an icon sets. Icons are therefore written once, in unpressed picture pixels,
            // and must not add the shift themselves.
            cairo_save(cr);
            if (s == push) cairo_translate(cr, 0, 1.5);
            icon(cr, State(s));
            cairo_restore(cr);
        });
}

// Finishes an icon: the caller builds the path first, and the stroke here consumes it. Cap and
// join stay set on the context afterwards; icon_button's restore puts them back.
void stroke_icon(cairo_t* cr, State s, double width)
{
    set_color(cr, s == disabled ? rgb(0xDDDDDD) : rgb(0xFFFFFF));
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Paints back to front: shadow, wood, cream sheet, nails. The arguments bound the whole picture
// area including the shadow, so the wood ends at y + h - 3.5 and the cream at y + h - 11. On the
// 460 x 76 tool bar the cream spans 8 to 452 across and 8 to 65 down.
void panel(cairo_t* cr, double x, double y, double w, double h, double r)
{
    // wooden border around a cream sheet
    rounded_rect(cr, x + 2, y + 4, w - 4, h - 4, r);
    set_color(cr, rgb(0x000000, 0.3));
    cairo_fill(cr);
    rounded_rect(cr, x + 1.5, y + 1.5, w - 3, h - 5, r);
    fill_vgradient(cr, y, y + h, wood_light, wood_dark);
    set_color(cr, wood_line);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    rounded_rect(cr, x + 8, y + 8, w - 16, h - 19, r * 0.6);
    // The end y + h - 11 comes from the sheet's top, y + 8, plus its height, h - 19; changing the
    // inset means changing both lines.
    fill_vgradient(cr, y + 8, y + h - 11, cream, cream_dark);
    set_color(cr, rgb(0x8A5A2A, 0.8));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // nail heads in the corners
    const double nx[] = {x + 5, x + w - 5}, ny[] = {y + 5, y + h - 8};
    // Two x and two y positions give the four corners. The lower pair is 8 above the bottom edge
    // instead of 5, because the last 3.5 pixels there belong to the shadow, not the wood.
    for (double px : nx)
        for (double py : ny) {
            ellipse(cr, px, py, 2.2, 2.2);
            fill_outline(cr, rgb(0xD8D0C0), rgb(0x5A4A3A), 0.8);
        }
}

// The panel starts 14 pixels down so that the title ribbon, from 2 to 32, straddles its top edge.
// Callers place their own content in coordinates of the whole picture, not of the panel.
void dialog(cairo_t* cr, double w, double h, const std::string& title)
{
    panel(cr, 0, 14, w, h - 14, 18);
    // title ribbon
    double rw = std::max(140.0, title.size() * 9.0 + 60);
    rounded_rect(cr, w / 2 - rw / 2, 2, rw, 30, 12);
    fill_vgradient(cr, 2, 32, rgb(0x6FCB4A), rgb(0x3A8E2A));
    set_color(cr, rgb(0x1E4E14));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    Text_Style st;
    st.size = 17;
    st.fill = rgb(0xFFFFFF);
    st.fill_bottom = rgb(0xFFF6C0);
    st.outline = rgb(0x1E4E14);
    st.outline_width = 2.4;
    draw_text(cr, title, w / 2, 17, st);
}

// Text in one plain colour, without the second fill colour that button captions set. Callers that
// want no outline pass a width of 0 together with a fully clear line colour.
void text_at(cairo_t* cr, const std::string& t, double x, double y, double size, const Rgb& fill, const Rgb& line,
             double outline = 2)
{
    Text_Style st;
    st.size = size;
    st.fill = fill;
    st.outline = line;
    st.outline_width = outline;
    draw_text(cr, t, x, y, st);
}

void coin_icon(cairo_t* cr, double x, double y, double r)
{
    ellipse(cr, x, y, r, r);
    // The light centre is shifted up and left by 0.3 r, which gives the coin its rounded look.
    // Shape and shading scale with r, but the line widths are fixed, so small coins look
    // relatively heavier in outline.
    fill_radial(cr, x - r * 0.3, y - r * 0.3, r * 1.3, rgb(0xFFF4A0), rgb(0xF0B020));
    set_color(cr, rgb(0x7A4A00));
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    ellipse(cr, x, y, r * 0.6, r * 0.6);
    set_color(cr, rgb(0xC88A10, 0.8));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void bolt_icon(cairo_t* cr, double x, double y, double s)
{
    cairo_new_path(cr);
    cairo_move_to(cr, x + 3 * s, y - 10 * s);
    cairo_line_to(cr, x - 6 * s, y + 1 * s);
    cairo_line_to(cr, x, y + 1 * s);
    cairo_line_to(cr, x - 3 * s, y + 10 * s);
    cairo_line_to(cr, x + 6 * s, y - 2 * s);
    cairo_line_to(cr, x, y - 2 * s);
    cairo_close_path(cr);
    fill_outline(cr, rgb(0xFFE84A), rgb(0x8A5000), 1.4);
}

void frame(cairo_t* cr)
{
    // 1024 x 768 with a transparent window onto the scenery (x 5..1019,
    // y 59..763): title bar, menu strip and a thin border.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Both shapes go into one path. Under the even-odd rule a point inside the inner one lies
    // within two outlines and is left unpainted, so the opening stays transparent whichever way
    // the shapes are wound.
    cairo_rectangle(cr, 0, 0, 1024, 768);
    rounded_rect(cr, 5, 59, 1014, 704, 6);
    fill_vgradient(cr, 0, 768, rgb(0x8A5426), rgb(0x5A3414));
    // The path survives the gradient fill; without this the title bar's rectangle would be added
    // to it and the whole border would be filled again in blue.
    cairo_new_path(cr);
    // The fill rule stays on the context until it is changed, so it is put back before the
    // remaining shapes are drawn.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    // title bar
    cairo_rectangle(cr, 0, 0, 1024, 30);
    // The bar is painted over the wooden border, as is the menu strip below, so their order after
    // the border fill matters.
    fill_vgradient(cr, 0, 30, rgb(0x4FB0E8), rgb(0x2A78C0));
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, 1024, 12);
    set_color(cr, rgb(0xFFFFFF, 0.18));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 29, 1024, 2);
    set_color(cr, rgb(0x1A4A80));
    cairo_fill(cr);
    // logo: a little mole face
    ellipse(cr, 34, 16, 14, 13);
    // With a centre at 16 and a half height of 13 the face spans 3 to 29, just inside the 30 pixel
    // title bar.
    fill_outline(cr, rgb(0x9A6234), rgb(0x3A2010), 1.6);
    // Both eyes are gathered in one path and filled by a single call.
    ellipse(cr, 28, 13, 3, 3.5);
    ellipse(cr, 40, 13, 3, 3.5);
    set_color(cr, rgb(0xFFFFFF));
    cairo_fill(cr);
    ellipse(cr, 34, 19, 3.5, 2.6);
    set_color(cr, rgb(0xF2668B));
    cairo_fill(cr);
    // menu strip: planks
    cairo_rectangle(cr, 0, 31, 1024, 28);
    fill_vgradient(cr, 31, 59, rgb(0xD89A58), rgb(0xA8682E));
    cairo_new_path(cr);
    // Seams at 0, 128 and so on up to 896 divide the 1024 pixels into eight equal planks.
    for (int x = 0; x < 1024; x += 128) {
        cairo_rectangle(cr, x, 31, 1.5, 28);
        set_color(cr, rgb(0x6A3A14, 0.6));
        cairo_fill(cr);
    }
    cairo_rectangle(cr, 0, 31, 1024, 2);
    set_color(cr, rgb(0xFFE0A8, 0.6));
    cairo_fill(cr);
    text_at(cr, "欢乐打地鼠", 540, 45, 15, rgb(0xFFF6D8), rgb(0x6A3A14), 2);
    // inner rim around the scenery
    rounded_rect(cr, 4, 58, 1016, 706, 7);
    // The rim's centre line lies one pixel outside the opening and the line is 2 wide, so its
    // inner edge falls exactly on x 5 and 1019, y 59 and 763. A wider line would cover scenery.
    set_color(cr, rgb(0x3A2010));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
}

void seat_panel(cairo_t* cr)
{
    // 530 x 110, the four seats at x 74, 201, 328, 455 (picture pixels).
    rounded_rect(cr, 2, 4, 526, 104, 16);
    set_color(cr, rgb(0x000000, 0.25));
    cairo_fill(cr);
    rounded_rect(cr, 1.5, 1.5, 527, 102, 16);
    fill_vgradient(cr, 0, 104, rgb(0xF2C27E, 0.95), rgb(0xB8763A, 0.95));
    set_color(cr, wood_line);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    // Seat centres are 127 apart and the cards 118 wide, which leaves 9 pixels between cards; the
    // first begins at x 15 and the last ends at 514. Everything in the loop is placed relative to
    // x, so a seat moves as a whole.
    const double xs[] = {74, 201, 328, 455};
    for (double x : xs) {
        rounded_rect(cr, x - 59, 6, 118, 94, 12);
        fill_vgradient(cr, 6, 100, rgb(0xFFF4DA, 0.9), rgb(0xF4D9A4, 0.9));
        set_color(cr, rgb(0x8A5A2A));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // portrait pad
        ellipse(cr, x, 40, 28, 28);
        // The pad's diameter of 56 equals the size of the CharHeadBk picture that portrait()
        // paints.
        fill_radial(cr, x - 8, 30, 36, rgb(0xBFE6FF), rgb(0x6AA8D8));
        set_color(cr, rgb(0x3A6A9A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        // name plate and gold plate
        rounded_rect(cr, x - 54, 72, 108, 15, 6);
        set_color(cr, rgb(0xFFFFFF, 0.85));
        cairo_fill(cr);
        rounded_rect(cr, x - 54, 88, 108, 15, 6);
        fill_vgradient(cr, 88, 103, rgb(0x7A4A22), rgb(0x4A2A10));
        coin_icon(cr, x - 46, 95.5, 5.5);
    }
}

void portrait(cairo_t* cr)
{
    // 56 x 56 frame with the player's mole face
    ellipse(cr, 28, 28, 26, 26);
    fill_radial(cr, 20, 20, 34, rgb(0xFFF6C8), rgb(0xF0B84A));
    set_color(cr, wood_line);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    cairo_save(cr);
    // The clip radius of 23 keeps the mole clear of the ring, whose inner edge is at 24.75. A clip
    // can only be narrowed or restored, hence the surrounding save.
    ellipse(cr, 28, 28, 23, 23);
    cairo_clip(cr);
    // The mole's middle is taken to be x 50 in its own coordinates, as in loading_picture. At half
    // size that is 25, so a shift of 3 brings it to 28, the centre of the picture. The shift must
    // come before the scale, or it would be halved too.
    cairo_translate(cr, 28 - 50 * 0.5, 6);
    cairo_scale(cr, 0.5, 0.5);
    draw_mole(cr, 0, Mole_Face::rest);
    cairo_restore(cr);
}

void cursor(cairo_t* cr)
{
    // arrow with its tip at the picture's top-left corner
    cairo_new_path(cr);
    // The tip is at 2, 2 rather than 0, 0 to leave room for the outline.
    cairo_move_to(cr, 2, 2);
    cairo_line_to(cr, 2, 24);
    cairo_line_to(cr, 8, 19);
    cairo_line_to(cr, 12, 28);
    cairo_line_to(cr, 16, 26);
    cairo_line_to(cr, 12, 17.5);
    cairo_line_to(cr, 20, 17);
    cairo_close_path(cr);
    fill_vgradient(cr, 2, 28, rgb(0xFFF6A0), rgb(0xFFB820));
    set_color(cr, rgb(0x5A3000));
    cairo_set_line_width(cr, 2);
    // The tip's angle is about 50 degrees. A mitred corner would reach some 2.4 pixels beyond it
    // and cross the top edge of the picture; a round one reaches 1 pixel.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 4.5, 7);
    cairo_line_to(cr, 4.5, 16);
    set_color(cr, rgb(0xFFFFFF, 0.8));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

// Painted on top of the scenery that make_ui has already drawn, in 1024 x 768 picture pixels. The
// first fill is a light dark veil that sets the scenery back behind the title.
void loading_picture(cairo_t* cr)
{
    cairo_rectangle(cr, 0, 0, 1024, 768);
    set_color(cr, rgb(0x000000, 0.12));
    cairo_fill(cr);
    // a row of moles peeking over the title
    for (int i = 0; i < 6; ++i) {
        cairo_save(cr);
        // Subtracting 2.5, the middle of 0 to 5, centres the row on 512: the moles stand at 217,
        // 335 and so on to 807. Odd ones are raised by 14 to break the line.
        double x = 512 + (i - 2.5) * 118;
        cairo_translate(cr, x - 50, 300 - (i % 2) * 14);
        draw_mole(cr, i, i == 2 ? Mole_Face::look_right : Mole_Face::rest);
        cairo_restore(cr);
    }
    // title plate
    rounded_rect(cr, 212, 390, 600, 150, 40);
    set_color(cr, rgb(0x000000, 0.3));
    cairo_fill(cr);
    // The plate comes after the moles, so it hides whatever part of them reaches below y 384; that
    // makes them seem to peek over it. It lies 4 left of and 6 above its shadow, which puts its
    // centre, and the title's, at 508.
    rounded_rect(cr, 208, 384, 600, 150, 40);
    fill_vgradient(cr, 384, 534, rgb(0xFFB83A), rgb(0xE0701A));
    set_color(cr, rgb(0x6A2A08));
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    Text_Style title;
    title.size = 86;
    title.family = "DejaVu Sans";
    title.fill = rgb(0xFFFFFF);
    title.fill_bottom = rgb(0xFFE66A);
    title.outline = rgb(0x6A2A08);
    title.outline_width = 6;
    draw_text(cr, "Bonkaroo", 508, 448, title);
    // A copy of the title's style, so fills and outline colour stay in step. The family changes
    // because DejaVu Sans has no Chinese glyphs.
    Text_Style sub = title;
    sub.family = "WenQuanYi Micro Hei";
    sub.size = 26;
    sub.outline_width = 3;
    draw_text(cr, "欢乐打地鼠", 508, 507, sub);
    // hammer leaning on the plate
    cairo_save(cr);
    cairo_translate(cr, 720, 300);
    cairo_scale(cr, 1.6, 1.6);
    draw_hammer(cr, 3, false);
    cairo_restore(cr);
    // loading bar
    rounded_rect(cr, 312, 640, 400, 30, 15);
    fill_outline(cr, rgb(0x3A2010, 0.8), rgb(0xFFF0C8), 3);
    // This fill is part of the picture and does not move: 250 of the 388 pixels inside the
    // trough's 6 pixel margin, a little under two thirds.
    rounded_rect(cr, 318, 646, 250, 18, 9);
    fill_vgradient(cr, 646, 664, rgb(0x9AF06A), rgb(0x3AB02A));
    cairo_new_path(cr);
    Text_Style small;
    small.size = 20;
    small.fill = rgb(0xFFFFFF);
    small.outline = rgb(0x3A2010);
    small.outline_width = 3;
    draw_text(cr, "正在加载，请稍候…", 512, 704, small);
}


// One tool-bar plate of a hammer level in a button state; `chosen` rings it
// in gold for the hammer that strikes.
void draw_hammer_button(cairo_t* cr, int level, State st, bool chosen)
{
    // The pressed shift applies to plate, hammer and badge alike. The chosen ring also moves with
    // it: its lowest point is 30 + 1.5 + 28.5 = 60, exactly the picture's edge, so neither radius
    // nor shift can grow.
    double dy = st == push ? 1.5 : 0;
    if (chosen) {
        ellipse(cr, 30, 30 + dy, 28.5, 28.5);
        set_color(cr, rgb(0xFFD23A, 0.55));
    } else {
        ellipse(cr, 30, 32, 27, 27);
        set_color(cr, rgb(0x000000, 0.3));
    }
    cairo_fill(cr);
    // The chosen plate is smaller, 25 against 27, to leave room for its 4 wide gold line and a rim
    // of the halo beneath.
    ellipse(cr, 30, 30 + dy, chosen ? 25 : 27, chosen ? 25 : 27);
    Rgb c = state_color(rgb(0xF4D9A4), st);
    fill_radial(cr, 22, 20 + dy, 40, lighter(c, chosen ? 0.6 : 0.5), darker(c, chosen ? 0.05 : 0.15));
    // The chosen ring takes precedence over hover, and hover over the plain wooden line; the width
    // below is picked in the same order.
    set_color(cr, chosen ? rgb(0xE89A00) : st == over ? rgb(0xFFB020) : wood_line);
    cairo_set_line_width(cr, chosen ? 4.0 : st == over ? 3.5 : 2.5);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 4, 3 + dy);
    cairo_scale(cr, 0.42, 0.42);
    draw_hammer(cr, level, false);
    cairo_restore(cr);
    // The hammer is drawn without regard to the state, so the disabled look is a grey veil laid
    // over it. The badge follows afterwards and keeps its full colour, leaving the number
    // readable.
    if (st == disabled) {
        ellipse(cr, 30, 30, 26, 26);
        set_color(cr, rgb(0x808080, 0.55));
        cairo_fill(cr);
    }
    ellipse(cr, 47, 47 + dy, 9, 9);
    fill_outline(cr, rgb(0xE84A3A), rgb(0x6A1414), 1.5);
    Text_Style t;
    t.size = 12;
    t.family = "DejaVu Sans";
    t.outline_width = 0;
    // Levels count from 0 in the code and in the picture names but from 1 on the badge:
    // HammerBtn0_N shows a 1.
    draw_text(cr, std::to_string(level + 1), 47, 47 + dy, t);
}

void make_buttons(Atlas& a)
{
    const Rgb blue = rgb(0x3A9AE8), red = rgb(0xE84A3A), green = rgb(0x5AC03A), orange = rgb(0xF59A2A),
              purple = rgb(0x9A5AE0), teal = rgb(0x2AB0A8);
    icon_button(a, "Btn_Min", 26, 22, blue, 6, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_move_to(cr, 8, 12);
        cairo_line_to(cr, 18, 12);
        stroke_icon(cr, s, 2.6);
    });
    icon_button(a, "Btn_Max", 26, 22, blue, 6, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_rectangle(cr, 8, 6, 10, 8);
        stroke_icon(cr, s, 2.2);
    });
    icon_button(a, "Btn_Close", 26, 22, red, 6, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_move_to(cr, 9, 6);
        cairo_line_to(cr, 17, 14);
        cairo_move_to(cr, 17, 6);
        cairo_line_to(cr, 9, 14);
        stroke_icon(cr, s, 2.6);
    });
    icon_button(a, "Btn_X", 30, 30, red, 15, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_move_to(cr, 10, 9);
        cairo_line_to(cr, 20, 19);
        cairo_move_to(cr, 20, 9);
        cairo_line_to(cr, 10, 19);
        stroke_icon(cr, s, 3);
    });
    icon_button(a, "Btn_Left", 26, 26, orange, 13, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_move_to(cr, 16, 7);
        cairo_line_to(cr, 9, 12);
        cairo_line_to(cr, 16, 17);
        stroke_icon(cr, s, 3);
    });
    icon_button(a, "Btn_Right", 26, 26, orange, 13, [](cairo_t* cr, State s) {
        cairo_new_path(cr);
        cairo_move_to(cr, 10, 7);
        cairo_line_to(cr, 17, 12);
        cairo_line_to(cr, 10, 17);
        stroke_icon(cr, s, 3);
    });
    icon_button(a, "Btn_Setting", 56, 56, teal, 28, [](cairo_t* cr, State s) {
        // gear
        cairo_new_path(cr);
        // Sixteen arcs of 22.5 degrees, alternately at radius 18.5 and 14, make eight teeth. Arc i
        // is centred on i * 22.5 degrees: arc 0 runs from -11.25 to 11.25, arc 1 from there to
        // 33.75. cairo_arc joins each to the end of the last with a straight line, which forms the
        // teeth's flanks.
        for (int i = 0; i < 16; ++i) {
            double r = i % 2 ? 14 : 18.5;
            double a0 = i * M_PI / 8 - M_PI / 16, a1 = i * M_PI / 8 + M_PI / 16;
            cairo_arc(cr, 28, 26, r, a0, a1);
        }
        cairo_close_path(cr);
        // Starting a new subpath avoids a line from the rim to the hub. The hub runs in the
        // opposite direction, so under the winding rule it cancels the gear's turn and remains a
        // hole through which the button shows.
        cairo_new_sub_path(cr);
        cairo_arc_negative(cr, 28, 26, 6, 2 * M_PI, 0);
        fill_outline(cr, s == disabled ? rgb(0xDDDDDD) : rgb(0xFFFFFF), rgb(0x146A64), 1.8);
    });
    text_button(a, "Btn_Auto", 120, 50, "自动攻击", purple, 20);
    // auto play running: the button stays pressed in, ringed in gold like
    // the chosen hammer, with a lit lamp at its left end
    a.add("Btn_Auto_L", 120, 50, [=](cairo_t* cr) {
        pill(cr, 120, 50, lighter(purple, 0.1), push, 50 * 0.42);
        // These are the numbers pill() uses for a pressed 120 x 50 body, 1.5 + 1.5 = 3 down and 50
        // - 4.5 = 45.5 high, so the gold ring lies exactly on its outline. A change to pill()'s
        // geometry must be repeated here.
        rounded_rect(cr, 1.5, 3, 117, 45.5, 50 * 0.42);
        set_color(cr, rgb(0xE89A00));
        cairo_set_line_width(cr, 3.5);
        cairo_stroke(cr);
        ellipse(cr, 17, 26, 9, 9);
        fill_radial(cr, 15, 23, 10, rgb(0xEFFFD0), rgb(0x3CD23C));
        ellipse(cr, 17, 26, 9, 9);
        set_color(cr, rgb(0x1E6A1E));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        // Compared with Btn_Auto the caption is one size smaller and centred on 68 instead of 60,
        // which makes room for the lamp between x 8 and 26.
        label(cr, "自动攻击", 68, 50 / 2.0 - 1.5, 19, push, darker(purple, 0.6));
    });
    text_button(a, "Btn_Ok", 110, 40, "确 定", green, 19);
    text_button(a, "Btn_Recharge", 110, 40, "充 值", orange, 19);
    text_button(a, "Btn_Home", 120, 40, "进入官网", blue, 18);
    text_button(a, "Btn_RechargeGift", 96, 24, "充值礼包", orange, 14);
    text_button(a, "Btn_Leaderboard", 84, 24, "排行榜", blue, 14);
    text_button(a, "Btn_SigninGift", 84, 24, "签到礼包", green, 14);
    text_button(a, "Btn_OnlineGift", 84, 24, "在线礼包", purple, 14);
    text_button(a, "Btn_Map", 90, 24, "切换地图", teal, 14);
    // hammer choice: a round wooden plate with the hammer and its level; the
    // chosen hammer's plate is pressed in and ringed in gold, so the tool bar
    // shows at a glance which hammer strikes
    for (int level = 0; level < 6; ++level) {
        for (int s = 0; s < 4; ++s)
            a.add("HammerBtn" + std::to_string(level) + state_suffix[s], 60, 60,
                  [level, s](cairo_t* cr) { draw_hammer_button(cr, level, State(s), false); });
        // The chosen plate has a single picture, not four: it is always drawn pressed, and its _C
        // suffix stands outside state_suffix.
        a.add("HammerBtn" + std::to_string(level) + "_C", 60, 60,
              [level](cairo_t* cr) { draw_hammer_button(cr, level, push, true); });
    }
}

void make_widgets(Atlas& a)
{
    // check boxes 28 x 28
    for (int on = 0; on < 2; ++on)
        a.add(on ? "Check_On" : "Check_Off", 28, 28, [on](cairo_t* cr) {
            rounded_rect(cr, 2, 2, 24, 24, 6);
            fill_vgradient(cr, 2, 26, rgb(0xFFFFFF), rgb(0xE8DCC0));
            set_color(cr, wood_line);
            cairo_set_line_width(cr, 2);
            cairo_stroke(cr);
            if (on) {
                cairo_new_path(cr);
                cairo_move_to(cr, 7, 14);
                cairo_line_to(cr, 12, 20);
                cairo_line_to(cr, 22, 6);
                set_color(cr, rgb(0x1E6E14));
                cairo_set_line_width(cr, 5);
                cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
                cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
                // The path is kept so that the tick can be stroked twice: 5 wide in dark green,
                // then 2.6 in light green, which leaves a dark edge of 1.2 on both sides.
                cairo_stroke_preserve(cr);
                set_color(cr, rgb(0x6AD84A));
                cairo_set_line_width(cr, 2.6);
                cairo_stroke(cr);
            }
        });
    // slider 160 x 20 track and 24 x 28 thumb
    a.add("SliderTrack", 160, 20, [](cairo_t* cr) {
        rounded_rect(cr, 2, 5, 156, 10, 5);
        fill_vgradient(cr, 5, 15, rgb(0x5A3A1A), rgb(0x9A6A3A));
        set_color(cr, wood_line);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        // Nine marks at steps of 15.6, a tenth of the 156 pixel groove, from 17.6 to 142.4. The
        // two ends get none.
        for (int i = 1; i < 10; ++i) {
            cairo_rectangle(cr, 2 + i * 15.6, 16, 1, 3);
            set_color(cr, rgb(0x5A3A1A, 0.6));
            cairo_fill(cr);
        }
    });
    a.add("SliderThumb", 24, 28, [](cairo_t* cr) {
        rounded_rect(cr, 3, 2, 18, 24, 8);
        fill_vgradient(cr, 2, 26, rgb(0xFFE27A), rgb(0xF09A1A));
        set_color(cr, rgb(0x6A3A00));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        for (int i = 0; i < 3; ++i) {
            cairo_rectangle(cr, 8, 9 + i * 4, 8, 1.5);
            set_color(cr, rgb(0x8A5000, 0.7));
            cairo_fill(cr);
        }
    });
    // thunder progress: 212 x 28 track, 200 x 16 fill
    a.add("ExpTrack", 212, 28, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 1.5, 209, 25, 12);
        fill_vgradient(cr, 0, 28, rgb(0x2A1A3A), rgb(0x4A3A5A));
        set_color(cr, rgb(0xFFE04A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    });
    // The fill is 12 pixels smaller than ExpTrack in both directions, so centred on it there is a
    // margin of 6 all round.
    a.add("ExpStep", 200, 16, [](cairo_t* cr) {
        rounded_rect(cr, 0, 0, 200, 16, 8);
        // Built by hand because the gradient runs sideways and has three colours, from blue to
        // pale yellow at the full end.
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 200, 0);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.25, 0.55, 1);
        cairo_pattern_add_color_stop_rgb(p, 0.6, 0.45, 0.85, 1);
        cairo_pattern_add_color_stop_rgb(p, 1, 1, 0.95, 0.5);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        // cairo_set_source holds its own reference to the pattern, so this releases the one from
        // its creation; leaving it out would leak a pattern per drawing.
        cairo_pattern_destroy(p);
        cairo_rectangle(cr, 0, 2, 200, 5);
        set_color(cr, rgb(0xFFFFFF, 0.4));
        cairo_fill(cr);
        // Ten stripes start at x 10 to 190 and lean 8 to the right, so the last ends at 198, still
        // within the bar.
        for (int x = 10; x < 200; x += 20) {
            cairo_new_path(cr);
            cairo_move_to(cr, x, 16);
            cairo_line_to(cr, x + 8, 0);
            set_color(cr, rgb(0xFFFFFF, 0.25));
            cairo_set_line_width(cr, 3);
            cairo_stroke(cr);
        }
    });
}

void make_windows(Atlas& a)
{
    // Painters with a fixed size and nothing to capture are passed as plain functions; the size
    // given here must match the one they draw for.
    a.add("InfoBack", 530, 110, seat_panel);
    a.add("UserLight", 124, 40, [](cairo_t* cr) {
        rounded_rect(cr, 2, 2, 120, 36, 12);
        fill_radial(cr, 62, 20, 70, rgb(0xFFF6A0, 0.75), rgb(0xFFB020, 0.15));
        set_color(cr, rgb(0xFFB020, 0.95));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    });
    // the seat's place at the table by gold: a gold, silver and bronze medal
    // and a wooden one, each with its number
    const unsigned rank_colours[4][3] = {{0xFFF09A, 0xE0A010, 0x7A4A00}, {0xFFFFFF, 0xA8B0BC, 0x4A5260},
                                         {0xFFD0A0, 0xC06A2A, 0x5A2A0A}, {0xF2D2A0, 0xA07040, 0x4A2A10}};
    for (int rank = 0; rank < 4; ++rank)
        a.add("SeatRank" + std::to_string(rank + 1), 26, 26, [rank, rank_colours](cairo_t* cr) {
            // The array is captured by value, so c points into the painter's own copy. The three
            // entries are used as the medal's light middle, its darker rim, and the line that also
            // outlines the number.
            const unsigned* c = rank_colours[rank];
            ellipse(cr, 13, 13, 11.5, 11.5);
            fill_radial(cr, 10, 9, 15, rgb(c[0]), rgb(c[1]));
            set_color(cr, rgb(c[2]));
            cairo_set_line_width(cr, 1.8);
            cairo_stroke(cr);
            text_at(cr, std::to_string(rank + 1), 13, 13, 15, rgb(0xFFFFFF), rgb(c[2]), 2.2);
        });
    // the player's own seat: a red tag saying "me"
    a.add("SeatOwn", 26, 22, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 1.5, 23, 19, 6);
        fill_vgradient(cr, 1.5, 20.5, rgb(0xFF6A4A), rgb(0xC8281A));
        set_color(cr, rgb(0xFFFFFF));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        text_at(cr, "我", 13, 11, 13, rgb(0xFFFFFF), rgb(0x7A1208), 1.6);
    });
    a.add("JoinIn", 104, 52, [](cairo_t* cr) {
        rounded_rect(cr, 2, 2, 100, 48, 14);
        fill_vgradient(cr, 2, 50, rgb(0x6FCB4A, 0.95), rgb(0x3A8E2A, 0.95));
        set_color(cr, rgb(0xFFFFFF));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        ellipse(cr, 24, 20, 7, 7);
        set_color(cr, rgb(0xFFFFFF));
        cairo_fill(cr);
        cairo_new_path(cr);
        // With y pointing down, the arc from pi to 2 pi is the upper half of the circle; the fill
        // closes it along y 40 into shoulders. The white set for the head is still the source.
        cairo_arc(cr, 24, 40, 12, M_PI, 2 * M_PI);
        cairo_fill(cr);
        text_at(cr, "+", 36, 16, 16, rgb(0xFFFFFF), rgb(0x1E4E14), 1.5);
        text_at(cr, "等待", 68, 18, 15, rgb(0xFFFFFF), rgb(0x1E4E14), 2);
        text_at(cr, "加入", 68, 36, 15, rgb(0xFFFFFF), rgb(0x1E4E14), 2);
    });
    a.add("ExpWinBk", 280, 56, [](cairo_t* cr) {
        rounded_rect(cr, 2, 4, 276, 50, 22);
        set_color(cr, rgb(0x000000, 0.3));
        cairo_fill(cr);
        rounded_rect(cr, 1.5, 1.5, 277, 50, 22);
        fill_vgradient(cr, 0, 52, rgb(0x5A4A9A, 0.95), rgb(0x2A1E5A, 0.95));
        set_color(cr, rgb(0xFFE04A));
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
        ellipse(cr, 28, 26, 20, 20);
        fill_radial(cr, 22, 20, 26, rgb(0x9AE0FF), rgb(0x2A6AD8));
        set_color(cr, rgb(0xFFE04A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        bolt_icon(cr, 28, 26, 1.3);
    });
    // the shaded band under the scrolling system text: dark and half clear,
    // so the pale letters read on snow and sand alike; stretched to the text
    a.add("BonusBand", 160, 40, [](cairo_t* cr) {
        rounded_rect(cr, 1, 1, 158, 38, 16);
        fill_vgradient(cr, 1, 39, rgb(0x2A1A3A, 0.78), rgb(0x100818, 0.78));
        rounded_rect(cr, 1.5, 1.5, 157, 37, 16);
        set_color(cr, rgb(0xFFE080, 0.55));
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    });
    // the hammer buttons' tip: the sheet above, its point down at the button
    a.add("HammerTipBk", 250, 74, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 1.5, 247, 62, 10);
        set_color(cr, rgb(0xFFFBE6, 0.97));
        cairo_fill_preserve(cr);
        set_color(cr, rgb(0x8A5A2A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 113, 62.5);
        // The path is left open, so the stroke draws the two slanted sides but no line across the
        // top, where the point meets the sheet.
        cairo_line_to(cr, 125, 73);
        cairo_line_to(cr, 137, 62.5);
        fill_outline(cr, rgb(0xFFFBE6), rgb(0x8A5A2A), 2);
        // Paints over the sheet's border between the point's sides so that both read as one shape.
        // It must come last, and it is a pixel narrower at each side to spare the slanted lines.
        cairo_rectangle(cr, 114, 60, 22, 3);
        set_color(cr, rgb(0xFFFBE6));
        cairo_fill(cr);
    });
    a.add("TipBk", 280, 44, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 8, 277, 34, 10);
        set_color(cr, rgb(0xFFFBE6, 0.97));
        cairo_fill_preserve(cr);
        set_color(cr, rgb(0x8A5A2A));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, 130, 9);
        cairo_line_to(cr, 140, 1);
        cairo_line_to(cr, 150, 9);
        cairo_close_path(cr);
        fill_outline(cr, rgb(0xFFFBE6), rgb(0x8A5A2A), 2);
        // The same joint as on HammerTipBk with the point upwards; here the strip also hides the
        // base line of the closed triangle.
        cairo_rectangle(cr, 131, 8, 18, 3);
        set_color(cr, rgb(0xFFFBE6));
        cairo_fill(cr);
    });
    a.add("MiniMapBk", 170, 146, [](cairo_t* cr) {
        panel(cr, 0, 0, 170, 146, 14);
        // The blue plate is centred on the panel's 170 pixels and overlaps its top rail; it is
        // painted without a caption.
        rounded_rect(cr, 30, 4, 110, 22, 10);
        fill_vgradient(cr, 4, 26, rgb(0x3A9AE8), rgb(0x1E5EA8));
        set_color(cr, rgb(0x0E2E5A));
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
    });
    a.add("InfoWinBk", 240, 70, [](cairo_t* cr) {
        panel(cr, 0, 0, 240, 70, 16);
        coin_icon(cr, 104, 46, 6);
        text_at(cr, "敲中地鼠赢金币", 164, 46, 12, ink, rgb(0xFFFFFF, 0), 0);
    });
    a.add("CharHeadBk", 56, 56, portrait);
    a.add("ToolBarBk", 460, 76, [](cairo_t* cr) {
        panel(cr, 0, 0, 460, 76, 24);
    });
    a.add("SettingWinBk", 420, 300, [](cairo_t* cr) {
        dialog(cr, 420, 300, "游戏设置");
        const char* rows[] = {"背景音乐", "游戏音效"};
        for (int i = 0; i < 2; ++i) {
            // The row centres are 100 and 170 and the bands reach 20 to either side, giving 80 to
            // 120 and 150 to 190. The labels stand at the left and the rest of each band stays
            // bare.
            double y = 100 + i * 70;
            rounded_rect(cr, 20, y - 20, 380, 40, 12);
            set_color(cr, rgb(0xE8CFA0, 0.6));
            cairo_fill(cr);
            text_at(cr, rows[i], 62, y, 15, ink, rgb(0xFFFFFF, 0), 0);
        }
    });
    a.add("DlgBk", 360, 200, [](cairo_t* cr) { dialog(cr, 360, 200, "提 示"); });
    a.add("WaitBk", 360, 120, [](cairo_t* cr) {
        dialog(cr, 360, 120, "提 示");
        text_at(cr, "请稍候…", 180, 72, 18, ink, rgb(0xFFFFFF, 0), 0);
    });
    a.add("LackGoldBk", 380, 210, [](cairo_t* cr) {
        dialog(cr, 380, 210, "金币不足");
        // A small heap in two rows of three: i % 3 picks the column, i / 3 lifts the second row by
        // 10, and odd coins rise 4 more. Coin 0 is at 50, 110, coin 1 at 64, 106 and coin 3 at 50,
        // 96. Later coins overlap earlier ones.
        for (int i = 0; i < 6; ++i) coin_icon(cr, 50 + (i % 3) * 14, 110 - (i / 3) * 10 - (i % 2) * 4, 11);
    });
    a.add("LoginBk", 300, 150, [](cairo_t* cr) {
        dialog(cr, 300, 150, "欢迎");
        text_at(cr, "访问官网领取新手礼包", 150, 62, 14, ink, rgb(0xFFFFFF, 0), 0);
    });
    a.add("GmBk", 420, 40, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 1.5, 417, 37, 14);
        set_color(cr, rgb(0x1A1A2A, 0.7));
        cairo_fill(cr);
    });
}

}  // namespace

// Fills and writes five sheets one after the other into gfx. Each Atlas must have received all its
// pictures before its write; a new picture has to be added above that call.
void make_ui(const fs::path& gfx)
{
    Atlas ui("UI");
    make_buttons(ui);
    make_widgets(ui);
    ui.write(gfx);

    Atlas windows("UIWindows");
    make_windows(windows);
    windows.write(gfx);

    Atlas frame_sheet("Frame");
    frame_sheet.add("MainFrameBk", 1024, 768, frame);
    frame_sheet.write(gfx);

    Atlas loading("Loading");
    loading.add("Loading", 1024, 768, [](cairo_t* cr) {
        // The empty list means the scenery is painted without any holes.
        std::vector<Hole> none;
        cairo_save(cr);
        // The scene is stretched separately in width and height to fill the picture exactly.
        // Writing 1024.0 and 768.0 forces floating point division whatever type the scene sizes
        // have.
        cairo_scale(cr, 1024.0 / scene_w, 768.0 / scene_h);
        draw_scenery(cr, 0, none);
        // The scale must be undone first, because loading_picture works in picture pixels and
        // would otherwise be stretched as well.
        cairo_restore(cr);
        loading_picture(cr);
    });
    loading.write(gfx);

    Atlas pointer("Cursor");
    pointer.add("Cursor", 32, 32, cursor);
    pointer.write(gfx);
}

}  // namespace assetgen
