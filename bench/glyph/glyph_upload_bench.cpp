// Renders 500 distinct CJK letters into a fresh TrueType font, once with the
// whole 1024 x 1024 cache uploaded after every letter and once with only the
// changed rectangle, in the same process and window, and prints the ratio.
// Run from build/stage with SDL_VIDEODRIVER=offscreen.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveRoot.h"

using namespace kive;

namespace {

double render_letters(Glyph_Upload mode, const std::string& name)
{
    auto* font = dynamic_cast<Ttf_Font*>(Font_Manager::singleton()->get_resource(name));
    font->load();
    font->set_glyph_upload(mode);
    font->get_letter('A'); // the first letter always uploads the whole cache
    const auto start = std::chrono::steady_clock::now();
    for (unsigned short code = 0x4E00; code < 0x4E00 + 500; ++code)
        font->get_letter(code);
    const auto end = std::chrono::steady_clock::now();
    font->unload();
    return std::chrono::duration<double, std::milli>(end - start).count();
}

} // namespace

int main()
{
    const std::string script = "/tmp/kive-glyph-bench.font";
    {
        std::ofstream out(script);
        out << "<Fonts>\n";
        for (const char* name : {"Whole", "Partial"})
            out << "<Font Type=\"FreeType\" Name=\"" << name
                << "\" Width=\"16\" Height=\"16\" MaxWidth=\"16\" MaxHeight=\"18\" BearingY=\"896\""
                   " Filename=\"wqy-microhei.ttc\"/>\n";
        out << "</Fonts>\n";
    }
    Root root("/nonexistent/Kive.cfg");
    root.initialise("glyph upload bench");
    std::vector<Resource*> created;
    Font_Manager::singleton()->load_script(script, &created);
    const double whole = render_letters(Glyph_Upload::whole, "Whole");
    const double partial = render_letters(Glyph_Upload::changed_rect, "Partial");
    std::printf("500 letters, whole-cache upload:   %8.1f ms\n", whole);
    std::printf("500 letters, changed-rect upload:  %8.1f ms\n", partial);
    std::printf("glyph upload ratio whole/partial: %.1f\n", partial > 0 ? whole / partial : 0.0);
    return 0;
}
