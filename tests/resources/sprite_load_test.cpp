// Sprite loading: textures read without a device, and unreadable images failing
// the load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"
#include "test_files.h"

using kive::Resource;
using kive::Resource_Load;
using kive::Sprite_Resource;

namespace {

// Loads sprites defined by scripts under a real root that has no window, and checks state and
// texture pointer before and after. Running a script registers the sprites; their own load then
// reads the image and attaches a texture, which the render system also finds by file name. The
// scratch folder is declared before the root, whose configuration path lies in it, and so outlives
// it.
class Sprite_Load_Test : public ::testing::Test {
protected:
    Sprite_Load_Test() : root_(dir_.path() + "/Kive.cfg") { root_.set_encrypt_resource(false); }
    ~Sprite_Load_Test() override
    {
        // Sprites point at textures the render system holds, so they go first. Both calls need the
        // root, which is destroyed only after this body.
        Resource_Load::singleton()->destroy_all_resource();
        root_.render_system()->remove_all_textures();
    }
    static Sprite_Resource* sprite(const std::string& name)
    {
        // The cast is unchecked and relies on this manager holding sprites only; an unknown name
        // gives null.
        return static_cast<Sprite_Resource*>(
            kive::Sprite_Resource_Manager::singleton()->get_resource(name));
    }

    test_files::Scratch_Dir dir_;
    kive::Root root_;
};

} // namespace

// load() only reads image bytes: no window or device exists here.
TEST_F(Sprite_Load_Test, LoadReadsTexturesWithoutADevice)
{
    ASSERT_EQ(root_.render_window(), nullptr);
    std::vector<Resource*> created;
    Resource_Load::singleton()->load_script(test_files::fixture("pack/ui/main.sprite"), &created);
    for (Resource* r : created)
        r->load();
    for (Resource* r : created)
        EXPECT_TRUE(r->is_loaded()) << r->get_name();
    // One texture per image file, shared by the sprites cut from it.
    ASSERT_NE(sprite("Button")->get_texture(), nullptr);
    EXPECT_EQ(sprite("Button")->get_texture(), sprite("Panel")->get_texture());
    EXPECT_NE(sprite("Late")->get_texture(), sprite("Button")->get_texture());
    EXPECT_EQ(root_.render_system()->get_texture(sprite("Late")->get_texture_filename()),
              sprite("Late")->get_texture());

    // Unloading changes the state but keeps the texture pointer, and loading again ends with the
    // same texture.
    kive::Render_Texture* texture = sprite("Button")->get_texture();
    sprite("Button")->unload();
    EXPECT_EQ(sprite("Button")->get_load_state(), Resource::state_unloaded);
    EXPECT_EQ(sprite("Button")->get_texture(), texture);
    sprite("Button")->load();
    EXPECT_EQ(sprite("Button")->get_texture(), texture);
}

TEST_F(Sprite_Load_Test, UnreadableImagesFailTheLoad)
{
    // A sprite without a usable image name is no script error; it is registered and fails only
    // when loaded.
    Resource_Load::singleton()->load_script(test_files::fixture("bad/no_imagefile.sprite"), nullptr);
    const std::string script = dir_.write("s.sprite", "<S><Sprite Name=\"Gone\" Imagefile=\"gone.png\"/></S>");
    Resource_Load::singleton()->load_script(script, nullptr);
    struct Case {
        const char* name;
        std::string message;
    };
    // A script's folder is taken without its drive ("C:" on Windows).
    std::string dir = dir_.path();
    // For example C:/tmp/x becomes /tmp/x; the size check keeps the index in range.
    if (dir.size() > 1 && dir[1] == ':')
        dir.erase(0, 2);
    const Case cases[] = {
        {"Blank", "File name supplied for data loading must be valid"},
        {"Plain", "File name supplied for data loading must be valid"},
        {"Gone", dir + "/gone.png does not exist"},
    };
    for (const Case& c : cases) {
        Sprite_Resource* s = sprite(c.name);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_TRUE(s->is_prepared()) << c.name;
        try {
            s->load();
            ADD_FAILURE() << "no error for " << c.name;
        } catch (const kive::resource_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // A failed load leaves the sprite prepared, as it was before, and without a texture.
        EXPECT_TRUE(s->is_prepared()) << c.name;
        EXPECT_EQ(s->get_texture(), nullptr);
    }
    // The size read from the script survives the failed load.
    EXPECT_FLOAT_EQ(sprite("Blank")->get_texture_size().width, 30.0f);
}
