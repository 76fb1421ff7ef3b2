// assetgen-preview: composes a picture of the game screen from the staged
// data tree alone (sprite sheets, image fonts, scene map and Main.ui), with
// the placement rules the game and the widgets use. It shows how the art
// and the window layout fit together before the game itself can run.
//
//   assetgen-preview <stage/thumpit> <out.png> loading
//   assetgen-preview <stage/thumpit> <out.png> act <n> [rain|snow] [settings] [thunder] [tip] [widget names]
#include "Paint.h"

#include <cairo.h>
#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace assetgen;

namespace {

// A rectangle in texels, y down, on a sheet image. Font letters use it too but leave image empty,
// because the font holds the path.
struct Sprite_Def {
    std::string image;
    double x, y, w, h;
};

// Reads the sprite and font tables once at construction, then loads each PNG the first time
// something is drawn from it. Drawing calls look up a name and end in blit, which alone turns
// scene coordinates into cairo ones. The cached surfaces belong to this class.
class Stage {
public:
    explicit Stage(fs::path root) : root_(std::move(root))
    {
        for (auto& entry : fs::directory_iterator(root_ / "gfx"))
            if (entry.path().extension() == ".sprite") read_sprites(entry.path());
        read_image_font("GoldInfo");
        read_image_font("MoleGoldNumber");
    }
    ~Stage()
    {
        for (auto& [k, s] : images_) cairo_surface_destroy(s);
    }

    bool has(const std::string& name) const { return sprites_.count(name) != 0; }

    // Draws a sprite the way the engine does: hot spot, size, scale,
    // rotation and an optional source rectangle (x, y, w, h in texels).
    void draw(cairo_t* cr, const std::string& name, double x, double y, double hx = 0.5, double hy = 0.5,
              double w = -1, double h = -1, double scale = 1, double rot = 0, const double* src = nullptr,
              double alpha = 1)
    {
        auto it = sprites_.find(name);
        // An unknown name is reported and skipped, so the rest of the picture still gets drawn.
        if (it == sprites_.end()) {
            std::fprintf(stderr, "preview: no sprite %s\n", name.c_str());
            return;
        }
        const Sprite_Def& d = it->second;
        // src counts from the sprite's own corner, not the sheet's, which is why d.x and d.y are
        // added below. Without src the whole sprite is used.
        double sx = src ? src[0] : 0, sy = src ? src[1] : 0, sw = src ? src[2] : d.w, sh = src ? src[3] : d.h;
        // Only a negative size means the sprite's own size; zero stays zero and draws nothing.
        if (w < 0) w = d.w;
        if (h < 0) h = d.h;
        blit(cr, image(d.image), d.x + sx, d.y + sy, sw, sh, x, y, hx, hy, w, h, scale, rot, alpha);
    }

    // Centres the text on x and the line height on y. Letters are looked up byte by byte, so only
    // single-byte characters work. One the font lacks gets an empty entry of width 0, which blit
    // skips.
    void text_image_font(cairo_t* cr, const std::string& font, const std::string& text, double x, double y,
                         const Rgb& tint)
    {
        auto& f = fonts_[font];
        double width = 0;
        for (char c : text) width += f.letters[c].w;
        double pen = x - width / 2;
        for (char c : text) {
            const Sprite_Def& l = f.letters[c];
            // Hot spot (0, 1) is the letter's top left corner, so the pen moves along the top of
            // the line.
            blit(cr, image(f.image), l.x, l.y, l.w, l.h, pen, y + f.height / 2, 0, 1, l.w, l.h, 1, 0, 1, &tint);
            pen += l.w;
        }
    }

private:
    cairo_surface_t* image(const std::string& rel)
    {
        auto it = images_.find(rel);
        if (it != images_.end()) return it->second;
        // Image paths begin with "thumpit/", so they resolve against the parent of root_. The
        // stage path must therefore end in that directory, without a trailing slash.
        cairo_surface_t* s = cairo_image_surface_create_from_png((root_.parent_path() / rel).c_str());
        images_[rel] = s;
        return s;
    }

    // Puts the hot spot at (x, y), then maps the texel rectangle tx, ty, tw, th onto a w x h box.
    // The transforms apply in the order written, so rotation and scale both turn around the hot
    // spot.
    void blit(cairo_t* cr, cairo_surface_t* img, double tx, double ty, double tw, double th, double x, double y,
              double hx, double hy, double w, double h, double scale, double rot, double alpha,
              const Rgb* tint = nullptr)
    {
        // Besides saving work, this keeps the divisions by tw and th below from failing and the
        // matrix from becoming singular.
        if (tw <= 0 || th <= 0 || w <= 0 || h <= 0) return;
        cairo_save(cr);
        // scene coordinates are y up from the bottom-left of 1024 x 768
        cairo_translate(cr, x, 768 - y);
        // Cairo turns clockwise on screen for positive angles; the minus makes positive rot
        // counter-clockwise, as fits a y-up scene.
        cairo_rotate(cr, -rot);
        cairo_scale(cr, scale, scale);
        // hy counts from the bottom edge: with h = 100 and hy = 0.25 the box reaches 75 above the
        // point and 25 below it.
        cairo_translate(cr, -w * hx, -(h - h * hy));
        // The whole sheet is the source, so without this clip the neighbouring sprites would show
        // as well.
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_clip(cr);
        cairo_scale(cr, w / tw, h / th);
        if (tint) {
            // The tint is worked out in a group, so its operators touch only the letter and not
            // the picture already drawn.
            cairo_push_group(cr);
            cairo_set_source_surface(cr, img, -tx, -ty);
            cairo_paint(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
            cairo_set_source_rgb(cr, tint->r, tint->g, tint->b);
            cairo_paint(cr);
            // Multiplying by an opaque colour also fills the transparent pixels. Masking with the
            // image's alpha once more cuts the tint back to the letter's shape.
            cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
            cairo_set_source_surface(cr, img, -tx, -ty);
            cairo_paint(cr);
            // Popping the group also brings back the operator from before the push, so the result
            // is painted over the picture normally.
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
        } else {
            cairo_set_source_surface(cr, img, -tx, -ty);
            cairo_paint_with_alpha(cr, alpha);
        }
        cairo_restore(cr);
    }

    // A file that fails to load is passed over. Every Sprite element needs ImageRect, Imagefile
    // and Name, and a repeated name replaces the earlier sprite.
    void read_sprites(const fs::path& file)
    {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS) return;
        for (auto* e = doc.RootElement()->FirstChildElement("Sprite"); e; e = e->NextSiblingElement("Sprite")) {
            Sprite_Def d;
            std::sscanf(e->Attribute("ImageRect"), "%lf,%lf,%lf,%lf", &d.x, &d.y, &d.w, &d.h);
            d.image = "thumpit/gfx/" + std::string(e->Attribute("Imagefile"));
            sprites_[e->Attribute("Name")] = d;
        }
    }

    // One bitmap font: a sheet, a line height and the letter rectangles keyed by character.
    struct Image_Font {
        std::string image;
        double height = 0;
        std::map<char, Sprite_Def> letters;
    };

    void read_image_font(const std::string& name)
    {
        tinyxml2::XMLDocument doc;
        if (doc.LoadFile((root_ / "font" / (name + ".font")).c_str()) != tinyxml2::XML_SUCCESS) return;
        auto* f = doc.RootElement()->FirstChildElement("Font");
        Image_Font font;
        font.image = "thumpit/font/" + std::string(f->Attribute("Filename"));
        font.height = f->DoubleAttribute("Height");
        for (auto* l = f->FirstChildElement("Letter"); l; l = l->NextSiblingElement("Letter")) {
            Sprite_Def d;
            std::sscanf(l->Attribute("ImageRect"), "%lf,%lf,%lf,%lf", &d.x, &d.y, &d.w, &d.h);
            // The ID is the character code, narrowed to char so that it matches the bytes
            // text_image_font looks up.
            font.letters[char(l->IntAttribute("ID"))] = d;
        }
        fonts_[name] = font;
    }

    fs::path root_;
    std::map<std::string, Sprite_Def> sprites_;
    std::map<std::string, cairo_surface_t*> images_;
    std::map<std::string, Image_Font> fonts_;
};

// Maps the font names used in the layout to pixel sizes; an unknown name gets 12.
double font_px(const std::string& font)
{
    static const std::map<std::string, double> sizes = {
        {"simsun1", 12}, {"simsun2", 14}, {"msyhbd1", 16}, {"msyhbd2", 22}};
    auto it = sizes.find(font);
    return it == sizes.end() ? 12 : it->second;
}

void ttf_text(cairo_t* cr, const std::string& text, const std::string& font, double x, double y, double hx,
              double hy, const Rgb& c)
{
    if (text.empty()) return;
    cairo_save(cr);
    cairo_select_font_face(cr, "WenQuanYi Micro Hei", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    double px = font_px(font);
    cairo_set_font_size(cr, px);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text.c_str(), &te);
    double h = px * 1.3;
    double left = x - te.x_advance * hx, top = (768 - y) - (h - h * hy);
    cairo_move_to(cr, left, top + px);
    set_color(cr, c);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

// Skips the first character and reads the rest as hex. The top byte of an eight-digit value is
// masked off, so "#FF3366CC" gives opaque 0x3366CC. Null or empty gives white.
Rgb parse_colour(const char* v)
{
    if (!v || !*v) return {1, 1, 1, 1};
    unsigned long argb = std::strtoul(v + 1, nullptr, 16);
    Rgb c = rgb(uint32_t(argb & 0xFFFFFF));
    return c;
}

// What the preview sets over the layout file: widgets forced open or shut, and the pictures, map
// name and bar level that draw_widgets puts in by widget name.
struct Ui_State {
    std::set<std::string> show, hide;
    std::string minimap = "MiniMap0", weather = "Weath0", map_name = "潘帕斯";
    double thunder = 0.35;
};

// Draws a list of siblings and, after each one, its children, so later widgets cover earlier ones
// and children cover their parent. Positions add up from the parent's hot spot, not its corner: a
// child at 10 inside a parent at 200 lands at 210.
void draw_widgets(cairo_t* cr, Stage& st, const tinyxml2::XMLElement* e, double px, double py, const Ui_State& ui)
{
    for (; e; e = e->NextSiblingElement()) {
        std::string kind = e->Name(), name = e->Attribute("Name") ? e->Attribute("Name") : "";
        bool visible = e->BoolAttribute("Visible", true);
        if (ui.show.count(name)) visible = true;
        if (ui.hide.count(name)) visible = false;
        // Skipping here also skips the children, so a hidden window takes its whole content with
        // it.
        if (!visible) continue;
        double x = px + e->DoubleAttribute("XPos"), y = py + e->DoubleAttribute("YPos");
        double w = e->DoubleAttribute("Width"), h = e->DoubleAttribute("Height");
        double hx = e->DoubleAttribute("XHot", 0.5), hy = e->DoubleAttribute("YHot", 0.5);
        auto img = [&](const char* a) { return std::string(e->Attribute(a) ? e->Attribute(a) : ""); };
        if (kind == "Window") {
            std::string bk = img("BkImage");
            if (name == "MiniMapWin/MiniMap") bk = ui.minimap;
            if (name == "MiniMapWin/WeatherImage") bk = ui.weather;
            if (!bk.empty()) st.draw(cr, bk, x, y, hx, hy, w, h);
        } else if (kind == "Button") {
            st.draw(cr, img("NormalImage"), x, y, hx, hy, w, h);
        } else if (kind == "Checkbox") {
            st.draw(cr, e->BoolAttribute("Checked") ? img("CheckedImage") : img("UncheckedImage"), x, y, 0.5, 0.5, w, h);
        } else if (kind == "Progress") {
            st.draw(cr, img("TrackImage"), x, y);
            double v = name == "ExpWin/Progress" ? ui.thunder : e->DoubleAttribute("Value");
            // Source and target share the same width, so the bar is cut off rather than squeezed:
            // v = 0.35 with w = 200 shows the left 70 texels.
            double src[4] = {0, 0, v * w, h};
            st.draw(cr, img("StepImage"), x - w / 2, y, 0, 0.5, v * w, h, 1, 0, src);
        } else if (kind == "Slider") {
            double v = e->DoubleAttribute("Value");
            st.draw(cr, img("TrackImage"), x, y, 0.5, 0.5, w, h);
            // Moves the thumb from the left end in whole pixels: with w = 100, v = 0 puts it at x
            // - 50 and v = 0.5 at x.
            st.draw(cr, img("ThumbImage"), x + std::floor(v * w) - w / 2, y);
        } else if (kind == "Static") {
            std::string text = e->Attribute("Text") ? e->Attribute("Text") : "";
            if (name == "MiniMapWin/MapName") text = ui.map_name;
            if (name == "CharHeadWin/CharName") text = "阿土";
            if (name == "LackGoldWin/Text") text = "金币不足请充值!";
            if (name == "SytemInfo/Info") text = "暂时未开放!";
            ttf_text(cr, text, e->Attribute("Font") ? e->Attribute("Font") : "", x, y, hx, hy,
                     parse_colour(e->Attribute("Color")));
        }
        // Runs for every visible element, also for kinds not drawn above, so their children still
        // appear.
        draw_widgets(cr, st, e->FirstChildElement(), x, y, ui);
    }
}

// mx, my is where the bottom centre of a mole stands; dx, dy is the centre of the bunker sprite
// drawn over it.
struct Hole_Pos {
    double mx, my, dx, dy;
};

// Reads one act's section and returns nine entries in hole order, whatever the file holds. A
// missing file, section or key gives coordinates of 0, not an error.
std::vector<Hole_Pos> read_holes(const fs::path& map, int act)
{
    std::FILE* f = std::fopen(map.c_str(), "r");
    std::map<std::string, double> kv;
    char line[256];
    std::string section, want = "act" + std::to_string(act);
    while (f && std::fgets(line, sizeof line, f)) {
        std::string l = line;
        if (l[0] == '[') {
            section = l.substr(1, l.find(']') - 1);
            continue;
        }
        size_t eq = l.find('=');
        // Keys are stored untrimmed, so a space before '=' would keep them from being found below.
        // atof stops by itself at the line ending.
        if (section == want && eq != std::string::npos) kv[l.substr(0, eq)] = std::atof(l.c_str() + eq + 1);
    }
    if (f) std::fclose(f);
    std::vector<Hole_Pos> holes;
    for (int h = 0; h < 9; ++h) {
        std::string k = std::to_string(h);
        holes.push_back({kv["MolePosX" + k], kv["MolePosY" + k], kv["HoleDownPosX" + k], kv["HoleDownPosY" + k]});
    }
    return holes;
}

// Fixed seeds repeat the same pattern on each run. The order of the draws matters: adding or
// swapping one rearranges the whole picture.
void weather(cairo_t* cr, Stage& st, bool snow)
{
    // The weather layers draw 10 x 10 cells of the sheet at 1.8 times.
    Rng rng(snow ? 5 : 6);
    for (int i = 0; i < 500; ++i) {
        double x = rng.below(1024), y = rng.below(738);
        int col = rng.below(10), row = rng.below(2);
        // Snow picks from the two rows at 0 and 10, rain keeps to the row at 20. Column 3 in row 1
        // gives the cell at (30, 10) for snow.
        double src[4] = {col * 10.0, snow ? row * 10.0 : 20.0, 10, 10};
        // 738 - y keeps cell centres between 1 and 738, clear of the top 30 pixels. Rain leans 0.2
        // radians clockwise.
        st.draw(cr, "WeatherRes", x, 738 - y, 0.5, 0.5, 10, 10, 1.8, snow ? 0 : -0.2, src);
    }
}

}  // namespace

// Paints back to front, so the order of the calls decides what covers what: scenery, moles with
// their bunkers, effects, seat panels, weather, window and last the hammer.
int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: assetgen-preview <stage/thumpit> <out.png> loading|act N [rain|snow] [settings] [thunder]\n");
        return 2;
    }
    fs::path root = argv[1];
    Stage st(root);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1024, 768);
    cairo_t* cr = cairo_create(out);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    std::string mode = argv[3];
    if (mode == "loading") {
        st.draw(cr, "Loading", 0, 0, 0, 0);
        // Hot spot (0, 1) puts the top left corner of the cursor at the given point.
        st.draw(cr, "Cursor", 600, 300, 0, 1);
    } else {
        int act = argc > 4 ? std::atoi(argv[4]) : 0;
        // When no options follow, the start is clamped to the end of argv and the set stays empty.
        std::set<std::string> opts(argv + 5 > argv + argc ? argv + argc : argv + 5, argv + argc);
        st.draw(cr, "SceneBack_" + std::to_string(act), 5, 5, 0, 0);
        auto holes = read_holes(root / "Scene" / "scenemap0.ini", act);
        // These three tables are indexed by hole: which mole, how far it is out (0 to 1) and which
        // frame.
        const int kinds[9] = {0, 3, 1, 5, 2, 4, 1, 0, 2};
        const double rise[9] = {1, 0.6, 0, 1, 1, 0.85, 1, 0, 0.4};
        const char* frames[9] = {"_0", "_0", "_0", "_10", "_2", "_0", "_9", "_0", "_3"};
        for (int h = 0; h < 9; ++h) {
            std::string mole = "Mole" + std::to_string(kinds[h]) + frames[h];
            if (rise[h] > 0) {
                // Takes only the top part of the mole and stands it on the hole position, so it
                // looks cut off by the ground: rise 0.6 shows the upper 69.6 of 116 texels.
                double src[4] = {0, 0, 100, 116 * rise[h]};
                st.draw(cr, mole, holes[size_t(h)].mx, holes[size_t(h)].my, 0.5, 0, 100, 116 * rise[h], 1, 0, src);
            }
            // Drawn after its mole so that it covers the mole's foot.
            st.draw(cr, "HoleBunker" + std::to_string(act) + "_" + std::to_string(h), holes[size_t(h)].dx,
                    holes[size_t(h)].dy);
        }
        // hit stars over the struck mole, a reward rising from it
        st.draw(cr, "StarYellow_2", holes[3].mx, holes[3].my + 116 + 10);
        st.text_image_font(cr, "MoleGoldNumber", "+40", holes[4].mx, holes[4].my + 150, {1, 1, 1, 1});
        // Four coins climb to the left in steps of 40 and 30; the last one, at mx - 180 and my +
        // 280, is gold.
        for (int c = 0; c < 4; ++c)
            st.draw(cr, c == 3 ? "CoinGold_2" : "CoinSilver_" + std::to_string(c * 2), holes[4].mx - 60 - c * 40,
                    holes[4].my + 190 + c * 30);
        // seat panels
        st.draw(cr, "InfoBack", 270, 650);
        const double light_x[4] = {79, 206, 333, 460}, label_x[4] = {81, 205, 333, 460}, ham_x[4] = {110, 237, 364, 492};
        const char* names[4] = {"阿土", "小花", "大锤哥", ""};
        const char* gold[4] = {"12860", "9420", "30150", ""};
        const int seat_kind[4] = {3, 1, 5, 0};
        for (int c = 0; c < 4; ++c) {
            // An empty name marks a free seat, which shows only the join sign.
            if (!*names[c]) {
                st.draw(cr, "JoinIn", light_x[c], 660);
                continue;
            }
            if (c == 0) st.draw(cr, "UserLight", light_x[c], 616);
            st.draw(cr, "Mole" + std::to_string(seat_kind[c]) + "_10", label_x[c], 664, 0.5, 0.5, -1, -1,
                    c == 0 ? 0.5 : 0.6);
            // c * 2 % 6 gives hammers 0, 2 and 4 for the three taken seats.
            st.draw(cr, "Hammer" + std::to_string(c * 2 % 6) + "_0", ham_x[c], 680, 0.5, 0.5, -1, -1, 0.3);
            ttf_text(cr, names[c], "simsun1", label_x[c], 624, 0.5, 0.5, {0, 0, 0, 1});
            st.text_image_font(cr, "GoldInfo", gold[c], label_x[c], 610, rgb(0xF1ECB2));
        }
        if (opts.count("rain")) weather(cr, st, false);
        if (opts.count("snow")) weather(cr, st, true);
        if (opts.count("thunder")) {
            st.draw(cr, "PropHammerEffect5_2", holes[1].mx, holes[1].my + 40, 0.6, 0.25);
            st.draw(cr, "Thunder", 512, 340);
        }
        // the window
        tinyxml2::XMLDocument ui_doc;
        ui_doc.LoadFile((root / "UI" / "Main.ui").c_str());
        Ui_State ui;
        // These are drawn whatever their Visible attribute says.
        for (const char* n : {"ToolBar", "ExpWin", "SettingBtn", "AutoPlayBtn", "CloseBtn", "MaxBtn", "MinBtn",
                              "InfoWin", "MiniMapWin", "RechargeGiftBtn"})
            ui.show.insert(n);
        // draw_widgets tests hide after show, so hide wins.
        for (const char* n : {"LeaderboardBtn", "SigninGiftBtn", "OnlineGiftBtn"}) ui.hide.insert(n);
        if (opts.count("settings")) ui.show.insert("SettingWin");
        if (opts.count("tip")) ui.show.insert("Tip2");
        for (const std::string& o : opts) ui.show.insert(o);  // any widget name opens that widget
        const char* map_names[4] = {"潘帕斯", "喜马拉雅", "毛里求斯", "卡哈马卡"};
        // The modulo keeps the index inside the table: act 5 takes the name of act 1. The sprite
        // names use act unchanged.
        ui.map_name = map_names[act % 4];
        ui.minimap = "MiniMap" + std::to_string(act);
        // If both options are given rain wins here, although both layers were drawn above.
        ui.weather = opts.count("rain") ? "Weath1" : opts.count("snow") ? "Weath2" : "Weath0";
        draw_widgets(cr, st, ui_doc.RootElement(), 0, 0, ui);
        // the hammer cursor
        st.draw(cr, opts.count("thunder") ? "HammerThor_0" : "Hammer3_1", holes[1].mx + 30,
                holes[1].my + 90);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(out, argv[2]);
    cairo_surface_destroy(out);
    return 0;
}
