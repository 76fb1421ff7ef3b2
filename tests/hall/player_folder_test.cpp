// The player's folder of a hall whose data sits beside it: every data file
// copied, the settings file the player's own once made, stale copies
// replaced, what stands in the way moved aside, the installed data only read.
#include "seat/Player_Folder.h"

#include "../game_core/test_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Makes the folders above the file and replaces its whole content. The stream is a temporary,
// closed at the end of the statement, so the text is written out before the next step looks at the
// file.
void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A file that cannot be opened reads as empty, so a missing copy fails the comparison with its
// expected text.
std::string read(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry under a folder with its kind, size and time, to see that the
// installed data is never written.
std::map<std::string, std::string> state_of(const fs::path& root)
{
    // The map sorts by relative path, so two snapshots compare equal whatever order the file
    // system lists entries in. A file holding "moles" is noted as 5@ and its write time; a folder
    // only as "dir".
    std::map<std::string, std::string> state;
    for (const auto& e : fs::recursive_directory_iterator(root))
        state[fs::relative(e.path(), root).string()] =
            e.is_directory() ? "dir"
                             : std::to_string(e.file_size()) + "@" +
                                   std::to_string(e.last_write_time().time_since_epoch().count());
    return state;
}

// Each test gets a small installed hall of four files under install/thumpit and an empty place for
// the player under home, both in one scratch folder.
class Player_Folder_Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        write(data() / "Config/Kive.cfg", "[video]\nwidth=1024\n");
        write(data() / "Config/ConfigInfo.ini", "[Hammer]\n");
        write(data() / "gfx/Moles.png", "moles");
        write(data() / "resload/Common.res", "thumpit/gfx/Moles.sprite\n");
    }
    fs::path data() const { return fs::path(dir_.path()) / "install/thumpit"; }
    std::string base() const { return dir_.path() + "/home"; }
    // The name stands twice: the player's folder is thumpit under the base, and the data lies in a
    // thumpit folder inside it.
    fs::path mine() const { return fs::path(base()) / "thumpit/thumpit"; }
    // Every call starts from a fresh result, so copied counts the files of that call alone. A
    // failure is reported but does not stop the test.
    hall::Player_Folder prepare()
    {
        hall::Player_Folder result;
        std::string error;
        EXPECT_TRUE(hall::prepare_player_folder(data().string(), base(), result, error)) << error;
        return result;
    }

    Scratch_Dir dir_;
};

TEST_F(Player_Folder_Test, CopiesEveryFileOnceAndReadsTheDataOnly)
{
    const auto installed = state_of(data());
    const hall::Player_Folder first = prepare();
    EXPECT_EQ(first.folder, (fs::path(base()) / "thumpit").string());
    EXPECT_EQ(first.copied, 4);
    EXPECT_EQ(read(mine() / "gfx/Moles.png"), "moles");
    EXPECT_EQ(read(mine() / "Config/Kive.cfg"), "[video]\nwidth=1024\n");
    // Reading follows links, so the text checks above would pass on a link too; this makes sure
    // the settings are a file of their own.
    EXPECT_FALSE(fs::is_symlink(mine() / "Config/Kive.cfg"));
    EXPECT_EQ(prepare().copied, 0) << "an up-to-date folder is not copied again";
    EXPECT_EQ(state_of(data()), installed);
}

TEST_F(Player_Folder_Test, TheSettingsAreThePlayersOnceMade)
{
    prepare();
    write(mine() / "Config/Kive.cfg", "[video]\nwidth=800\n");
    write(data() / "Config/Kive.cfg", "[video]\nwidth=1280\n"); // a new version installed
    prepare();
    EXPECT_EQ(read(mine() / "Config/Kive.cfg"), "[video]\nwidth=800\n");
    write(mine() / "Config/Kive.cfg", ""); // emptied: copied afresh
    prepare();
    // The fresh copy comes from the data as installed now, hence 1280 and not the 1024 of the
    // first copy.
    EXPECT_EQ(read(mine() / "Config/Kive.cfg"), "[video]\nwidth=1280\n");
}

TEST_F(Player_Folder_Test, ANewInstalledFileReplacesTheCopy)
{
    prepare();
    write(data() / "gfx/Moles.png", "moles, redrawn");
    write(data() / "gfx/Holes.png", "holes");
    // One file replaced and one new; the three unchanged ones are not counted.
    EXPECT_EQ(prepare().copied, 2);
    EXPECT_EQ(read(mine() / "gfx/Moles.png"), "moles, redrawn");
    EXPECT_EQ(read(mine() / "gfx/Holes.png"), "holes");
    // The same size but another time is another file too.
    write(mine() / "gfx/Holes.png", "HOLES");
    // HOLES has the same five bytes in length as the installed text, so only the time can give it
    // away. It is set an hour off explicitly, because two files written moments apart might carry
    // the same time.
    fs::last_write_time(mine() / "gfx/Holes.png", fs::last_write_time(data() / "gfx/Holes.png") - std::chrono::hours(1));
    EXPECT_EQ(prepare().copied, 1);
    EXPECT_EQ(read(mine() / "gfx/Holes.png"), "holes");
}

TEST_F(Player_Folder_Test, WhatStandsInTheWayIsMovedAsideAndKept)
{
    prepare();
    // The copy has to go first, since a folder cannot be made where a file of that name stands.
    fs::remove(mine() / "gfx/Moles.png");
    write(mine() / "gfx/Moles.png/mine.txt", "a folder where a file belongs");
    fs::remove_all(mine() / "resload");
    write(mine() / "resload", "a file where a folder belongs");
    fs::remove(mine() / "Config/ConfigInfo.ini");
    // The link leads to the right text, but anything written through it would land in the
    // installed data, so it must give way to a real copy.
    fs::create_symlink(data() / "Config/ConfigInfo.ini", mine() / "Config/ConfigInfo.ini");
    prepare();
    EXPECT_EQ(read(mine() / "gfx/Moles.png"), "moles");
    EXPECT_EQ(read(mine() / "resload/Common.res"), "thumpit/gfx/Moles.sprite\n");
    EXPECT_FALSE(fs::is_symlink(mine() / "Config/ConfigInfo.ini"));
    // Each obstacle is kept beside the place it blocked, under a name containing ".moved-": the
    // folder in gfx, the file at the top, the link in Config, which makes three.
    int kept = 0;
    for (const auto& folder : {mine() / "gfx", mine(), mine() / "Config"})
        for (const auto& e : fs::directory_iterator(folder))
            kept += e.path().filename().string().find(".moved-") != std::string::npos;
    EXPECT_EQ(kept, 3);
}

TEST_F(Player_Folder_Test, RefusesWithAReason)
{
    hall::Player_Folder result;
    std::string error;
    EXPECT_FALSE(hall::prepare_player_folder(dir_.path() + "/nowhere", base(), result, error));
    EXPECT_NE(error.find("game data is missing"), std::string::npos) << error;
    EXPECT_FALSE(hall::prepare_player_folder(data().string(), "", result, error));
    // With a plain file at the base path no folder can be made below it, so the call must fail and
    // say why.
    write(dir_.path() + "/blocked", "a file where the base folder belongs");
    EXPECT_FALSE(hall::prepare_player_folder(data().string(), dir_.path() + "/blocked", result, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
