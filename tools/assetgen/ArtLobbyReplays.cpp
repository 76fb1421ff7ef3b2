// The lobby's replay page skin, in the lobby's wooden and cream style: a
// game's row in its four states (a cream band with a green play mark that
// lights up under the pointer), and the download's bar (its wooden groove
// and the green fill).
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"

namespace assetgen {

namespace {

void replay_row(cairo_t* cr, double w, double h, int state)
{
    const Rgb band = state == 1   ? rgb(0xFFFBEA)
                     : state == 2 ? rgb(0xF3E2B8)
                     : state == 3 ? rgb(0xE8E0D0)
                                  : rgb(0xFFF6DC);
    const double dy = state == 2 ? 1 : 0;
    rounded_rect(cr, 1.5, 2.5, w - 3, h - 3.5, 10);
    set_color(cr, rgb(0x000000, 0.18));
    cairo_fill(cr);
    rounded_rect(cr, 1.5, 1.5 + dy, w - 3, h - 4.5, 10);
    fill_vgradient(cr, 1.5 + dy, h - 3 + dy, lighter(band, 0.2), darker(band, 0.06));
    set_color(cr, state == 1 ? rgb(0x3A8E2A) : rgb(0xA86A32));
    cairo_set_line_width(cr, state == 1 ? 2 : 1.4);
    cairo_stroke(cr);
    // The play mark: a green disc with a cream triangle.
    const double cx = 24, cy = h / 2 - 1 + dy, r = h * 0.32;
    const Rgb green = state == 3 ? rgb(0x9AA890) : state == 1 ? rgb(0x6FD04A) : rgb(0x5DB83A);
    ellipse(cr, cx, cy, r, r);
    fill_radial(cr, cx - r * 0.3, cy - r * 0.3, r * 1.4, lighter(green, 0.3), darker(green, 0.2));
    ellipse(cr, cx, cy, r, r);
    set_color(cr, darker(green, 0.5));
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - r * 0.35, cy - r * 0.5);
    cairo_line_to(cr, cx + r * 0.55, cy);
    cairo_line_to(cr, cx - r * 0.35, cy + r * 0.5);
    cairo_close_path(cr);
    set_color(cr, rgb(0xFFF6DC));
    cairo_fill(cr);
}

} // namespace

void make_lobby_replays(const std::filesystem::path& gfx)
{
    Atlas a("LobbyReplays");
    const char* const suffix[] = {"_N", "_O", "_P", "_D"};
    for (int s = 0; s < 4; ++s)
        a.add(std::string("LobbyReplayRow") + suffix[s], 720, 44, [s](cairo_t* cr) { replay_row(cr, 720, 44, s); });
    a.add("LobbyReplayBarBk", 256, 20, [](cairo_t* cr) {
        rounded_rect(cr, 1, 1, 254, 18, 9);
        fill_vgradient(cr, 1, 19, rgb(0x8A5A2A), rgb(0xC08850));
        set_color(cr, rgb(0x5A3414));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    });
    a.add("LobbyReplayBar", 256, 20, [](cairo_t* cr) {
        rounded_rect(cr, 3, 3, 250, 14, 7);
        fill_vgradient(cr, 3, 17, rgb(0x9BE878), rgb(0x3A8E2A));
        rounded_rect(cr, 6, 4, 244, 5, 3);
        set_color(cr, rgb(0xFFFFFF, 0.4));
        cairo_fill(cr);
    });
    a.write(gfx);
}

} // namespace assetgen
