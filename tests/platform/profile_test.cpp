// The private-profile integer reader follows the desktop's rules.
#include "Platform/KiveProfile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string fixture = std::string(TEST_FIXTURES_DIR) + "/platform/fixtures/profile.ini";

} // namespace

TEST(Profile_Int, ReadsIntegersWithTheDesktopRules)
{
    struct Case
    {
        const char* section;
        const char* key;
        int expected;
    };
    const Case cases[] = {
        {"Game", "HammerLevelTable0", 10},
        {"GAME", "hammerleveltable0", 10},   // names compare case-insensitively
        {"Game", "HammerLevelTable1", 20},   // blanks around names and values
        {"Game", "HammerLevelTable2", -7},
        {"Game", "HammerLevelTable3", 31},   // hexadecimal
        {"Game", "HammerLevelTable4", 0},    // no digits at all
        {"Game", "HammerLevelTable5", 12},   // digits up to the first other character
        {"Game", "Empty", -1},               // empty value: the default
        {"Game", "Quoted", 42},
        {"Game", "Plus", 5},
        {"Game", "Octal", 15},
        {"Game", "Binary", 5},
        {"Game", "Big", 1},                  // wraps at 32 bits
        {"Game", "Dup", 1},                  // the first occurrence wins
#ifdef _WIN32
        {"Game", "Later", -1},               // the system's reader takes a name's first section only
#else
        {"Game", "Later", 77},               // a second section of the same name
#endif
        {"Game", "NoEquals", -1},
        {"Game", "Commented", -1},
        {"Game", "Missing", -1},
        {"other", "Key", 3},
        {"Nowhere", "Key", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kive::platform::get_private_profile_int(c.section, c.key, -1, fixture.c_str()), c.expected)
            << c.section << "/" << c.key;
}

TEST(Profile_Int, AMissingFileOrNameGivesTheDefault)
{
    EXPECT_EQ(kive::platform::get_private_profile_int("Game", "X", 9, "/nonexistent/ConfigInfo.ini"), 9);
    EXPECT_EQ(kive::platform::get_private_profile_int(nullptr, "X", 9, fixture.c_str()), 9);
    EXPECT_EQ(kive::platform::get_private_profile_int("Game", nullptr, 9, fixture.c_str()), 9);
    EXPECT_EQ(kive::platform::get_private_profile_int("Game", "X", 9, nullptr), 9);
}
