// Building widget trees from .ui files: kinds, nesting through other
// elements, attribute defaults and conversions, and the errors that stop a
// build part way.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "KiveError.h"
#include "KiveLabel.h"
#include "KiveUIBuilder.h"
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

std::string fixture(const std::string& name)
{
    return std::string(TEST_FIXTURES_DIR) + "/widgets/fixtures/" + name;
}

class Builder_Test : public widget_test::Widget_Fixture {
protected:
    Builder_Test()
    {
        define_sprite("Panel", 64, 32);
        define_font();
    }

    template <typename W>
    W* get(const std::string& name)
    {
        W* w = dynamic_cast<W*>(manager_->get_widget(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(Builder_Test, BuildsTheTreeWithItsKindsAndAttributes)
{
    UI_Builder{fixture("main.ui")};
    EXPECT_EQ(manager_->widget_count(), 11u);

    Window* main = get<Window>("MainFrame");
    EXPECT_EQ(main->get_parent(), nullptr);
    EXPECT_FLOAT_EQ(main->get_position().x, 512);
    EXPECT_FLOAT_EQ(main->get_size().height, 768);
    EXPECT_FLOAT_EQ(main->get_hot().x, 0.5f);
    EXPECT_FLOAT_EQ(main->get_hot().y, 0.5f);
    // The attribute's default (false) is applied over the window's own.
    EXPECT_FALSE(main->is_movable());

    Button* ok = get<Button>("MainFrame/Ok");
    EXPECT_EQ(ok->get_parent(), main);
    EXPECT_FLOAT_EQ(ok->get_position().y, -50);
    EXPECT_FALSE(ok->is_enabled());

    // Nesting through elements that are not widgets.
    Button* in_group = get<Button>("MainFrame/InGroup");
    EXPECT_EQ(in_group->get_parent(), main);
    EXPECT_EQ(in_group->get_text(), "ignored text");

    Window* setting = get<Window>("SettingWin");
    EXPECT_EQ(setting->get_parent(), main);
    EXPECT_FALSE(setting->is_visible());
    EXPECT_TRUE(setting->is_movable());
    EXPECT_FLOAT_EQ(setting->get_hot().y, 1.0f);

    Static* title = get<Static>("SettingWin/Title");
    EXPECT_EQ(title->get_parent(), setting);
    EXPECT_FLOAT_EQ(title->get_size().width, 30); // follows its text, not Width
    EXPECT_FLOAT_EQ(title->get_position().x, 5);
    // #00FF0000: alpha 0 becomes opaque red.
    EXPECT_EQ(title->get_text_color().alpha(), 255);
    EXPECT_EQ(title->get_text_color().red(), 255);
    EXPECT_EQ(title->get_text_color().blue(), 0);
    // FF0000FF without the "#": the first digit is lost, F0000FF read.
    const Color& blue = get<Static>("SettingWin/Blue")->get_text_color();
    EXPECT_EQ(blue.alpha(), 15);
    EXPECT_EQ(blue.red(), 0);
    EXPECT_EQ(blue.blue(), 255);

    Edit* password = get<Edit>("SettingWin/Password");
    EXPECT_EQ(password->get_text(), "abc");
    EXPECT_EQ(password->get_limit_text(), 3);
    EXPECT_EQ(password->get_format(), Edit::ES_MASK_CHARACTER | Edit::ES_SINGLELINE);
    EXPECT_EQ(password->get_text_label()->get_text(), "***");
    Edit* nick = get<Edit>("SettingWin/Nick");
    EXPECT_EQ(nick->get_format(), Edit::ES_IME_AVAILABLE);
    EXPECT_EQ(nick->get_text_color().red(), 255);

    EXPECT_TRUE(get<Checkbox>("SettingWin/Sound")->is_checked());
    EXPECT_FLOAT_EQ(get<Slider>("SettingWin/Volume")->get_value(), 1.0f);
    EXPECT_FLOAT_EQ(get<Progress>("SettingWin/Rage")->get_value(), 0.25f);

    // Everything built shares the manager's focus handler.
    manager_->set_root_widget(main);
    EXPECT_EQ(title->get_focus_handler(), manager_->get_focus_handler());
}

TEST_F(Builder_Test, TopLevelWidgetsStayParentless)
{
    UI_Builder{fixture("two_windows.ui")};
    EXPECT_EQ(get<Window>("Left")->get_parent(), nullptr);
    EXPECT_EQ(get<Window>("Right")->get_parent(), nullptr);
}

TEST_F(Builder_Test, FormatFlags)
{
    const struct {
        const char* text;
        int bits;
    } cases[] = {
        {"", 0},
        {"ES_MASK_CHARACTER|ES_SINGLELINE", 6},
        {"ES_IME_AVAILABLE||FOO", 1},
        {"|ES_SINGLELINE|", 4},
        {"es_singleline", 0}, // case matters
        {"ES_IME_AVAILABLE|ES_MASK_CHARACTER|ES_SINGLELINE", 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UI_Builder::parse_format(c.text), c.bits) << c.text;
    // Only the first 255 characters are read.
    const std::string padded = std::string(250, '|') + "ES_SINGLELINE";
    EXPECT_EQ(UI_Builder::parse_format(padded), 0);
}

TEST_F(Builder_Test, ABadValueStopsTheBuildBeforeTheWidgetExists)
{
    try {
        UI_Builder{fixture("bad_bool.ui")};
        ADD_FAILURE() << "no error";
    } catch (const xml_error& e) {
        EXPECT_EQ(std::string(e.what()), fixture("bad_bool.ui") + ": Button \"Bad\" in \"Outer\": "
                                         "attribute Visible: failed to convert attribute with "
                                         "value to bool.");
    }
    EXPECT_EQ(get<Button>("Good")->get_parent(), manager_->get_widget("Outer"));
    EXPECT_EQ(manager_->find_widget("Bad"), nullptr);
    EXPECT_EQ(manager_->find_widget("After"), nullptr);
    EXPECT_THROW(UI_Builder{fixture("bad_number.ui")}, xml_error);
    EXPECT_EQ(manager_->find_widget("S"), nullptr);
}

TEST_F(Builder_Test, AnUnknownImageLeavesTheWidgetRegisteredButUnattached)
{
    try {
        UI_Builder{fixture("bad_image.ui")};
        ADD_FAILURE() << "no error";
    } catch (const scene_error& e) {
        EXPECT_EQ(std::string(e.what()), fixture("bad_image.ui") + ": Button \"Broken\" in "
                                         "\"Outer\": attribute NormalImage: NoSuchSprite sprite "
                                         "resource not find");
    }
    EXPECT_EQ(get<Button>("Broken")->get_parent(), nullptr);
    EXPECT_EQ(manager_->get_widget("Outer")->get_child_count(), 0);
    EXPECT_EQ(manager_->find_widget("After"), nullptr);
}

TEST_F(Builder_Test, DuplicateNamesMissingAndBrokenFiles)
{
    try {
        UI_Builder{fixture("duplicate.ui")};
        ADD_FAILURE() << "no error";
    } catch (const scene_error& e) {
        EXPECT_EQ(std::string(e.what()), fixture("duplicate.ui") + ": Button \"Twice\" in "
                                         "\"Twice\": attribute Name: Twice widget already "
                                         "exists.");
    }
    EXPECT_EQ(manager_->get_widget("Twice")->get_child_count(), 0);
    EXPECT_THROW(UI_Builder{fixture("no_such_file.ui")}, resource_error);
    EXPECT_THROW(UI_Builder{fixture("truncated.ui")}, xml_error);
}

// Every refusal says where: the file, the element and the widget's name (and
// the widget it sits in, which tells unnamed widgets apart), the attribute.
TEST_F(Builder_Test, ErrorsNameTheFileTheWidgetAndTheAttribute)
{
    const std::string dir = ::testing::TempDir();
    std::string statics;
    for (int i = 0; i < 4096; ++i)
        statics += "<Static Name=\"s" + std::to_string(i) + "\"/>";
    const struct {
        std::string text;
        const char* message; // after the file name
    } cases[] = {
        // What one file may build is bounded: a label of 300,000 characters
        // or a hundred thousand widgets would cost gigabytes or minutes.
        {"<Static Name=\"S\" Text=\"" + std::string(300000, 'x') + "\"/>",
         ": Static \"S\": attribute Text: 300000 bytes of text, more than the 4096 a widget may show."},
        {"<Window Name=\"W\">" + statics + "</Window>",
         ": Static \"s4095\" in \"W\": more than 4096 widgets in one file."},
        {"<Window Name=\"W\"><Static/><Static/></Window>",
         ": Static \"\" in \"W\": attribute Name:  widget already exists."},
        {"<Window Name=\"W\" Font=\"NoSuchFont\"/>",
         ": Window \"W\": attribute Font: no font named NoSuchFont."},
        {"<Static Name=\"S\" Color=\"#FF00FF00A\"/>",
         ": Static \"S\": attribute Color: colour #FF00FF00A has more than 8 hexadecimal digits."},
        {"<Edit Name=\"E\" LimitText=\"many\"/>",
         ": Edit \"E\": attribute LimitText: failed to convert attribute LimitText with value "
         "many to integer."},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = dir + "/builder-error-" + std::to_string(n++) + ".ui";
        {
            std::ofstream out(file);
            out << c.text;
        }
        try {
            UI_Builder{file};
            ADD_FAILURE() << c.text.substr(0, 80) << ": no error";
        } catch (const base_error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, 400), file + c.message) << c.text.substr(0, 80);
        }
        manager_->destroy_all_widgets();
        std::remove(file.c_str());
    }
}

// Colour text is "#" and up to 8 hexadecimal digits; nothing else counts as
// part of the number.
TEST_F(Builder_Test, ColourTextReadsOnlyPlainHexadecimalDigits)
{
    const struct {
        const char* text;
        std::uint32_t argb;
        bool whole;
    } cases[] = {
        {"#80FF0000", 0x80FF0000u, true},
        {"#00FF0000", 0xFFFF0000u, true}, // alpha 0 reads as opaque
        {"FF0000FF", 0x0F0000FFu, true},  // the first character is always dropped
        {"#FF0000zz", 0xFFFF0000u, true}, // stops at the first other character
        {"#-1", 0xFF000000u, true},       // no sign
        {"# FF", 0xFF000000u, true},      // no blank
        {"#0xFF", 0xFF000000u, true},     // no "0x": reading stops at the x
        {"#", 0xFF000000u, true},
        {"#FFFFFFFF1", 0xFFFFFFFFu, false}, // a ninth digit does not fit
    };
    for (const auto& c : cases) {
        Color color;
        EXPECT_EQ(read_color_text(c.text, color), c.whole) << c.text;
        EXPECT_EQ(color.toint(), c.argb) << c.text;
    }
}

} // namespace
