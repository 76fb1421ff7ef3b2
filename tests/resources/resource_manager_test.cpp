// Resource_Manager: bulk and single operations in registry order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "KiveAnimationResource.h"
#include "KiveResource.h"
#include "KiveSpriteResource.h"

using kive::Resource;

namespace {

// Journals what a manager does to its resources and compares the sequence with the expected one.
// Test_Resource writes a line for load, unload, check and delete into the vector that journal
// points at; the fixture lends its own calls vector while a test runs, and Test_Manager creates
// and registers the resources. The remaining tests use no manager: they pin the state numbers and
// drive sprite and animation resources directly, without a root or a device.
std::vector<std::string>* journal = nullptr;

// Preparing and unpreparing only change the state and leave no journal line, so an expected
// sequence never has to mention them.
class Test_Resource : public Resource {
public:
    explicit Test_Resource(const std::string& name) : Resource(name, "test") {}
    // The name lives in the base class, which is destroyed after this body, so it can still be
    // written down here.
    ~Test_Resource() override { note("delete"); }
    void prepare() override { state_ = state_prepared; }
    void unprepare() override { state_ = state_unprepared; }
    void load() override
    {
        note("load");
        state_ = state_loaded;
    }
    void unload() override
    {
        note("unload");
        state_ = state_unloaded;
    }
    void check_loaded() override { note("check"); }

private:
    void note(const char* what)
    {
        // Without a fixture journal is null, and a resource then works without recording.
        if (journal)
            journal->push_back(std::string(what) + " " + name_);
    }
};

class Test_Manager : public kive::Resource_Manager {
public:
    Test_Manager() : Resource_Manager("test_resource", "*.test") {}
    // Deletes what is still registered while this class is still whole; virtual calls made from
    // the base destructor would no longer reach its overrides.
    ~Test_Manager() override { destroy_all_resource(); }
    bool load_script(const std::string&, std::vector<Resource*>*) override { return true; }
    Resource* create_resource(const std::string& name, int) override
    {
        // The pointer owns the new resource until it is registered. A name already taken makes
        // create_resource return null, and the refused object is deleted on the way out, which
        // itself writes a delete line.
        std::unique_ptr<Test_Resource> r(new Test_Resource(name));
        return register_resource(r.get()) ? r.release() : nullptr;
    }
};

class Resource_Manager_Test : public ::testing::Test {
protected:
    // A manager local to a test body dies before TearDown, so its last delete lines still land in
    // a live vector.
    void SetUp() override { journal = &calls; }
    void TearDown() override { journal = nullptr; }
    std::vector<std::string> calls;
};

} // namespace

// The names go in as bb, a, ccc, ab and come back as a, ab, bb, ccc in each pass, so the order of
// creation has no effect.
TEST_F(Resource_Manager_Test, BulkOperationsRunInRegistryOrder)
{
    Test_Manager m;
    for (const char* name : {"bb", "a", "ccc", "ab"})
        ASSERT_NE(m.create_resource(name, 0), nullptr);
    EXPECT_EQ(m.create_resource("a", 0), nullptr);
    EXPECT_EQ(m.number_resource(), 4u);
    // Drops the delete line left by the refused second a, so that the comparison starts with the
    // bulk load.
    calls.clear();
    m.load_all_resource();
    m.check_all_loaded();
    m.unload_all_resource();
    EXPECT_EQ(calls, (std::vector<std::string>{"load a", "load ab", "load bb", "load ccc", "check a",
                                               "check ab", "check bb", "check ccc", "unload a",
                                               "unload ab", "unload bb", "unload ccc"}));
    calls.clear();
    // Destruction goes resource by resource, unload then delete, rather than in two passes. The
    // unload comes again although all four were unloaded just before.
    m.destroy_all_resource();
    EXPECT_EQ(calls, (std::vector<std::string>{"unload a", "delete a", "unload ab", "delete ab",
                                               "unload bb", "delete bb", "unload ccc", "delete ccc"}));
    // The destructor of m destroys once more at the end of the scope, now with an empty registry.
    EXPECT_EQ(m.number_resource(), 0u);
}

TEST_F(Resource_Manager_Test, SingleResourceOperations)
{
    Test_Manager m;
    Resource* r = m.create_resource("x", 0);
    EXPECT_EQ(m.get_resource("x"), r);
    EXPECT_EQ(m.get_resource("y"), nullptr);
    EXPECT_EQ(r->get_load_state(), Resource::state_created);
    m.load_resource("x");
    // No y is registered: loading or destroying it raises nothing and leaves no line in the
    // journal.
    m.load_resource("y");
    EXPECT_TRUE(r->is_loaded());
    m.unload_resource("x");
    EXPECT_EQ(r->get_load_state(), Resource::state_unloaded);
    m.destroy_resource("y");
    // Deletes the object r points at, so from here on only the manager may be asked, not r.
    m.destroy_resource("x");
    // The second unload comes from destroy_resource, which unloads before deleting even when the
    // resource is unloaded already.
    EXPECT_EQ(calls, (std::vector<std::string>{"load x", "unload x", "unload x", "delete x"}));
    EXPECT_EQ(m.get_resource("x"), nullptr);
}

TEST_F(Resource_Manager_Test, AllLoadedMeansAtLeastOneLoaded)
{
    Test_Manager m;
    EXPECT_FALSE(m.is_all_loaded_resource());
    m.create_resource("one", 0);
    m.create_resource("two", 0);
    EXPECT_FALSE(m.is_all_loaded_resource());
    m.load_resource("one");
    // One of two resources is loaded and the answer is already true, so it does not mean that
    // every resource is ready.
    EXPECT_TRUE(m.is_all_loaded_resource());
}

// The checked values step from 3 to 5; inserting or reordering enumerators so that one of these
// shifts fails here.
TEST(Resource_States, NumbersArePartOfTheInterface)
{
    EXPECT_EQ(Resource::state_created, 0);
    EXPECT_EQ(Resource::state_unloaded, 1);
    EXPECT_EQ(Resource::state_loading, 2);
    EXPECT_EQ(Resource::state_loaded, 3);
    EXPECT_EQ(Resource::state_unprepared, 5);
    EXPECT_EQ(Resource::state_preparing, 6);
    EXPECT_EQ(Resource::state_prepared, 7);
}

TEST(Sprite_Resource, DefaultsAndSetters)
{
    kive::Sprite_Resource s("Hammer");
    EXPECT_EQ(s.get_name(), "Hammer");
    EXPECT_EQ(s.get_resource_type(), "sprite");
    EXPECT_EQ(s.get_size(), 0u);
    EXPECT_EQ(s.get_load_state(), Resource::state_created);
    EXPECT_EQ(s.get_rotation(), 0.0f);
    EXPECT_EQ(s.get_color().toint(), 0xFFFFFFFFu);
    EXPECT_EQ(s.get_hot().x, 0.0f);
    EXPECT_EQ(s.get_flip().width, 0.0f);
    EXPECT_TRUE(s.get_src_rect() == kive::Rect());
    EXPECT_EQ(s.get_blend(), kive::BLEND_DEFAULT);
    EXPECT_EQ(s.get_texture_pos().x, 0.0f);
    EXPECT_EQ(s.get_texture_size().width, 1.0f);
    EXPECT_EQ(s.get_texture_size().height, 1.0f);
    EXPECT_EQ(s.get_texture(), nullptr);
    EXPECT_EQ(s.get_texture_filename(), "");

    s.set_color(kive::Color(0x80112233u));
    EXPECT_EQ(s.get_color_rect().top_right.toint(), 0x80112233u);
    kive::Color_Rect corners;
    // Only this corner gets red 1, so reading 1 back shows that get_color answers with the bottom
    // left corner.
    corners.bottom_left = kive::Color(1, 2, 3);
    s.set_color_rect(corners);
    EXPECT_EQ(s.get_color().red(), 1);

    s.prepare();
    EXPECT_TRUE(s.is_prepared());
    s.unprepare();
    EXPECT_EQ(s.get_load_state(), Resource::state_unprepared);
    s.unload();
    EXPECT_EQ(s.get_load_state(), Resource::state_unloaded);
    // Without a texture there is no device work to finish.
    s.check_loaded();

    // The copy takes the name along with the colors, although both objects then carry the same
    // name.
    const kive::Sprite_Resource copy = s;
    EXPECT_EQ(copy.get_color().red(), 1);
    EXPECT_EQ(copy.get_name(), "Hammer");
}

TEST(Animation_Resource, KeyFramesKeepInsertionOrder)
{
    // The sprites are declared before the animation and so outlive it, because its key frames hold
    // pointers to them.
    kive::Sprite_Resource a("a"), b("b"), c("c");
    kive::Animation_Resource anim("Walk");
    EXPECT_EQ(anim.get_resource_type(), "animation");
    // Step by step the list becomes a; a b; c a b; c a b c. The sprite c serves two frames, each
    // with its own time.
    anim.insert_keyframe(new kive::Animation_Keyframe(&a, 0.3f), -1);
    anim.insert_keyframe(new kive::Animation_Keyframe(&b, 0.1f), 5);  // past the end: appended
    anim.insert_keyframe(new kive::Animation_Keyframe(&c, 0.2f), 0);  // before the first
    anim.insert_keyframe(new kive::Animation_Keyframe(&c, 0.9f), -7); // negative: appended
    anim.insert_keyframe(nullptr, 0);
    ASSERT_EQ(anim.number_of_keyframe(), 4);
    const char* names[] = {"c", "a", "b", "c"};
    const float times[] = {0.2f, 0.3f, 0.1f, 0.9f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(anim.get_keyframe(i)->get_value()->get_name(), names[i]);
        EXPECT_FLOAT_EQ(anim.get_keyframe(i)->get_time(), times[i]);
    }
    EXPECT_EQ(anim.get_keyframe(4), nullptr);
    EXPECT_EQ(anim.get_keyframe(-1), nullptr);

    // Indexes outside the list are ignored: of the three removals only index 0 takes effect,
    // leaving 3 of 4 frames and moving a to the front.
    anim.remove_keyframe(4);
    anim.remove_keyframe(-1);
    anim.remove_keyframe(0);
    EXPECT_EQ(anim.number_of_keyframe(), 3);
    EXPECT_EQ(anim.get_keyframe(0)->get_value(), &a);
    anim.remove_all_keyframe();
    EXPECT_EQ(anim.number_of_keyframe(), 0);
    // Key frames still held at destruction are deleted with it (ASan checks).
    anim.insert_keyframe(new kive::Animation_Keyframe(&a, 1.0f));
}

// The animation has no key frames and is loaded before any prepare; the state still follows each
// call.
TEST(Animation_Resource, StatesSkipOnlyTheirOwnTarget)
{
    kive::Animation_Resource anim("Run");
    anim.set_duration(1.25f);
    EXPECT_FLOAT_EQ(anim.get_duration(), 1.25f);
    anim.load();
    EXPECT_TRUE(anim.is_loaded());
    anim.prepare();
    EXPECT_TRUE(anim.is_prepared());
    anim.unprepare();
    EXPECT_EQ(anim.get_load_state(), Resource::state_unprepared);
    anim.unload();
    EXPECT_EQ(anim.get_load_state(), Resource::state_unloaded);
}
