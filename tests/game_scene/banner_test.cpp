// The scrolling system text must be readable on every act: its pale letters
// run over a shaded band, and the contrast between the letters and what is
// behind them is measured on the drawn picture of each of the four acts.
#include "scene_fixture.h"

#include "layers/Rain_Layer.h"
#include "layers/Snow_Layer.h"

#include "KiveRoot.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#include "RenderModules/KiveRenderSystemGl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace scene_test {
namespace {

// Relative luminance of a 0xAARRGGBB pixel (sRGB).
double luminance(std::uint32_t argb)
{
    const auto channel = [](std::uint32_t v) {
        const double c = v / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel((argb >> 16) & 0xFF) + 0.7152 * channel((argb >> 8) & 0xFF) +
           0.0722 * channel(argb & 0xFF);
}

double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

class Banner : public Scene_Test {
protected:
    static kive::Widget* widget(const char* name) { return kive::Widget_Manager::singleton()->find_widget(name); }

    // The scene and the widgets drawn into the back buffer, rows top down.
    std::vector<std::uint32_t> picture()
    {
        auto* gl = dynamic_cast<kive::Render_System_Gl*>(kive::Root::singleton()->render_system());
        EXPECT_NE(gl, nullptr);
        if (!gl || !gl->begin_scene())
            return {};
        gl->clear(0);
        scene().draw();
        kive::Widget_Manager::singleton()->draw();
        std::vector<std::uint32_t> pixels = gl->read_pixels(0, 0, 1024, 768);
        gl->end_scene();
        return pixels;
    }

    // The median contrast between the letters' cores and what is drawn
    // behind them: the pixels the text changes, each against itself in the
    // picture without the text; the faint edges of the letters are left out.
    double text_contrast(bool band)
    {
        kive::Widget* text = widget("BonusText");
        kive::Widget* shade = widget("BonusBand");
        const std::vector<std::uint32_t> with_text = picture();
        text->set_visible(false);
        if (!band && shade)
            shade->set_visible(false);
        const std::vector<std::uint32_t> behind = picture();
        text->set_visible(true);
        if (shade)
            shade->set_visible(band);

        const std::uint32_t letters = text->get_text_color().toint();
        std::vector<double> ratios;
        for (std::size_t i = 0; i < with_text.size() && i < behind.size(); ++i) {
            if (with_text[i] == behind[i])
                continue;
            // A core pixel is close to the letters' own colour.
            const double l = luminance(with_text[i]);
            if (contrast(l, luminance(letters | 0xFF000000u)) > 1.25)
                continue;
            ratios.push_back(contrast(l, luminance(behind[i])));
        }
        EXPECT_GT(ratios.size(), 200u) << "the text was drawn";
        if (ratios.empty())
            return 0.0;
        std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
        return ratios[ratios.size() / 2];
    }
};

// 4.5 to 1 is the usual least contrast for text to be read with ease.
TEST_F(Banner, TheSystemTextReadsOnEveryAct)
{
    ASSERT_NE(widget("BonusBand"), nullptr) << "the window file gives the band";
    for (std::uint8_t act = 0; act < 4; ++act) {
        SCOPED_TRACE("act " + std::to_string(act));
        ASSERT_TRUE(game_scene(act));
        frames(30);  // the act's picture in place
        scene().rain_layer()->stop();
        scene().snow_layer()->stop();
        Event_Manager::singleton()->fire(GAMEMAIN_SYSTEMMSG_BONUS,
                                         ("恭喜 锤子手 敲中金鼠 赢得 5000 金币! " + std::to_string(act)).c_str());
        frames(1);
        kive::Widget* text = widget("BonusText");
        ASSERT_TRUE(text->is_visible());
        // Held in the middle of the field, over the act's brightest ground.
        text->remove_all_action();
        widget("BonusBand")->remove_all_action();
        text->set_position(kive::Point(512.0f, 200.0f));
        frames(1);
        ASSERT_TRUE(widget("BonusBand")->is_visible()) << "the band runs with the text";

        const double shaded = text_contrast(true);
        const double bare = text_contrast(false);
        RecordProperty("act" + std::to_string(act) + "_contrast", std::to_string(shaded));
        EXPECT_GE(shaded, 4.5) << "bare text: " << bare;
        std::printf("act %d: contrast %.2f with the band, %.2f bare\n", act, shaded, bare);

        // Gone with its text.
        text->set_visible(false);
        frames(1);
        EXPECT_FALSE(widget("BonusBand")->is_visible());
    }
}

} // namespace
} // namespace scene_test
