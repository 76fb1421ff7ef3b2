// ".font" scripts: both font kinds, the letters of image fonts, the system
// fonts folder fallback and every error message.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"

using namespace kive;

namespace {

// Loads small font scripts and checks the fonts, letters and exception texts that come of them.
// The fixture-based tests build their own Root before they use the manager singletons, and hand
// one list to the loaders so that its size tells how many resources were made. Successful loads
// are then looked up by name and cast to the expected font kind; failing ones go through a helper
// that returns the message.
const std::string fixtures = std::string(TEST_FIXTURES_DIR) + "/fonts/fixtures/";

class FontScriptTest : public ::testing::Test {
protected:
    FontScriptTest() : root("/nonexistent/Kive.cfg") {}

    // The message of the error that loading the script throws.
    template <typename Error>
    std::string error_of(const std::string& script)
    {
        // An exception that is not an Error escapes to the test framework and fails the test, so
        // the type is checked along with the text.
        try {
            Font_Manager::singleton()->load_script(fixtures + script, &created);
        } catch (const Error& e) {
            return e.what();
        }
        return "(no error)";
    }

    Root root;
    // The list holds raw pointers, so its end deletes no font.
    std::vector<Resource*> created;
};

} // namespace

TEST_F(FontScriptTest, PixmapFontLettersAndCellSize)
{
    ASSERT_NE(Font_Manager::singleton(), nullptr);
    Font_Manager::singleton()->load_script(fixtures + "digits.font", &created);
    ASSERT_EQ(created.size(), 1u);
    auto* font = dynamic_cast<Image_Font*>(Font_Manager::singleton()->get_resource("Digits"));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->get_load_state(), Resource::state_prepared);
    EXPECT_EQ(font->get_width(), 10);
    EXPECT_EQ(font->get_height(), 16);
    EXPECT_EQ(font->get_image_file(), fixtures + "digits.png");
    Font_Letter* two = font->get_letter('2');
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two->pos.x, 8);
    // The letter's own width of 9 counts here, not the font's cell width of 10.
    EXPECT_FLOAT_EQ(two->size.x, 9);
    EXPECT_FLOAT_EQ(two->size.y, 16);
    // An image font answers null for a letter it lacks, so callers must check.
    EXPECT_EQ(font->get_letter('Z'), nullptr);
}

TEST_F(FontScriptTest, ErrorsCarryTheirMessages)
{
    // Messages are compared character for character, spacing and spelling included.
    EXPECT_EQ(error_of<font_error>("dup_letter.font"), " letter is defined ");
    EXPECT_EQ(error_of<xml_error>("bad_type.font"), "no know font type.");
    EXPECT_EQ(error_of<xml_error>("letter_first.font"), "Attempt to access null object.");
    EXPECT_EQ(error_of<font_error>("missing_file.font"),
              system_fonts_folder() + "/no-such-font-anywhere.ttffont is not find!");
}

TEST_F(FontScriptTest, CreateResourceRefusesTakenNamesAndUnknownKinds)
{
    Font_Manager* fm = Font_Manager::singleton();
    fm->create_resource("Taken", Font_Manager::ttf_font);
    try {
        // The kind differs from the first call, so the name alone causes the refusal.
        fm->create_resource("Taken", Font_Manager::image_font);
        FAIL();
    } catch (const resource_error& e) {
        EXPECT_STREQ(e.what(), "Taken: font resource is created.");
    }
    try {
        fm->create_resource("Other", 7);
        FAIL();
    } catch (const resource_error& e) {
        EXPECT_STREQ(e.what(), "Other: no know font type");
    }
    // A refused kind must leave no entry behind under its name.
    EXPECT_EQ(fm->get_resource("Other"), nullptr);
}

TEST_F(FontScriptTest, TrueTypeFileFallsBackToTheSystemFontsFolder)
{
    Font_Manager::singleton()->load_script(fixtures + "cjk.font", &created);
    auto* font = dynamic_cast<Ttf_Font*>(Font_Manager::singleton()->get_resource("Cjk16"));
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->get_font_file().find("/wqy-microhei.ttc"), std::string::npos);
#ifdef _WIN32
    EXPECT_NE(font->get_font_file().find("\\Fonts/wqy-microhei.ttc"), std::string::npos) << font->get_font_file();
#else
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(font->get_font_file().rfind("/usr/share/fonts", 0), 0u);
#endif
    EXPECT_EQ(font->get_max_height(), 16);
    EXPECT_EQ(font->get_bearing_y(), 896);
}

TEST(SystemFonts, FindsOnlyPlainFileNames)
{
    // Passes only where this font is installed on the machine.
    EXPECT_FALSE(find_system_font("wqy-microhei.ttc").empty());
    EXPECT_TRUE(find_system_font("../etc/passwd").empty());
    EXPECT_TRUE(find_system_font("").empty());
}

TEST_F(FontScriptTest, ResourceLoadDispatchesFontScriptsAndCountsFonts)
{
    ASSERT_NE(Resource_Load::singleton(), nullptr);
    // Only the difference is checked, so resources that Root already holds do not matter.
    const unsigned before = Resource_Load::singleton()->number_resource();
    Resource_Load::singleton()->load_script(fixtures + "digits.font", &created);
    EXPECT_NE(Font_Manager::singleton()->get_resource("Digits"), nullptr);
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), before + 1);
    // The extension is compared exactly.
    Resource_Load::singleton()->load_script(fixtures + "digits.FONT", &created);
    // Still the one font from the first call: the upper-case extension is passed over without an
    // exception.
    EXPECT_EQ(created.size(), 1u);
}
