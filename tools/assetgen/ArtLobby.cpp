// The lobby window's skin, in the game's wooden and green style: a plain
// glossy button (the lobby writes its own words on it) in its four states,
// a table's small Watch button, the ranking's page arrows,
// the meadow behind everything (the first act's scenery without its holes),
// the panel behind the pages, the entry fields, the chair tiles (free and
// taken) and the list's row band.
#include "Art.h"
#include "Atlas.h"
#include "Paint.h"
#include "SceneMap.h"

#include <vector>

namespace assetgen {

namespace {

const Rgb lobby_wood_light = rgb(0xE9B872), lobby_wood_dark = rgb(0xA86A32), lobby_wood_line = rgb(0x5A3414);
const Rgb lobby_cream = rgb(0xFFF6DC), lobby_cream_dark = rgb(0xF0DCAE);

void lobby_pill(cairo_t* cr, double w, double h, const Rgb& base, int state)
{
    const Rgb c = state == 1 ? lighter(base, 0.22) : state == 2 ? darker(base, 0.15)
                  : state == 3 ? mix(base, rgb(0xA0A0A0), 0.7) : base;
    const double dy = state == 2 ? 1.5 : 0;
    const double r = h * 0.42;
    if (state != 2) {
        rounded_rect(cr, 1.5, 3, w - 3, h - 3.5, r);
        set_color(cr, rgb(0x000000, 0.25));
        cairo_fill(cr);
    }
    rounded_rect(cr, 1.5, 1.5 + dy, w - 3, h - 4.5, r);
    fill_vgradient(cr, 1.5 + dy, h - 3 + dy, lighter(c, 0.25), darker(c, 0.12));
    set_color(cr, darker(base, 0.55));
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    rounded_rect(cr, 5, 3.5 + dy, w - 10, (h - 6) * 0.42, r * 0.7);
    set_color(cr, rgb(0xFFFFFF, state == 3 ? 0.2 : 0.38));
    cairo_fill(cr);
}

void lobby_sheet(cairo_t* cr, double w, double h, double r)
{
    rounded_rect(cr, 2, 4, w - 4, h - 4, r);
    set_color(cr, rgb(0x000000, 0.3));
    cairo_fill(cr);
    rounded_rect(cr, 1.5, 1.5, w - 3, h - 5, r);
    fill_vgradient(cr, 0, h, lobby_wood_light, lobby_wood_dark);
    set_color(cr, lobby_wood_line);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    rounded_rect(cr, 9, 9, w - 18, h - 21, r * 0.6);
    fill_vgradient(cr, 9, h - 12, lobby_cream, lobby_cream_dark);
    set_color(cr, rgb(0x8A5A2A, 0.8));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

} // namespace

void make_lobby(const std::filesystem::path& gfx)
{
    Atlas back("LobbyBack");
    back.add("LobbyBack", 1000, 700, [](cairo_t* cr) {
        const std::vector<Hole> none;
        cairo_scale(cr, 1000.0 / scene_w, 700.0 / scene_h);
        draw_scenery(cr, 0, none);
    });
    back.write(gfx);

    Atlas a("Lobby");
    const char* const suffix[] = {"_N", "_O", "_P", "_D"};
    for (int s = 0; s < 4; ++s) {
        a.add(std::string("LobbyBtn") + suffix[s], 160, 40,
              [s](cairo_t* cr) { lobby_pill(cr, 160, 40, rgb(0x5DB83A), s); });
        a.add(std::string("LobbyBtnRed") + suffix[s], 160, 40,
              [s](cairo_t* cr) { lobby_pill(cr, 160, 40, rgb(0xE0672E), s); });
        // A table's small sky-blue Watch button.
        a.add(std::string("LobbyLook") + suffix[s], 96, 26,
              [s](cairo_t* cr) { lobby_pill(cr, 96, 26, rgb(0x3A8ED8), s); });
        // The ranking's page buttons: a wooden pill with a cream arrow.
        for (int up = 0; up < 2; ++up)
            a.add(std::string(up ? "LobbyUp" : "LobbyDown") + suffix[s], 32, 26, [s, up](cairo_t* cr) {
                lobby_pill(cr, 32, 26, lobby_wood_dark, s);
                const double dy = s == 2 ? 1.5 : 0, tip = up ? 7 : 18, base = up ? 17 : 8;
                cairo_move_to(cr, 16, tip + dy);
                cairo_line_to(cr, 23, base + dy);
                cairo_line_to(cr, 9, base + dy);
                cairo_close_path(cr);
                set_color(cr, s == 3 ? rgb(0xC8B89A) : lobby_cream);
                cairo_fill(cr);
            });
    }
    a.add("LobbyPanel", 256, 256, [](cairo_t* cr) { lobby_sheet(cr, 256, 256, 20); });
    a.add("LobbyEdit", 128, 32, [](cairo_t* cr) {
        rounded_rect(cr, 1.5, 1.5, 125, 29, 6);
        fill_outline(cr, rgb(0xFFFFFF), rgb(0x8A5A2A), 1.5);
    });
    for (int s = 0; s < 4; ++s) {
        a.add(std::string("LobbyChairFree") + suffix[s], 128, 44, [s](cairo_t* cr) {
            rounded_rect(cr, 1.5, 1.5, 125, 41, 8);
            const Rgb c = s == 1 ? rgb(0xD8F5C0) : s == 2 ? rgb(0xB8E0A0) : rgb(0xEAF8DC);
            fill_outline(cr, c, rgb(0x3A8E2A), 1.5);
        });
        a.add(std::string("LobbyChairTaken") + suffix[s], 128, 44, [](cairo_t* cr) {
            rounded_rect(cr, 1.5, 1.5, 125, 41, 8);
            fill_outline(cr, rgb(0xF2E2C0), rgb(0x8A5A2A), 1.5);
        });
    }
    a.add("LobbyRow", 256, 52, [](cairo_t* cr) {
        rounded_rect(cr, 1, 1, 254, 50, 10);
        fill_outline(cr, rgb(0xFFF6DC, 0.85), rgb(0xA86A32), 1.2);
    });
    a.write(gfx);
}

} // namespace assetgen
