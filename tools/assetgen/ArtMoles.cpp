// Moles of kinds 0..5: three soft everyday moles and three armoured ones
// (miner's hard hat, horned helmet, knight's helm) that take two strikes.
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

#include <cmath>
#include <string>

namespace assetgen {

namespace {

// The colours that set one kind apart. The outline colour is shared by body, face, paws and
// headgear, so a change to it shows on the whole mole.
struct Mole_Look {
    Rgb fur, belly, line;
};

// Kinds 0 to 4 have their own case and kind 5 is served by the default. Any other number would get
// that same dark look, but no headgear, because draw_mole tests for the exact kind.
Mole_Look look_of(int kind)
{
    switch (kind) {
    case 0: return {rgb(0x9A6234), rgb(0xE8C79A), rgb(0x4A2A12)};
    case 1: return {rgb(0x8A8FA8), rgb(0xDCDDE8), rgb(0x34374A)};
    case 2: return {rgb(0xE0A84A), rgb(0xFBE6B4), rgb(0x6A4310)};
    case 3: return {rgb(0x85522B), rgb(0xE2BE8C), rgb(0x3E220C)};
    case 4: return {rgb(0x7C5A9A), rgb(0xD8C6E6), rgb(0x35204A)};
    default: return {rgb(0x5A4A44), rgb(0xC9B8A8), rgb(0x221814)};
    }
}

// Only lays down the path and paints nothing; draw_mole fills it and then strokes it. The crown
// touches y 16 at x 50, and the base runs from x 6 to x 94 at y 122.
void body_path(cairo_t* cr)
{
    // Pear-shaped body whose base runs past the picture's bottom edge, so a
    // rising mole always looks as if it continues down into the hole.
    cairo_new_path(cr);
    cairo_move_to(cr, 6, 122);
    cairo_curve_to(cr, 4, 70, 14, 16, 50, 16);
    cairo_curve_to(cr, 86, 16, 96, 70, 94, 122);
    cairo_close_path(cr);
}

// Closed eyes (blink, struck, knocked out) are line drawings that return early, so they get
// neither pupil nor brow. The other faces fall through to the open eye, where look shifts the
// pupil. An x below 50 counts as the left eye, which decides how the mirrored parts turn.
void eye(cairo_t* cr, double x, double y, Mole_Face face, double look, const Rgb& line, bool fierce)
{
    switch (face) {
    case Mole_Face::blink:
        cairo_new_path(cr);
        cairo_move_to(cr, x - 8, y + 1);
        cairo_curve_to(cr, x - 4, y + 6, x + 4, y + 6, x + 8, y + 1);
        set_color(cr, line);
        cairo_set_line_width(cr, 2.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
        return;
    case Mole_Face::struck: {
        // squeezed shut: > <
        double d = (x < 50) ? 1 : -1;
        cairo_new_path(cr);
        // For the left eye at (35, 47), d is 1 and the strokes run (28, 41), (41, 47), (28, 53),
        // which makes >. For the right eye d is -1 and the same lines give <.
        cairo_move_to(cr, x - 7 * d, y - 6);
        cairo_line_to(cr, x + 6 * d, y);
        cairo_line_to(cr, x - 7 * d, y + 6);
        set_color(cr, line);
        cairo_set_line_width(cr, 3);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        return;
    }
    case Mole_Face::knocked_out: {
        // dizzy spirals
        cairo_new_path(cr);
        // Two full turns in 40 steps while the radius grows from 1 to 8. Halfway, at i = 20, one
        // turn is done and the radius is 4.5.
        for (int i = 0; i <= 40; ++i) {
            double t = i / 40.0 * 4 * M_PI;
            double r = 1 + 7 * i / 40.0;
            double px = x + r * std::cos(t), py = y + r * std::sin(t);
            if (i == 0) cairo_move_to(cr, px, py); else cairo_line_to(cr, px, py);
        }
        set_color(cr, {1, 1, 1, 1});
        cairo_set_line_width(cr, 4.5);
        // The path is kept so the same spiral can be stroked twice: 4.5 wide in white, then 2 wide
        // in the line colour. That leaves a white rim of 1.25 on both sides, which keeps the
        // spiral readable on the fur.
        cairo_stroke_preserve(cr);
        set_color(cr, line);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        return;
    }
    default: break;
    }
    ellipse(cr, x, y, 8.5, 10.5);
    fill_outline(cr, {1, 1, 1, 1}, line, 2);
    // A full look moves the pupil 3.5 sideways, so its edge reaches 3.5 + 4.6 = 8.1 from the
    // centre and stays within the white's 8.5. A larger shift would push it over the outline.
    ellipse(cr, x + look * 3.5, y + 1.5, 4.6, 5.8);
    set_color(cr, rgb(0x1A1210));
    cairo_fill(cr);
    ellipse(cr, x + look * 3.5 + 1.6, y - 1.2, 1.6, 1.9);
    set_color(cr, {1, 1, 1, 1});
    cairo_fill(cr);
    if (fierce) {
        // a determined brow slanting toward the nose
        double d = (x < 50) ? 1 : -1;
        cairo_new_path(cr);
        // On the left eye the brow runs from (26, 32) down to (43, 37), so its inner end is the
        // lower one. The factor d mirrors it for the right eye.
        cairo_move_to(cr, x - 9 * d, y - 15);
        cairo_line_to(cr, x + 8 * d, y - 10);
        set_color(cr, line);
        cairo_set_line_width(cr, 3.6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    }
}

// Paints from back to front: the muzzle goes over the cheeks, the mouth over the muzzle, and the
// nose over the top of the mouth area. The expression f changes the eyes and mouth only; kind
// matters just for the brows.
void face(cairo_t* cr, int kind, Mole_Face f, const Mole_Look& lk)
{
    bool fierce = kind >= 3;
    double look = f == Mole_Face::look_left ? -1 : f == Mole_Face::look_right ? 1 : 0;
    eye(cr, 35, 47, f, look, lk.line, fierce);
    eye(cr, 65, 47, f, look, lk.line, fierce);

    // cheeks
    ellipse(cr, 24, 66, 7, 4.5);
    set_color(cr, rgb(0xFF7A8A, 0.45));
    cairo_fill(cr);
    ellipse(cr, 76, 66, 7, 4.5);
    cairo_fill(cr);

    // muzzle
    ellipse(cr, 50, 71, 20, 14);
    fill_outline(cr, lk.belly, lk.line, 2);

    // mouth
    cairo_new_path(cr);
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2.2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (f == Mole_Face::struck) {
        ellipse(cr, 50, 79, 6, 5);
        fill_outline(cr, rgb(0x7A1E22), lk.line, 2);
    } else if (f == Mole_Face::knocked_out) {
        cairo_move_to(cr, 41, 78);
        // The control points lie above the ends, so the line arches up into a frown: the ends are
        // at y 78 and the middle at y 75.
        cairo_curve_to(cr, 45, 74, 55, 74, 59, 78);
        cairo_stroke(cr);
        // tongue hanging out
        cairo_new_path(cr);
        cairo_move_to(cr, 51, 77);
        cairo_curve_to(cr, 51, 86, 60, 87, 60, 79);
        cairo_close_path(cr);
        fill_outline(cr, rgb(0xFF6F86), lk.line, 1.6);
    } else {
        cairo_move_to(cr, 42, 75);
        cairo_curve_to(cr, 45, 80, 49, 80, 50, 76);
        cairo_curve_to(cr, 51, 80, 55, 80, 58, 75);
        cairo_stroke(cr);
        // buck teeth
        rounded_rect(cr, 45.5, 77, 4.5, 6, 1.2);
        fill_outline(cr, {1, 1, 1, 1}, lk.line, 1.2);
        rounded_rect(cr, 50, 77, 4.5, 6, 1.2);
        fill_outline(cr, {1, 1, 1, 1}, lk.line, 1.2);
        // The look to the right also shows a bit of tongue at the mouth's corner, so the two
        // peeking pictures differ in more than the pupils.
        if (f == Mole_Face::look_right) {
            cairo_new_path(cr);
            cairo_move_to(cr, 55, 77);
            cairo_curve_to(cr, 56, 84, 62, 84, 61, 76);
            cairo_close_path(cr);
            fill_outline(cr, rgb(0xFF6F86), lk.line, 1.4);
        }
    }
    // nose
    ellipse(cr, 50, 64, 9, 6.5);
    fill_outline(cr, rgb(0xF2668B), lk.line, 2);
    ellipse(cr, 47.5, 62, 3, 1.8);
    set_color(cr, {1, 1, 1, 0.75});
    cairo_fill(cr);
    // whiskers
    cairo_set_line_width(cr, 1.2);
    set_color(cr, darker(lk.line, 0.1));
    for (int s = -1; s <= 1; s += 2)
        for (int i = 0; i < 3; ++i) {
            cairo_new_path(cr);
            // The roots are 3 apart and the tips 5 apart, so the whiskers fan out. On the right
            // side they run from y 70, 73, 76 to y 67, 72, 77.
            cairo_move_to(cr, 50 + s * 18, 70 + i * 3);
            cairo_line_to(cr, 50 + s * 31, 67 + i * 5);
            cairo_stroke(cr);
        }
}

void paws(cairo_t* cr, const Mole_Look& lk)
{
    for (int s = -1; s <= 1; s += 2) {
        double x = 50 + s * 28;
        ellipse(cr, x, 104, 13, 9);
        fill_outline(cr, rgb(0xF6B7A8), lk.line, 2);
        for (int c = -1; c <= 1; ++c) {
            cairo_new_path(cr);
            cairo_move_to(cr, x + c * 5, 97);
            cairo_line_to(cr, x + c * 5, 101);
            set_color(cr, lk.line);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
    }
}

void hard_hat(cairo_t* cr, const Mole_Look& lk)
{
    // The curve's ends are at y 34 and its control points at y 2, so the crown really peaks at y
    // 10. The brim drawn next spans y 30 to 38 and hides the dome's lower edge.
    cairo_new_path(cr);
    cairo_move_to(cr, 14, 34);
    cairo_curve_to(cr, 14, 2, 86, 2, 86, 34);
    cairo_close_path(cr);
    fill_vgradient(cr, 4, 34, rgb(0xFFE45C), rgb(0xF0A818));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    rounded_rect(cr, 8, 30, 84, 8, 4);
    fill_outline(cr, rgb(0xF5B82A), lk.line, 2);
    // ridge and lamp
    rounded_rect(cr, 46, 6, 8, 26, 3);
    fill_outline(cr, rgb(0xFFD23A), lk.line, 1.5);
    ellipse(cr, 50, 20, 8, 7);
    fill_outline(cr, rgb(0xB8C0C8), lk.line, 1.8);
    ellipse(cr, 50, 20, 5, 4.5);
    fill_radial(cr, 49, 19, 5, rgb(0xFFFFFF), rgb(0xFFF2A0));
    // The gradient fill leaves its path in place, which the dome's outline above relies on. Here
    // the lamp's path is dropped so that it can't become part of the paws drawn next.
    cairo_new_path(cr);
}

void horned_helmet(cairo_t* cr, const Mole_Look& lk)
{
    // The horns come before the dome so that it overlaps their roots. The factor s mirrors the x
    // offsets about the middle at 50, which puts the tips at x 3 and x 97.
    for (int s = -1; s <= 1; s += 2) {
        cairo_new_path(cr);
        cairo_move_to(cr, 50 + s * 28, 26);
        cairo_curve_to(cr, 50 + s * 44, 24, 50 + s * 50, 12, 50 + s * 47, 0);
        cairo_curve_to(cr, 50 + s * 42, 10, 50 + s * 36, 14, 50 + s * 24, 16);
        cairo_close_path(cr);
        fill_vgradient(cr, 0, 26, rgb(0xFFF6E0), rgb(0xD9C7A0));
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, 16, 36);
    cairo_curve_to(cr, 16, 6, 84, 6, 84, 36);
    cairo_close_path(cr);
    fill_vgradient(cr, 8, 36, rgb(0xD7DEE6), rgb(0x8C96A4));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    rounded_rect(cr, 13, 31, 74, 8, 3);
    fill_outline(cr, rgb(0xC9903A), lk.line, 2);
    for (int i = 0; i < 5; ++i) {
        ellipse(cr, 22 + i * 14, 35, 1.8, 1.8);
        set_color(cr, rgb(0xFFE9A8));
        cairo_fill(cr);
    }
    // nose guard
    rounded_rect(cr, 47, 36, 6, 18, 2);
    fill_outline(cr, rgb(0xA8B2BE), lk.line, 1.6);
}

void knight_helm(cairo_t* cr, const Mole_Look& lk)
{
    // plume
    cairo_new_path(cr);
    cairo_move_to(cr, 50, 12);
    cairo_curve_to(cr, 56, -4, 80, -2, 88, 10);
    cairo_curve_to(cr, 76, 6, 66, 10, 58, 16);
    cairo_close_path(cr);
    fill_vgradient(cr, 0, 16, rgb(0xFF4D4D), rgb(0xB01818));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    // dome
    cairo_new_path(cr);
    cairo_move_to(cr, 12, 40);
    cairo_curve_to(cr, 10, 4, 90, 4, 88, 40);
    cairo_close_path(cr);
    fill_vgradient(cr, 6, 40, rgb(0xF0F4F8), rgb(0x7C8794));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2.4);
    cairo_stroke(cr);
    // crest and rivets
    rounded_rect(cr, 47, 8, 6, 30, 3);
    fill_outline(cr, rgb(0xFFD447), lk.line, 1.5);
    rounded_rect(cr, 10, 34, 80, 9, 3);
    fill_outline(cr, rgb(0x9AA6B4), lk.line, 2);
    for (int i = 0; i < 6; ++i) {
        ellipse(cr, 16 + i * 13.6, 38.5, 2, 2);
        set_color(cr, rgb(0xFFFFFF, 0.9));
        cairo_fill(cr);
    }
    // shoulder plates
    for (int s = -1; s <= 1; s += 2) {
        cairo_new_path(cr);
        cairo_move_to(cr, 50 + s * 20, 90);
        cairo_curve_to(cr, 50 + s * 34, 80, 50 + s * 48, 84, 50 + s * 50, 100);
        cairo_line_to(cr, 50 + s * 22, 100);
        cairo_close_path(cr);
        fill_vgradient(cr, 80, 100, rgb(0xE6ECF2), rgb(0x8894A2));
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

}  // namespace

// Empty rows under the struck mole (see draw_mole).
constexpr double struck_lift = 14.0;

// Layers the mole from back to front: body, belly, ears, the kind's extras, face, headgear, paws,
// then the stars of a hit. The outer save and restore enclose everything, so the struck face's
// clip and squash also act on the bump and sparks and do not leak to the caller.
void draw_mole(cairo_t* cr, int kind, Mole_Face f)
{
    Mole_Look lk = look_of(kind);
    cairo_save(cr);
    if (f == Mole_Face::struck) {
        // Squashed by the blow and jerked up off the ground. The struck face
        // is also the seat panels' mole icon, so its lowest band stays empty:
        // scaled on a panel, the mole ends above the player's name.
        cairo_rectangle(cr, 0, 0, 100, 116 - struck_lift);
        // The clip is set before the transform, so its limit of y 102 is in plain picture units.
        // The body's base at y 122 lands near 107.5 after the squash and is cut off here.
        cairo_clip(cr);
        // Points pass through these calls in reverse order: the ground point (50, 116) moves to
        // the origin, is scaled there, then lands at y 102. The crown at y 16 becomes 102 - 100 *
        // 0.92 = 10, so the mole is flatter yet higher than at rest.
        cairo_translate(cr, 50, 116 - struck_lift);
        cairo_scale(cr, 1.04, 0.92);
        cairo_translate(cr, -50, -116);
    }
    body_path(cr);
    fill_radial(cr, 40, 40, 80, lighter(lk.fur, 0.25), darker(lk.fur, 0.15));
    set_color(cr, lk.line);
    cairo_set_line_width(cr, 2.6);
    cairo_stroke(cr);
    // belly
    ellipse(cr, 50, 104, 30, 26);
    set_color(cr, lighter(lk.belly, 0.1));
    cairo_fill(cr);
    // ears
    for (int s = -1; s <= 1; s += 2) {
        ellipse(cr, 50 + s * 33, 28, 7, 6);
        fill_outline(cr, lk.fur, lk.line, 2);
        ellipse(cr, 50 + s * 33, 28, 3.5, 3);
        set_color(cr, rgb(0xF6A7B0));
        cairo_fill(cr);
    }
    // a tuft of hair on top for the soft moles
    if (kind < 3) {
        cairo_new_path(cr);
        cairo_move_to(cr, 44, 18);
        cairo_curve_to(cr, 42, 8, 50, 4, 52, 12);
        cairo_curve_to(cr, 54, 4, 62, 8, 56, 18);
        set_color(cr, lk.fur);
        // A fill closes an open path by itself but a stroke does not, so the tuft gets no outline
        // across its root and blends into the head.
        cairo_fill_preserve(cr);
        set_color(cr, lk.line);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    if (kind == 1) {
        // round spectacles for the grey scholar
        for (int s = -1; s <= 1; s += 2) {
            // The lenses sit on the eye centres at x 35 and 65 and are painted before the face, so
            // their tint stays behind the eyes. Their radius of 12 leaves a rim visible around the
            // eye whites.
            ellipse(cr, 50 + s * 15, 47, 12, 12);
            set_color(cr, rgb(0xBFE8FF, 0.25));
            cairo_fill_preserve(cr);
            set_color(cr, rgb(0x2B2B3A));
            cairo_set_line_width(cr, 2.2);
            cairo_stroke(cr);
        }
    }
    face(cr, kind, f, lk);
    if (kind == 2) {
        // a little flower behind the ear
        for (int p = 0; p < 5; ++p) {
            double a = p * 2 * M_PI / 5;
            ellipse(cr, 80 + 5 * std::cos(a), 22 + 5 * std::sin(a), 4, 4);
            fill_outline(cr, rgb(0xFF8FC8), lk.line, 1);
        }
        ellipse(cr, 80, 22, 3, 3);
        fill_outline(cr, rgb(0xFFE04A), lk.line, 1);
    }
    if (kind == 3) hard_hat(cr, lk);
    if (kind == 4) {
        cairo_save(cr);
        // Unlifted, the helmet's band would reach y 39 and cover the top of the eye whites at
        // 36.5. Raised by 5 it ends at y 34.
        cairo_translate(cr, 0, -5);
        horned_helmet(cr, lk);
        cairo_restore(cr);
        // a brave sticking plaster
        cairo_save(cr);
        cairo_translate(cr, 72, 60);
        // Turning after the move tilts the plaster about its own centre at (72, 60) instead of
        // about the picture's corner.
        cairo_rotate(cr, -0.5);
        rounded_rect(cr, -8, -3, 16, 6, 2);
        fill_outline(cr, rgb(0xF7D3A6), lk.line, 1.2);
        cairo_restore(cr);
    }
    if (kind == 5) {
        cairo_save(cr);
        cairo_translate(cr, 0, -3);
        knight_helm(cr, lk);
        cairo_restore(cr);
    }
    // The paws follow the headgear because the knight's shoulder plates belong to it and would
    // otherwise cover them.
    paws(cr, lk);
    if (f == Mole_Face::struck) {
        // a bump and a few sparks of pain
        ellipse(cr, 62, 16, 8, 6);
        fill_outline(cr, lighter(lk.fur, 0.3), lk.line, 2);
        for (int i = 0; i < 3; ++i) {
            star_path(cr, 20 + i * 30, 8 + (i % 2) * 6, 6, 2.5, 4, 0.3 * i);
            fill_outline(cr, rgb(0xFFE94A), rgb(0xC07A00), 1.2);
        }
    }
    if (f == Mole_Face::knocked_out) {
        // orbiting stars
        for (int i = 0; i < 4; ++i) {
            // Four stars a quarter turn apart on a flat ellipse of 34 by 6 read as a ring seen
            // from the side. The first one lands near (81, 14).
            double a = i * M_PI / 2 + 0.4;
            star_path(cr, 50 + 34 * std::cos(a), 12 + 6 * std::sin(a), 6.5, 2.8, 5, a);
            fill_outline(cr, rgb(0xFFE94A), rgb(0xC07A00), 1.2);
        }
    }
    cairo_restore(cr);
}

void make_moles(const fs::path& gfx)
{
    Atlas sheet("Moles");
    // The suffix is the number in the picture's name, not a position in the table, so the gap
    // between 3 and 9 is fine. The animation below refers to names ending in _0 to _3, and these
    // must keep matching the table.
    struct Frame { int suffix; Mole_Face face; };
    const Frame frames[] = {{0, Mole_Face::rest},          {1, Mole_Face::blink},
                            {2, Mole_Face::look_left},     {3, Mole_Face::look_right},
                            {9, Mole_Face::knocked_out},   {10, Mole_Face::struck}};
    for (int kind = 0; kind < 6; ++kind) {
        std::string base = "Mole" + std::to_string(kind);
        for (const Frame& fr : frames)
            sheet.add(base + "_" + std::to_string(fr.suffix), mole_w, mole_h,
                      [kind, fr](cairo_t* cr) { draw_mole(cr, kind, fr.face); });
        // While up, a mole blinks and peeks left and right.
        sheet.add_animation(base, 1.2,
                            {{base + "_0", 0.0}, {base + "_1", 0.3}, {base + "_0", 0.42},
                             {base + "_2", 0.6}, {base + "_3", 0.85}, {base + "_0", 1.1}});
    }
    sheet.write(gfx);
}

}  // namespace assetgen
