// Sprite definitions turned into device textures on a real (offscreen) GL
// window, from the plain and the scrambled data trees, with the file reading
// on a loading thread while the main thread draws.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRenderTexture.h"
#include "KiveResourceLoad.h"
#include "KiveResourceProvider.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"
#include "test_files.h"

using kive::Resource;
using kive::Resource_Load;
using kive::Sprite_Resource;

namespace {

// Loads the same sprites from the plain and the scrambled tree, the test parameter choosing both
// the tree and the provider, and reads pixels back from the resulting textures. A script registers
// the sprites, load reads the image bytes on whichever thread calls it, and check_all_loaded then
// makes the textures on the main thread, which set up the window.
class Sprite_Texture_Test : public ::testing::TestWithParam<bool> {
protected:
    Sprite_Texture_Test() : root_(dir_.path() + "/Kive.cfg")
    {
        // Edits a copy of the current options and hands it back before initialise, so that the
        // window is opened with this size.
        kive::Config_Option options = *root_.config_options();
        options.width = 128;
        options.height = 96;
        root_.set_config_options(&options);
        root_.initialise("resources");
        root_.set_encrypt_resource(GetParam());
    }
    ~Sprite_Texture_Test() override
    {
        // Sprites go before the textures they point at, while the root and its device still exist.
        Resource_Load::singleton()->destroy_all_resource();
        root_.render_system()->remove_all_textures();
    }
    std::string data_dir() const { return GetParam() ? SCRAMBLED_DIR : test_files::fixture("pack"); }
    static Sprite_Resource* sprite(const std::string& name)
    {
        return static_cast<Sprite_Resource*>(
            kive::Sprite_Resource_Manager::singleton()->get_resource(name));
    }
    static unsigned pixel(kive::Render_Texture* texture, int x, int y)
    {
        unsigned* p = texture->lock(true, 0, 0, 0, 0);
        // A failed lock yields a value that matches none of the expected colors or alpha values,
        // so it shows up as a failed check.
        if (!p)
            return 0xDEADBEEFu;
        // The pitch is in bytes and a pixel takes 4: with a pitch of 512, pixel (10, 30) is
        // element 30 * 128 + 10 = 3850. The value is copied out before unlock ends access to the
        // memory.
        const unsigned value = p[y * (texture->get_pitch() / 4) + x];
        texture->unlock();
        return value;
    }

    test_files::Scratch_Dir dir_;
    kive::Root root_;
};

} // namespace

TEST_P(Sprite_Texture_Test, LoadingThreadReadsMainThreadMakesTextures)
{
    const std::string list =
        dir_.write("Game.res", data_dir() + "/ui/main.sprite\n");
    std::vector<Resource*> created;
    // Only this flag is shared while both threads run; created and failure are read after join.
    std::atomic<bool> done{false};
    std::string failure;
    std::thread loader([&] {
        // An exception leaving a thread function would end the program, so its text is kept for
        // the main thread. done is set after the catch, which lets the drawing loop end after a
        // failure too.
        try {
            Resource_Load::singleton()->load_pack_list(list, &created);
            for (Resource* r : created)
                r->load();
        } catch (const kive::base_error& e) {
            failure = e.what();
        }
        done = true;
    });
    // The main thread keeps drawing while the loader works.
    kive::Render_System& rs = *root_.render_system();
    int frames = 0;
    // Draws at least two frames even if the loader finishes first.
    while (!done || frames < 2) {
        if (rs.begin_scene()) {
            rs.clear(0xFF000000u);
            rs.end_scene();
        }
        ++frames;
    }
    loader.join();
    ASSERT_EQ(failure, "");
    ASSERT_EQ(created.size(), 5u);

    // Must run on this thread, after the loader has finished.
    Resource_Load::singleton()->check_all_loaded();
    kive::Render_Texture* main = sprite("Button")->get_texture();
    ASSERT_NE(main, nullptr);
    // A 100 x 60 image gets a 128 x 64 texture with the picture at the top left.
    EXPECT_EQ(main->get_size().width, 128.0f);
    EXPECT_EQ(main->get_size().height, 64.0f);
    EXPECT_EQ(pixel(main, 5, 5), 0xFF00FF00u);
    EXPECT_EQ(pixel(main, 10, 30), 0xFFFF0000u);
    EXPECT_EQ(pixel(main, 60, 30), 0xFF0000FFu);
    // Column 110 lies right of the 100-pixel picture, so its alpha, the top byte, must be 0.
    EXPECT_EQ(pixel(main, 110, 30) >> 24, 0u);
    kive::Render_Texture* other = sprite("Late")->get_texture();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->get_size().width, 8.0f);
    EXPECT_EQ(pixel(other, 3, 3) >> 24, 128u);

    // Finishing twice does no more work.
    Resource_Load::singleton()->check_all_loaded();
    EXPECT_EQ(main->get_size().width, 128.0f);
}

TEST_P(Sprite_Texture_Test, UndecodableImageFailsOnTheDrawingThread)
{
    dir_.write("junk.png", "this is no picture");
    const std::string script = dir_.write("junk.sprite", "<S><Sprite Name=\"Junk\" Imagefile=\"junk.png\"/></S>");
    if (GetParam()) {
        // The scrambling provider would unscramble them: store both scrambled.
        for (const char* name : {"junk.png", "junk.sprite"}) {
            std::string bytes = test_files::read_all(dir_.path() + "/" + name);
            // Takes the key from the root's own provider, the one that will read these files back.
            kive::Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(bytes.data()),
                                                      bytes.size(), root_.encrypt_provider()->get_key());
            dir_.write(name, bytes);
        }
    }
    Resource_Load::singleton()->load_script(script, nullptr);
    sprite("Junk")->load();
    // load does not decode, so junk bytes still count as loaded; the error comes only when the
    // texture is made.
    EXPECT_TRUE(sprite("Junk")->is_loaded());
    EXPECT_THROW(Resource_Load::singleton()->check_all_loaded(), kive::render_error);
}

// Names the two runs plain and scrambled in the test output.
INSTANTIATE_TEST_SUITE_P(Trees, Sprite_Texture_Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "scrambled" : "plain"; });
