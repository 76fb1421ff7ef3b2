// The scrambler tool: what it scrambles is what the provider unscrambles; bad
// arguments refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "KiveResourceProvider.h"
#include "test_files.h"

namespace {

// Runs the scrambler as a separate process and compares the files it writes with what the
// provider's own scramble function makes of the same bytes. run_tool sends the output away and
// returns the exit status, which the tests use to tell outcomes apart; on POSIX a command that did
// not exit normally gives -1.
int run_tool(const std::string& args)
{
#ifdef _WIN32
    // Through cmd.exe, which reads a leading slash as a switch.
    std::string tool = SCRAMBLE_TOOL;
    for (char& c : tool)
        if (c == '/')
            c = '\\';
    return std::system((tool + " " + args + " >NUL 2>&1").c_str());
#else
    const std::string command = std::string(SCRAMBLE_TOOL) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

} // namespace

// Extensions are matched exactly: a.png and b.sprite are scrambled, while c.PNG and d.sound arrive
// byte for byte, also from a subfolder.
TEST(Scramble_Tool, ScramblesOnlyWhatTheProviderUnscrambles)
{
    test_files::Scratch_Dir dir;
    const std::string plain = test_files::fixture("pack");
    const std::string once = dir.path() + "/once";
    const std::string twice = dir.path() + "/twice";
    dir.write("src/a.png", "png bytes");
    dir.write("src/deep/b.sprite", "<Sprites/>");
    dir.write("src/deep/c.PNG", "kept");
    dir.write("src/d.sound", "<Sounds/>");
    ASSERT_EQ(run_tool(dir.path() + "/src " + once), 0);
    // The second run reads the first one's output, so a failed first run ends the test before
    // this.
    ASSERT_EQ(run_tool(once + " " + twice), 0);

    const std::string key = kive::Encrypt_Resource_Provider::default_key;
    // scramble works in place, so the expected bytes start as a copy of the source file.
    for (const char* name : {"/a.png", "/deep/b.sprite"}) {
        std::string expected = test_files::read_all(dir.path() + "/src" + name);
        kive::Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(expected.data()),
                                                  expected.size(), key);
        EXPECT_EQ(test_files::read_all(once + name), expected) << name;
    }
    for (const char* name : {"/deep/c.PNG", "/d.sound"})
        EXPECT_EQ(test_files::read_all(once + name), test_files::read_all(dir.path() + "/src" + name))
            << name;
    // Scrambling is its own inverse.
    for (const char* name : {"/a.png", "/deep/b.sprite", "/deep/c.PNG", "/d.sound"})
        EXPECT_EQ(test_files::read_all(twice + name), test_files::read_all(dir.path() + "/src" + name))
            << name;

    // A single file, and another key.
    ASSERT_EQ(run_tool("--key 0123456789abcdef " + dir.path() + "/src/a.png " + dir.path() + "/k.png"), 0);
    std::string expected = "png bytes";
    kive::Encrypt_Resource_Provider::scramble(reinterpret_cast<unsigned char*>(expected.data()),
                                              expected.size(), "0123456789abcdef");
    EXPECT_EQ(test_files::read_all(dir.path() + "/k.png"), expected);
}

// Status 2 answers arguments that are missing or malformed, such as a five-character key; status 1
// answers well-formed arguments whose source does not exist.
TEST(Scramble_Tool, RefusesBadArguments)
{
    test_files::Scratch_Dir dir;
    EXPECT_EQ(run_tool(""), 2);
    EXPECT_EQ(run_tool("--key short " + dir.path() + " " + dir.path() + "/out"), 2);
    EXPECT_EQ(run_tool(dir.path() + "/missing " + dir.path() + "/out"), 1);
}
