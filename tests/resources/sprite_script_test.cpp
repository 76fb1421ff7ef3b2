// Sprite scripts through pack lists, plain and scrambled, and a second run
// refused at its first definition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KiveAnimationResource.h"
#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSpriteResource.h"
#include "test_files.h"

using kive::Animation_Resource;
using kive::Animation_Resource_Manager;
using kive::Resource;
using kive::Resource_Load;
using kive::Sprite_Resource;
using kive::Sprite_Resource_Manager;
using Names = std::vector<std::string>;

namespace {

// A root as the game makes it, with the plain provider; every resource made
// in a test is destroyed with it.
class Script_Test : public ::testing::Test {
protected:
    // Members are built in the order of their declaration, so the folder exists when the root is
    // given a path inside it.
    Script_Test() : root_(dir_.path() + "/Kive.cfg") { root_.set_encrypt_resource(false); }
    // Runs while root_ is still alive, since members are destroyed after this body.
    ~Script_Test() override { Resource_Load::singleton()->destroy_all_resource(); }

    static Sprite_Resource* sprite(const std::string& name)
    {
        // The unchecked cast relies on this manager holding sprites only. An unknown name gives
        // null, which tests use to show that something was not registered.
        return static_cast<Sprite_Resource*>(Sprite_Resource_Manager::singleton()->get_resource(name));
    }
    static Animation_Resource* animation(const std::string& name)
    {
        return static_cast<Animation_Resource*>(
            Animation_Resource_Manager::singleton()->get_resource(name));
    }
    // Turns each resource into type and name, such as sprite:Button, so one comparison covers
    // kind, name and order.
    static Names names_of(const std::vector<Resource*>& resources)
    {
        Names names;
        for (const Resource* r : resources)
            names.push_back(r->get_resource_type() + ":" + r->get_name());
        return names;
    }
    // Sprites and animations of a loaded copy of main.sprite rooted at dir.
    void expect_main_script(const std::string& dir, const std::vector<Resource*>& created)
    {
        // Late is defined after the animation Blink in the script but reported before it: the
        // sprites of a script are all made first, then its animations. That is what lets a key
        // frame name a sprite defined further down.
        EXPECT_EQ(names_of(created), (Names{"sprite:Button", "sprite:Panel", "sprite:Late",
                                            "animation:Blink", "animation:Idle"}));
        // Running a script prepares resources without loading them, which is why the texture below
        // is still null.
        for (const Resource* r : created)
            EXPECT_EQ(r->get_load_state(), Resource::state_prepared) << r->get_name();
        // The count spans the managers: three sprites and two animations.
        EXPECT_EQ(Resource_Load::singleton()->number_resource(), 5u);
        EXPECT_EQ(sprite("lowercase"), nullptr);

        const Sprite_Resource* button = sprite("Button");
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(button, nullptr);
        // The image name is taken relative to the folder of the script, so main.png named in
        // dir/ui/main.sprite becomes dir/ui/main.png. Late shows the same with a subfolder.
        EXPECT_EQ(button->get_texture_filename(), dir + "/ui/main.png");
        EXPECT_FLOAT_EQ(button->get_texture_pos().x, 10.0f);
        EXPECT_FLOAT_EQ(button->get_texture_pos().y, 20.0f);
        EXPECT_FLOAT_EQ(button->get_texture_size().width, 30.0f);
        EXPECT_FLOAT_EQ(button->get_texture_size().height, 40.0f);
        EXPECT_EQ(button->get_blend(), kive::BLEND_ADDITIVE);
        EXPECT_FLOAT_EQ(button->get_rotation(), 1.5f);
        // ColorRect, Hot, Flip and SrcRect are accepted and change nothing.
        EXPECT_EQ(button->get_color().toint(), 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(button->get_hot().x, 0.0f);
        EXPECT_FLOAT_EQ(button->get_flip().width, 0.0f);
        EXPECT_TRUE(button->get_src_rect() == kive::Rect());
        EXPECT_EQ(button->get_texture(), nullptr);

        const Sprite_Resource* panel = sprite("Panel");
        ASSERT_NE(panel, nullptr);
        // Panel keeps the values a new sprite starts with: position 0 and size 1 by 1, whatever
        // the size of its image.
        EXPECT_FLOAT_EQ(panel->get_texture_pos().x, 0.0f);
        EXPECT_FLOAT_EQ(panel->get_texture_size().width, 1.0f);
        EXPECT_FLOAT_EQ(panel->get_texture_size().height, 1.0f);
        EXPECT_EQ(sprite("Late")->get_texture_filename(), dir + "/ui/sub/other.png");

        const Animation_Resource* blink = animation("Blink");
        ASSERT_NE(blink, nullptr);
        EXPECT_FLOAT_EQ(blink->get_duration(), 0.6f);
        // Document order kept; the frame naming no sprite is dropped; a
        // sprite defined after the animation is found.
        ASSERT_EQ(blink->number_of_keyframe(), 3);
        const char* frames[] = {"Button", "Panel", "Late"};
        const float times[] = {0.3f, 0.1f, 0.2f};
        for (int i = 0; i < 3; ++i) {
            // Pointers are compared, not names: a key frame refers to the registered sprite
            // itself.
            EXPECT_EQ(blink->get_keyframe(i)->get_value(), sprite(frames[i]));
            EXPECT_FLOAT_EQ(blink->get_keyframe(i)->get_time(), times[i]);
        }
        // An animation without frames is still created and registered, with a duration of 0.
        EXPECT_EQ(animation("Idle")->number_of_keyframe(), 0);
        EXPECT_FLOAT_EQ(animation("Idle")->get_duration(), 0.0f);
    }

    // A pack list naming the script, with lines that must load nothing.
    std::string write_pack_list(const std::string& dir)
    {
        // Four lines: the script, an empty one, the script's path in capitals and a name with
        // another extension. Only the first may be taken; five resources in the registry
        // afterwards show that the others added nothing.
        return dir_.write("Pack.res", dir + "/ui/main.sprite\n"
                                            "\n" +
                                          dir + "/ui/MAIN.SPRITE\n"
                                                "notes.txt\n");
    }

    test_files::Scratch_Dir dir_;
    kive::Root root_;
};

// Both trees must hold the same definitions, because expect_main_script checks them against the
// same values. Only the folder in the image paths differs.
const std::string plain_dir = test_files::fixture("pack");
const std::string scrambled_dir = SCRAMBLED_DIR;

} // namespace

// The list file lies in the scratch folder while the script lies in the fixture tree, so the
// script is found by the path written in the list.
TEST_F(Script_Test, PackListLoadsSpritesThenAnimations)
{
    std::vector<Resource*> created;
    ASSERT_TRUE(Resource_Load::singleton()->load_pack_list(write_pack_list(plain_dir), &created));
    expect_main_script(plain_dir, created);
}

TEST_F(Script_Test, ScrambledTreeLoadsThroughTheScramblingProvider)
{
    // The stored script really is scrambled: the plain provider cannot parse it.
    EXPECT_THROW(Resource_Load::singleton()->load_script(scrambled_dir + "/ui/main.sprite", nullptr),
                 kive::xml_error);
    // The failed parse registered nothing, so the five resources counted later all come from the
    // second attempt.
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 0u);

    // The provider can be switched on a living root, and the next script is read through the new
    // one.
    root_.set_encrypt_resource(true);
    ASSERT_TRUE(root_.get_encrypt_resource());
    std::vector<Resource*> created;
    ASSERT_TRUE(Resource_Load::singleton()->load_pack_list(write_pack_list(scrambled_dir), &created));
    expect_main_script(scrambled_dir, created);
}

TEST_F(Script_Test, SecondRunFailsAtTheFirstDefinition)
{
    const std::string script = plain_dir + "/ui/main.sprite";
    // The first run fills the registry with five resources; null is passed because its list of
    // created resources is not needed.
    Resource_Load::singleton()->load_script(script, nullptr);
    std::vector<Resource*> created;
    try {
        Resource_Load::singleton()->load_script(script, &created);
        // Reached only when load_script returns, so a missing exception is reported instead of
        // silently skipping the checks in the catch block.
        ADD_FAILURE() << "no error";
    } catch (const kive::resource_error& e) {
        EXPECT_STREQ(e.what(), "Button: sprite resource is created.");
        // The error carries the name of the source file that raised it. Searching for a part of it
        // keeps the check independent of folder and extension.
        EXPECT_NE(std::string(e.file()).find("KiveSpriteResourceManager"), std::string::npos);
    }
    // Button is the first definition, so the second run stops before it can create anything, and
    // the five resources of the first run stay.
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 5u);

    // The animation manager refuses its own duplicates the same way.
    try {
        // Calls the animation manager directly, because Resource_Load would run the sprites first
        // and stop at Button before reaching Blink.
        Animation_Resource_Manager::singleton()->load_script(script, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const kive::resource_error& e) {
        EXPECT_STREQ(e.what(), "Blink: animation resource is created.");
    }
}

TEST_F(Script_Test, OnlyExactExtensionsLoad)
{
    for (const char* name : {"/ui/MAIN.SPRITE", "/ui/main.Sprite", "/ui/main.res", "/ui/main", ""}) {
        // The last entry stands for a wholly empty path; the others are appended to the tree's
        // folder. Each of them is passed over without an exception, whether or not such a file
        // exists.
        const std::string path = *name ? plain_dir + name : std::string();
        Resource_Load::singleton()->load_script(path, nullptr);
    }
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 0u);
    // A pack list that cannot be found gives false, whereas a script that cannot be found raises
    // resource_error.
    EXPECT_FALSE(Resource_Load::singleton()->load_pack_list(dir_.path() + "/none.res", nullptr));
    EXPECT_FALSE(Resource_Load::singleton()->is_all_loaded_resource());
}

TEST_F(Script_Test, ImagePathsAreRelativeToTheScript)
{
    // A script named without any directory gives the image name alone.
    const std::string cwd_script = "rel-test.sprite";
    // The script has to lie in the current directory to be named without a folder, so the scratch
    // folder cannot clean it up. This destructor removes it on each way out, also when an ASSERT
    // returns early or an exception passes through.
    struct Cleanup {
        std::string name;
        ~Cleanup() { std::remove(name.c_str()); }
    } cleanup{cwd_script};
    {
        std::FILE* f = std::fopen(cwd_script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<S><Sprite Name=\"Here\" Imagefile=\"pic.png\"/></S>", f);
        // Closing writes out the buffered text before load_script opens the file.
        std::fclose(f);
    }
    Resource_Load::singleton()->load_script(cwd_script, nullptr);
    ASSERT_NE(sprite("Here"), nullptr);
    EXPECT_EQ(sprite("Here")->get_texture_filename(), "pic.png");
    // Here must be gone before the same script runs again, or its second definition would be
    // refused as a duplicate.
    Resource_Load::singleton()->destroy_all_resource();
    Resource_Load::singleton()->load_script("./" + cwd_script, nullptr);
    ASSERT_NE(sprite("Here"), nullptr);
    // The folder part is kept as written and not tidied: ./rel-test.sprite gives ./ and then
    // pic.png.
    EXPECT_EQ(sprite("Here")->get_texture_filename(), "./pic.png");
}

TEST_F(Script_Test, BadScriptsStopAtTheFailingDefinition)
{
    // created lists what load_script reported before the error, while sprites and animations list
    // what the registry holds afterwards. The two can differ, as bad_time.sprite shows.
    struct Case {
        const char* file;
        const char* message; // after the script path for parse errors
        bool parse_error;
        Names created;
        Names sprites;    // registered afterwards
        Names animations; // registered afterwards
    };
    // What came before the failing definition stays: the first Twin survives the second, and in
    // bad_duration.sprite both Frame and First remain. A file that does not parse leaves nothing
    // behind.
    const Case cases[] = {
        {"duplicate.sprite", "Twin: sprite resource is created.", false, {"sprite:Twin"}, {"Twin"}, {}},
        {"keyframe_outside.sprite", "Attempt to access null object.", false, {"sprite:Lone"}, {"Lone"}, {}},
        {"malformed.sprite", " an error occurred while parsing the xml document ", true, {}, {}, {}},
        {"empty.sprite", " an error occurred while parsing the xml document ", true, {}, {}, {}},
        {"blank.sprite", " an error occurred while parsing the xml document ", true, {}, {}, {}},
        {"bad_blend.sprite", "failed to convert attribute Blend with value add to integer.", false,
         {"sprite:Good"}, {"Good"}, {}},
        {"bad_rotation.sprite", "failed to convert attribute Rotation with value half to float.", false,
         {"sprite:Good"}, {"Good"}, {}},
        {"bad_rect.sprite", "failed to convert attribute ImageRect with value 1,2,3 to rect.", false,
         {"sprite:Good"}, {"Good"}, {}},
        {"bad_duration.sprite", "failed to convert attribute Duration with value long to float.", false,
         {"sprite:Frame", "animation:First"}, {"Frame"}, {"First"}},
        // The animation was created before its failing key frame: it stays
        // registered, unprepared, and is not reported as created.
        {"bad_time.sprite", "failed to convert attribute Time with value soon to float.", false,
         {"sprite:Frame"}, {"Frame"}, {"Partial"}},
    };
    // The common base class catches both resource and XML errors. For a parse error only the start
    // of the text is compared, since rfind from position 0 returns 0 just when the text begins
    // with that prefix; the other messages must match in full.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test_files::fixture("bad/") + c.file;
        std::vector<Resource*> created;
        try {
            Resource_Load::singleton()->load_script(path, &created);
            ADD_FAILURE() << "no error";
        } catch (const kive::base_error& e) {
            // A parse error goes on with the line and the library's reason.
            if (c.parse_error)
                EXPECT_EQ(std::string(e.what()).rfind(path + c.message + "(line ", 0), 0u) << e.what();
            else
                EXPECT_EQ(e.what(), std::string(c.message));
        }
        EXPECT_EQ(names_of(created), c.created);
        // The sum makes sure that nothing beyond the listed names was registered.
        EXPECT_EQ(Resource_Load::singleton()->number_resource(), c.sprites.size() + c.animations.size());
        for (const std::string& name : c.sprites)
            EXPECT_NE(sprite(name), nullptr) << name;
        for (const std::string& name : c.animations)
            EXPECT_NE(animation(name), nullptr) << name;
        // Names such as Good and Frame come back in several scripts and would be refused as
        // duplicates if the previous case were still registered.
        Resource_Load::singleton()->destroy_all_resource();
    }
    // Destruction goes by the registry, so the animation that was never reported as created is
    // gone too.
    EXPECT_EQ(animation("Partial"), nullptr);
}

TEST_F(Script_Test, PartialAnimationKeepsItsEarlierFrames)
{
    EXPECT_THROW(Resource_Load::singleton()->load_script(test_files::fixture("bad/bad_time.sprite"), nullptr),
                 kive::xml_error);
    ASSERT_NE(animation("Partial"), nullptr);
    // The failing Time value ended the run before the animation was prepared, so it still has its
    // first state. The frame read before the bad one is kept.
    EXPECT_EQ(animation("Partial")->get_load_state(), Resource::state_created);
    EXPECT_EQ(animation("Partial")->number_of_keyframe(), 1);
}

TEST_F(Script_Test, ErrorsCarryTheirSourceNames)
{
    try {
        Resource_Load::singleton()->load_script(test_files::fixture("bad/keyframe_outside.sprite"), nullptr);
    } catch (const kive::xml_error& e) {
        // The error for a key frame outside an animation is raised by the animation handler, and
        // the parse error below by the parser module, so file() tells the two stages apart.
        EXPECT_NE(std::string(e.file()).find("KiveAnimationXmlHandler"), std::string::npos) << e.file();
    }
    try {
        Resource_Load::singleton()->load_script(test_files::fixture("bad/malformed.sprite"), nullptr);
    } catch (const kive::xml_error& e) {
        EXPECT_NE(std::string(e.file()).find("XmlParserModules/KiveTinyXMLParser"), std::string::npos);
    }
    try {
        Resource_Load::singleton()->load_script(dir_.path() + "/missing.sprite", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const kive::resource_error& e) {
        // The message begins with the path exactly as it was passed in.
        EXPECT_EQ(e.what(), dir_.path() + "/missing.sprite does not exist");
    }
}

// A script that parses but holds no definitions is accepted, in contrast to the empty and blank
// scripts above, which are parse errors.
TEST_F(Script_Test, CommentsOnlyScriptDefinesNothing)
{
    std::vector<Resource*> created;
    Resource_Load::singleton()->load_script(test_files::fixture("bad/comments_only.sprite"), &created);
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 0u);
}

// Uses no fixture, because Script_Test would create a root. The loader and the two managers are
// made by hand, so the root is the only thing absent; the first check makes sure no earlier test
// left one alive.
TEST(Resource_Load_Without_Root, RefusesInsteadOfCrashing)
{
    EXPECT_EQ(kive::Root::singleton(), nullptr);
    Resource_Load load;
    Sprite_Resource_Manager sprites;
    Animation_Resource_Manager animations;
    try {
        load.load_script("./x.sprite", nullptr);
        ADD_FAILURE() << "no error";
    } catch (const kive::resource_error& e) {
        EXPECT_STREQ(e.what(), " Root::singleton object has not been created!");
    }
    Sprite_Resource s("s");
    // Loading a sprite directly needs the root as well, and the refusal must not leave it marked
    // as loaded.
    EXPECT_THROW(s.load(), kive::resource_error);
    EXPECT_FALSE(s.is_loaded());
}

TEST_F(Script_Test, SoundAndMusicScriptsGoToTheRootsManagers)
{
    const std::string sounds =
        dir_.write("fx.sound", "<Sounds><Sound Name=\"Hit\" Soundfile=\"hit.wav\"/></Sounds>");
    const std::string music =
        dir_.write("bg.music", "<Musics><Music Name=\"Theme\" Musicfile=\"theme.ogg\"/></Musics>");
    std::vector<Resource*> created;
    Resource_Load::singleton()->load_script(sounds, &created);
    Resource_Load::singleton()->load_script(music, &created);
    // The capital extension is passed over without an error, so created stays at two entries.
    Resource_Load::singleton()->load_script(dir_.write("fx.SOUND", ""), &created);
    EXPECT_EQ(created.size(), 2u);
    EXPECT_NE(root_.sound_manager()->get_resource("Hit"), nullptr);
    EXPECT_NE(root_.music_manager()->get_resource("Theme"), nullptr);
    // One sound and one music piece: the loader's count includes the managers owned by the root,
    // and destroy_all_resource below empties them too.
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 2u);
    Resource_Load::singleton()->destroy_all_resource();
    EXPECT_EQ(Resource_Load::singleton()->number_resource(), 0u);
}
