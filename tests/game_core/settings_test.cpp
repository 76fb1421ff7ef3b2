// The game's configuration files: the hammer cost and grading table, and the
// scene map of hole positions. Missing or damaged files give defaults.
#include "core/Game_Settings.h"
#include "scene/Scene_Map.h"
#include "app/Game_Data_Check.h"
#include "core/Settings_Lock.h"
#include "test_dir.h"

#include "KiveIni.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

std::string fixture(const char* name)
{
    // TEST_FIXTURES_DIR has to be a string literal defined for the build. The file need not exist,
    // and some tests ask for a missing one on purpose.
    return std::string(TEST_FIXTURES_DIR) + "/game_core/fixtures/" + name;
}

} // namespace

TEST(GameSettings, ReadsTheTable)
{
    Game_Settings settings;
    EXPECT_EQ(Game_Settings::singleton(), &settings);
    settings.read_file(fixture("ConfigInfo.ini"));
    const int costs[] = {10, 20, 50, 100, 200, 500};
    for (int level = 0; level < 6; ++level)
        EXPECT_EQ(settings.hammer_cost(level), costs[level]) << level;
    const int grades[] = {1, 2, 3, 4, 5, 8, 10, 20};
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(settings.grade_value(n), grades[n]) << n;
        // entry() sees both lists as one table: the six costs take 0 to 5 and the eight grades
        // follow at 6 to 13.
        EXPECT_EQ(settings.entry(6 + n), grades[n]) << n;
    }
}

TEST(GameSettings, OutOfRangeLookupsGiveZero)
{
    Game_Settings settings;
    settings.read_file(fixture("ConfigInfo.ini"));
    EXPECT_EQ(settings.hammer_cost(-1), 0);
    EXPECT_EQ(settings.hammer_cost(6), 0);
    // 255 is the level that means "no hammer" on the wire, so asking for its cost has to be
    // harmless.
    EXPECT_EQ(settings.hammer_cost(255), 0);
    EXPECT_EQ(settings.grade_value(8), 0);
    EXPECT_EQ(settings.entry(14), 0);
}

TEST(GameSettings, MissingFileGivesZeros)
{
    Game_Settings settings;
    // The good table is read first so that the zeros below can come only from the second read
    // clearing it. On a fresh object the test would pass even if a missing file left the old
    // values standing.
    settings.read_file(fixture("ConfigInfo.ini"));
    settings.read_file(fixture("no_such_file.ini"));
    for (int i = 0; i < Game_Settings::entry_count; ++i)
        EXPECT_EQ(settings.entry(i), 0) << i;
}

TEST(GameSettings, DamagedFileGivesDefaultsWhereUnreadable)
{
    Game_Settings settings;
    settings.read_file(fixture("ConfigInfo_damaged.ini"));
    EXPECT_EQ(settings.hammer_cost(0), 0) << "empty value";
    EXPECT_EQ(settings.hammer_cost(1), 0) << "not a number";
    EXPECT_EQ(settings.hammer_cost(3), 0) << "a negative cost would make the reward grading divide by garbage";
    EXPECT_EQ(settings.hammer_cost(5), 0) << "key without a value";

    Scratch_Dir dir;
    write_whole(dir.file("empty.ini"), "");
    settings.read_file(dir.file("empty.ini"));
    EXPECT_EQ(settings.hammer_cost(2), 0);
    // Opening a folder can succeed on some systems while reading from it fails, so this is a
    // different case from a missing file.
    settings.read_file(dir.path());  // a folder, not a file
    EXPECT_EQ(settings.hammer_cost(2), 0);
}

TEST(SceneMap, CountTwoReadsOnlyActsZeroAndOne)
{
    Scene_Map map;
    EXPECT_TRUE(map.read_file(fixture("scenemap_two_acts.ini")));
    EXPECT_EQ(map.act_count(), 2);
    for (int act = 0; act < 2; ++act) {
        EXPECT_EQ(map.back_image(act), "SceneBack_" + std::to_string(act));
        EXPECT_EQ(map.back_sound(act), "Wave" + std::to_string(act));
        for (int hole = 0; hole < MAX_HOLE; ++hole) {
            // Every coordinate has a value of its own: act 1, hole 8 starts from 180 and holds 181
            // to 186. Swapping x with y, two holes or two kinds of point therefore cannot go
            // unnoticed.
            const float base = static_cast<float>(100 * act + 10 * hole);
            EXPECT_FLOAT_EQ(map.mole_position(act, hole).x, base + 1);
            EXPECT_FLOAT_EQ(map.mole_position(act, hole).y, base + 2);
            EXPECT_FLOAT_EQ(map.hole_up_position(act, hole).x, base + 3);
            EXPECT_FLOAT_EQ(map.hole_up_position(act, hole).y, base + 4);
            EXPECT_FLOAT_EQ(map.hole_down_position(act, hole).x, base + 5);
            EXPECT_FLOAT_EQ(map.hole_down_position(act, hole).y, base + 6);
        }
    }
    // Act 2 is in the file but beyond count: a server's act 2 finds (0, 0).
    EXPECT_FLOAT_EQ(map.mole_position(2, 0).x, 0.0f);
    // The last hole of the act is asked for as well, so an act beyond the count is empty from end
    // to end.
    EXPECT_FLOAT_EQ(map.hole_down_position(2, 8).y, 0.0f);
    EXPECT_EQ(map.back_image(2), "");
}

TEST(SceneMap, CountAboveSixteenStopsAtTheTable)
{
    Scene_Map map;
    EXPECT_TRUE(map.read_file(fixture("scenemap_count_40.ini")));
    // The file announces 40 acts, but the table has room for MAX_ACT. Act 15 is the last one
    // stored, and asking for 16 gives zero instead of reading past the table.
    EXPECT_EQ(map.act_count(), MAX_ACT);
    EXPECT_FLOAT_EQ(map.mole_position(15, 8).x, 15.0f);
    EXPECT_FLOAT_EQ(map.mole_position(16, 8).x, 0.0f);
}

TEST(SceneMap, MissingNegativeOrDamagedFilesGiveZeroPoints)
{
    for (const char* name : {"no_such_map.ini", "scenemap_negative.ini", "scenemap_binary.ini"}) {
        SCOPED_TRACE(name);
        Scene_Map map;
        // read_file answers true even for a missing or damaged file, so its answer cannot tell a
        // caller that the map is usable. scene_map_problem, tested below, does that.
        EXPECT_TRUE(map.read_file(fixture(name)));
        EXPECT_LE(map.act_count(), 1);
        // The loop starts at act 1 because the count may be 1 for these files, and then nothing is
        // promised about act 0.
        for (int act = 1; act < MAX_ACT; ++act)
            EXPECT_FLOAT_EQ(map.mole_position(act, 0).x, 0.0f);
    }
    Scene_Map map;
    map.read_file(fixture("scenemap_negative.ini"));
    // A negative count is taken as 0, so here even act 0 has no points.
    EXPECT_EQ(map.act_count(), 0);
    EXPECT_FLOAT_EQ(map.mole_position(0, 0).x, 0.0f);
}

TEST(SceneMap, OutOfRangeLookupsGiveZero)
{
    Scene_Map map;
    map.read_file(fixture("scenemap_two_acts.ini"));
    EXPECT_FLOAT_EQ(map.mole_position(-1, 0).x, 0.0f);
    EXPECT_FLOAT_EQ(map.mole_position(0, 9).x, 0.0f);
    EXPECT_FLOAT_EQ(map.hole_down_position(0, -1).y, 0.0f);
    EXPECT_EQ(map.back_sound(16), "");
}

// The start-up check of the scene map: a map that cannot place the nine
// holes of every act it announces stops the game before its window, with
// the file's name and what is wrong.
TEST(SceneMap, TheStartCheckRefusesAMapThatCannotPlaceNineHolesPerAct)
{
    // An empty text means the map is fit to use.
    EXPECT_EQ(scene_map_problem(SCENE_MAP_FILE), "") << "the game's own map";
    EXPECT_EQ(scene_map_problem(fixture("scenemap_two_acts.ini")), "");
    Scratch_Dir dir;
    write_whole(dir.file("empty.ini"), "");
    write_whole(dir.file("zero.ini"), "[System]\ncount=0\n");
    // The text breaks off right after "MolePosX1=", as a half-written file would. Hole 0 has its
    // mole point, and the empty value for hole 1 must be reported by section and key.
    write_whole(dir.file("cut.ini"), "[System]\ncount=1\n[act0]\nMolePosX0=1\nMolePosY0=2\nMolePosX1=");
    // Each reason is only a part of the expected message, so the rest of the wording can change
    // without breaking the test.
    const struct {
        std::string file;
        const char* reason;
    } refused[] = {
        {fixture("no_such_map.ini"), "names no scenery act"},
        {dir.file("empty.ini"), "names no scenery act"},
        {dir.file("zero.ini"), "names no scenery act ([System] count=\"0\")"},
        {fixture("scenemap_negative.ini"), "names no scenery act"},
        {fixture("scenemap_binary.ini"), "cannot place its nine holes"},
        {dir.file("cut.ini"), "[act0] MolePosX1 is missing or not a number"},
        {fixture("scenemap_count_40.ini"), "is missing or not a number"},
    };
    for (const auto& c : refused) {
        const std::string problem = scene_map_problem(c.file);
        // rfind with position 0 can match only at the very start, so this asks whether the message
        // begins with the file's name.
        EXPECT_EQ(problem.rfind(c.file, 0), 0u) << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    }
}

namespace {

// The [Root] section and the note are not sound settings. They are here to show that a save leaves
// them in place.
const char* const SHARED_CONFIG = "[Root]\nFps=40\n; the player's own note\n[Sound]\nEnable=1\nValue=0.5\n"
                                  "[Music]\nEnable=1\nValue=0.5\n";

Sound_Settings as_in_shared_config()
{
    // These values must stay equal to the ones in SHARED_CONFIG. The tests pass them as what was
    // read at start, and a save finds the changes by comparing against them.
    Sound_Settings s;
    s.sound_on = true;
    s.music_on = true;
    s.sound_volume = 0.5f;
    s.music_volume = 0.5f;
    return s;
}

} // namespace

// Two games read the same file at start; each saves only what its player
// changed, over what the file holds by then: neither change is lost, and
// whatever else the file holds stays as it was.
TEST(GameSettings, TwoGamesOnOneFileKeepBothChanges)
{
    Scratch_Dir dir;
    const std::string file = dir.file("Kive.cfg");
    write_whole(file, SHARED_CONFIG);
    const Sound_Settings read_by_both = as_in_shared_config();

    Sound_Settings first = read_by_both;
    first.music_volume = 0.2f;
    first.sound_on = false;
    // The second copy starts from the old values, so it still has the sound on and the music at
    // 0.5. Only its sound volume differs from what was read, so only that may be written: saving
    // all four would undo the first game's changes.
    Sound_Settings second = read_by_both;
    second.sound_volume = 0.9f;

    std::string error;
    ASSERT_TRUE(Game_Settings::save_sound_settings(file, read_by_both, first, &error)) << error;
    // The second game closes last with its stale copy of the others.
    ASSERT_TRUE(Game_Settings::save_sound_settings(file, read_by_both, second, &error)) << error;
    // The text must be empty even though both saves succeeded, because a save that had to go
    // without the lock also answers true and explains itself here.
    EXPECT_EQ(error, "");

    const kive::Ini cfg(file);
    // The values are compared as text, so 0.2f has to be written as "0.2" and not with the extra
    // digits of its float value.
    EXPECT_EQ(cfg.read_string("Music", "Value", ""), "0.2");
    EXPECT_EQ(cfg.read_string("Sound", "Enable", ""), "0");
    EXPECT_EQ(cfg.read_string("Sound", "Value", ""), "0.9");
    EXPECT_EQ(cfg.read_string("Music", "Enable", ""), "1");
    EXPECT_EQ(cfg.read_string("Root", "Fps", ""), "40");
    EXPECT_NE(read_whole(file).find("; the player's own note"), std::string::npos);
}

TEST(GameSettings, NothingChangedLeavesTheFileAlone)
{
    Scratch_Dir dir;
    const std::string file = dir.file("Kive.cfg");
    write_whole(file, SHARED_CONFIG);
    // The time is checked along with the content because writing the same text back would leave
    // the content equal but move the time.
    const auto before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(Game_Settings::save_sound_settings(file, as_in_shared_config(), as_in_shared_config()));
    EXPECT_EQ(read_whole(file), SHARED_CONFIG);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    EXPECT_FALSE(std::filesystem::exists(file + ".lock")) << "not even the lock is taken";

    // A file that cannot be written is said so, with its reason.
    Sound_Settings changed = as_in_shared_config();
    changed.music_on = false;
    std::string error;
    EXPECT_FALSE(Game_Settings::save_sound_settings(dir.file("no/such/folder/Kive.cfg"), as_in_shared_config(),
                                                    changed, &error));
    EXPECT_NE(error, "");
}

// A save waits while another game holds the file's lock, and goes on as
// soon as it is released.
TEST(GameSettings, ASaveWaitsForTheOtherGamesLock)
{
    Scratch_Dir dir;
    const std::string file = dir.file("Kive.cfg");
    write_whole(file, SHARED_CONFIG);
    Sound_Settings changed = as_in_shared_config();
    changed.sound_volume = 0.1f;

    std::atomic<bool> saved{false};
    // The thread is declared outside the block so that it can be joined after the lock is gone.
    // Joining inside would make the test wait for a save that is itself waiting for this lock.
    std::thread saver;
    {
        const Settings_Lock other_game(file);
        ASSERT_TRUE(other_game.locked()) << other_game.error();
        saver = std::thread([&] {
            Game_Settings::save_sound_settings(file, as_in_shared_config(), changed);
            saved = true;
        });
        // This gives the saver time to start and reach the lock. A save that ignored the lock
        // would most likely be finished by then and be caught by the next two checks.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(saved) << "the save went ahead under another game's lock";
        EXPECT_EQ(read_whole(file), SHARED_CONFIG);
    }
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(kive::Ini(file).read_string("Sound", "Value", ""), "0.1");

    // A lock never released is waited for a bounded time only; the change
    // is still saved, and the answer says it went without the lock.
    const Settings_Lock stuck(file, 0);
    ASSERT_TRUE(stuck.locked());
    changed.music_volume = 0.3f;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Game_Settings::save_sound_settings(file, as_in_shared_config(), changed, &error));
    // Ten seconds is only a generous upper limit for a slow machine, not the length of the wait
    // itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // A true answer does not mean the error text is empty: here the change was saved and the text
    // carries the warning.
    EXPECT_NE(error.find("without the lock"), std::string::npos) << error;
    EXPECT_EQ(kive::Ini(file).read_string("Music", "Value", ""), "0.3");
}
