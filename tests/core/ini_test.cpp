// INI files: the reading rules, edits that keep every other line, and files
// that are missing or cannot be written.
#include <gtest/gtest.h>

#include <csignal>

#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "KiveIni.h"
#include "test_files.h"

using namespace kive;
using core_test::read_file;
using core_test::write_file;

namespace {

// Goes through a real file, so that every test built on it also covers the reading of lines from
// disk.
Ini ini_from(const std::string& text)
{
    return Ini(write_file("ini.ini", text));
}

// Shows the lines held in memory as one text, with a newline after each, so edits can be compared
// without saving.
std::string joined(const Ini& ini)
{
    std::string out;
    for (const std::string& line : ini.lines())
        out += line + "\n";
    return out;
}

// The order of these lines matters. A key matches anywhere in the text before the value and the
// first match wins, so MaxKey has to stand before Key2 for the lookup of Key to give 1 and not 5.
const char* const kSample =
    "[Render]\n"
    "Fps = 40 # frames\n"
    "Width=800\n"
    "Empty=\n"
    "MaxKey=1\n"
    "Key2=5\n"
    "Semi=3 ; not a comment\n"
    "Tab=\t7\t\n"
    "[  Spaced  ]\n"
    "A=1\n"
    " [Indented]\n"
    "B=2\n"
    "[Open\n"
    "C=3\n"
    "[A]\n"
    "x=1\n"
    "[A]\n"
    "y=2\n"
    "[Flags]\n"
    "one=1\n"
    "zero=0\n"
    "yes=yes\n"
    "word=true\n"
    "neg=-3\n"
    "half=0.5\n"
    "junk=abc\n"
    "lead=12px\n"
    "big=99999999999\n";

} // namespace

TEST(Ini, ReadString)
{
    const Ini ini = ini_from(kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"Render", "Fps", "40"},          // spaces trimmed, comment dropped
        {"Render", "Width", "800"},
        {"Render", "Empty", ""},
        {"Render", "Key", "1"},           // found inside MaxKey=1
        {"Render", "Key2", "5"},
        {"Render", "Semi", "3 ; not a comment"},
        {"Render", "Tab", "\t7\t"},       // tabs are not trimmed
        {"Render", "Missing", "dflt"},
        {"Render", "A", "dflt"},          // belongs to another section
        {"Spaced", "A", "1"},             // spaces inside the brackets trimmed
        {"Spaced", "B", "2"},             // " [Indented]" is no header
        {"Indented", "B", "dflt"},
        {"Spaced", "C", "3"},             // "[Open" has no "]": no header
        {"A", "x", "1"},
        {"A", "y", "2"},                  // second section of the same name
        {"Nowhere", "x", "dflt"},
    };
    // The default differs from every stored value, so an answer of "dflt" can only mean that no
    // line was found. An empty value counts as found and comes back as "".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.read_string(c.section, c.key, "dflt"), c.expected);
    }
}

TEST(Ini, ReadNumbers)
{
    const Ini ini = ini_from(kSample);
    EXPECT_EQ(ini.read_int("Render", "Fps", 0), 40);
    // The number readers differ from read_string here: an empty value gives the default, as a
    // missing key does. Text that does not start with a number gives 0, and digits before other
    // text are used, so 12px reads as 12.
    EXPECT_EQ(ini.read_int("Render", "Empty", 5), 5);     // empty: default
    EXPECT_EQ(ini.read_int("Render", "Missing", 5), 5);
    EXPECT_EQ(ini.read_int("Flags", "junk", 5), 0);       // not a number: 0
    EXPECT_EQ(ini.read_int("Flags", "lead", 5), 12);
    EXPECT_EQ(ini.read_int("Flags", "neg", 5), -3);
    EXPECT_EQ(ini.read_int("Flags", "big", 5), INT_MAX);  // saturates
    EXPECT_FLOAT_EQ(ini.read_float("Flags", "half", 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(ini.read_float("Flags", "junk", 2.0f), 0.0f);
    EXPECT_FLOAT_EQ(ini.read_float("Flags", "none", 2.0f), 2.0f);

    // A bool is true when its text reads as a nonzero number, so yes and true come out false and
    // -3 comes out true. For the keys that exist the default is the opposite of the expected
    // value, so falling back to it would show.
    struct Case {
        const char* key;
        bool dflt;
        bool expected;
    } bools[] = {
        {"one", false, true}, {"zero", true, false}, {"yes", true, false},
        {"word", true, false}, {"neg", false, true}, {"none", true, true},
    };
    for (const Case& c : bools) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ini.read_bool("Flags", c.key, c.dflt), c.expected);
    }
}

TEST(Ini, Writes)
{
    struct Case {
        const char* name;
        const char* before;
        // A plain function pointer is enough, since none of the lambdas captures anything.
        void (*edit)(Ini&);
        // An edit of an existing key replaces what lies between the = and the #, spaces included,
        // hence "Fps =60# frames". A new key goes before the last line of its section, which is
        // usually the blank line before the next header; a section with only a header takes it
        // after that header.
        const char* after;
    } cases[] = {
        {"existing key keeps its comment", "[Render]\nFps = 40 # frames\nWidth=1\n",
         [](Ini& i) { i.write_int("Render", "Fps", 60); },
         "[Render]\nFps =60# frames\nWidth=1\n"},
        {"existing key without comment", "[S]\nk = old\n",
         [](Ini& i) { i.write_string("S", "k", "new"); }, "[S]\nk =new\n"},
        {"missing section appended", "[A]\nx=1\n",
         [](Ini& i) { i.write_string("New", "k", "v"); }, "[A]\nx=1\n\n[New]\nk=v\n"},
        {"missing key goes before the section's last line", "[A]\nx=1\n\n[B]\ny=2\n",
         [](Ini& i) { i.write_string("A", "k", "v"); }, "[A]\nx=1\nk=v\n\n[B]\ny=2\n"},
        {"missing key in the last section appended", "[A]\nx=1\n\n[B]\ny=2\n",
         [](Ini& i) { i.write_string("B", "k", "v"); }, "[A]\nx=1\n\n[B]\ny=2\nk=v\n"},
        {"header-only section keeps the key inside it", "[A]\n[B]\n",
         [](Ini& i) { i.write_string("A", "k", "v"); }, "[A]\nk=v\n[B]\n"},
        {"only the first section of a name is written", "[A]\nx=1\n\n[A]\ny=2\n",
         [](Ini& i) { i.write_string("A", "y", "3"); }, "[A]\nx=1\ny=3\n\n[A]\ny=2\n"},
        {"floats, bools", "",
         [](Ini& i) {
             // The first write finds no section and adds a blank line and the header even to an
             // empty file; the later ones go to the end of that section. Floats are written with
             // up to six significant digits and no trailing zeros, bools as 1 and 0.
             i.write_float("F", "half", 0.5f);
             i.write_float("F", "one", 1.0f);
             i.write_float("F", "third", 1.0f / 3.0f);
             i.write_bool("F", "on", true);
             i.write_bool("F", "off", false);
         },
         "\n[F]\nhalf=0.5\none=1\nthird=0.333333\non=1\noff=0\n"},
        {"delete section", "[A]\nx=1\n\n[B]\ny=2\n[A]\nz=3\n",
         [](Ini& i) { i.delete_section("A"); }, "[B]\ny=2\n[A]\nz=3\n"},
        {"delete missing section", "[A]\nx=1\n", [](Ini& i) { i.delete_section("Q"); },
         "[A]\nx=1\n"},
        {"delete key", "[A]\nx=1\ny=2\n[B]\nx=3\n", [](Ini& i) { i.delete_key("A", "x"); },
         "[A]\ny=2\n[B]\nx=3\n"},
        {"delete key stays inside its section", "[A]\ny=2\n[B]\nx=3\n",
         [](Ini& i) { i.delete_key("A", "x"); }, "[A]\ny=2\n[B]\nx=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ini ini = ini_from(c.before);
        c.edit(ini);
        EXPECT_EQ(joined(ini), c.after);
    }
}

TEST(Ini, WriteReturnsTrueAndReadsBack)
{
    // Works without any file behind it. The defaults passed to the reads below differ from the
    // written values, so they cannot hide a lost write.
    Ini ini;
    EXPECT_TRUE(ini.write_float("Sound", "Value", 0.25f));
    EXPECT_TRUE(ini.write_int("Sound", "Enable", 1));
    EXPECT_FLOAT_EQ(ini.read_float("Sound", "Value", 1.0f), 0.25f);
    EXPECT_TRUE(ini.read_bool("Sound", "Enable", false));
}

TEST(Ini, SaveKeepsEveryLineAsRead)
{
    // Holds a comment, an odd line with inner spaces and a blank line, none of which is a key or a
    // header. They have to come back byte for byte even though another line is edited.
    const std::string text = "; a note\n[Render]\n  odd   line\nFps = 40 # frames\n\n[Sound]\nValue=1\n";
    const std::string path = write_file("keep.ini", text);
    Ini ini(path);
    EXPECT_EQ(ini.file_name(), path);
    ini.write_int("Render", "Fps", 60);
    ASSERT_TRUE(ini.save_file(path));
    EXPECT_EQ(read_file(path),
              "; a note\n[Render]\n  odd   line\nFps =60# frames\n\n[Sound]\nValue=1\n");
}

TEST(Ini, CrLfLinesReadWithoutTheCarriageReturn)
{
    Ini ini = ini_from("[Render]\r\nFps=30\r\n");
    // An ASSERT, because the next line indexes the lines and must not run if there are none.
    ASSERT_EQ(ini.lines().size(), 2u);
    EXPECT_EQ(ini.lines()[0], "[Render]");
    EXPECT_EQ(ini.read_int("Render", "Fps", 0), 30);
}

TEST(Ini, MissingFileIsEmptyAndSaveCreatesIt)
{
    const std::string path = core_test::scratch_file("absent.ini");
    // Clears what an earlier run may have left; failing because there is no such file is fine.
    std::remove(path.c_str());
    Ini ini(path);
    EXPECT_TRUE(ini.lines().empty());
    // A missing file is reported by the return value only. The object stays usable, gives
    // defaults, and can create the file on save.
    EXPECT_FALSE(ini.parse_file(path));
    EXPECT_EQ(ini.read_int("Root", "Fps", 40), 40);
    ini.write_int("Root", "Fps", 25);
    ASSERT_TRUE(ini.save_file(path));
    EXPECT_EQ(read_file(path), "\n[Root]\nFps=25\n");
}

// A disk that fills up part way (a file size limit stands in for it) fails
// the save and leaves the old file as it was, with no temporary file left.
TEST(Ini, AFailedSaveLeavesTheOldFileWhole)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file size limit to stand in for a full disk";
#else
    const std::string path = write_file("full.ini", "[Sound]\nValue=0.5\n");
    Ini ini(path);
    // Makes the text far longer than the 64 bytes allowed below, so the write has to fail part
    // way.
    for (int i = 0; i < 200; ++i)
        ini.write_int("Many", "Key" + std::to_string(i), i);
    struct sigaction ignore {}, old_action {};
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error that save_file can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old_action);
    rlimit old_limit {};
    getrlimit(RLIMIT_FSIZE, &old_limit);
    rlimit small = old_limit;
    // Lowers only the soft limit. The hard one stays as it was, so the old value can be put back
    // without special rights.
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    std::string error;
    // The result is stored and checked only after the limit and the signal handler are back, so
    // the checks and any output they write do not run under the 64 byte limit.
    const bool saved = ini.save_file(path, &error);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    sigaction(SIGXFSZ, &old_action, nullptr);
    EXPECT_FALSE(saved);
    EXPECT_NE(error.find(path + ": cannot write: "), std::string::npos) << error;
    EXPECT_EQ(read_file(path), "[Sound]\nValue=0.5\n");
    EXPECT_EQ(core_test::files_starting(path + ".tmp-"), 0);
    // With room again the whole file is written.
    ASSERT_TRUE(ini.save_file(path));
    // Key199 was added last, so finding it shows that the file was written to its end.
    EXPECT_EQ(Ini(path).read_int("Many", "Key199", -1), 199);
#endif
}

TEST(Ini, ParseAppendsAndUnwritablePathFails)
{
    Ini ini = ini_from("[A]\nx=1\n");
    // Parsing into an Ini that already holds lines adds to them and does not replace them.
    EXPECT_TRUE(ini.parse_file(write_file("more.ini", "[B]\ny=2\n")));
    EXPECT_EQ(joined(ini), "[A]\nx=1\n[B]\ny=2\n");
    EXPECT_FALSE(ini.save_file(core_test::scratch_file("no/such/dir/x.ini")));
}

// A pipe, a device or a file far larger than any settings file reads as
// refused, at once and by name, instead of blocking or eating memory.
TEST(Ini, SpecialAndOversizedFilesAreRefusedByName)
{
#ifdef _WIN32
    GTEST_SKIP() << "no pipes or links to make in the file system";
#else
    // Opening a pipe for reading normally waits for a writer, and /dev/zero has no end, so both
    // need refusing before any read. Neither name may exist beforehand, or mkfifo and symlink
    // fail.
    const std::string fifo = core_test::scratch_file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = core_test::scratch_file("zero.ini");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string huge = write_file("huge.ini", "[Root]\nFps=30");
    // Grows the file to 64 * 1048576 = 67108864 bytes. Its first lines are still valid settings,
    // so an empty result means the size alone had it refused.
    std::filesystem::resize_file(huge, 64u << 20);
    for (const std::string& path : {fifo, zero, huge}) {
        Ini ini(path);
        EXPECT_TRUE(ini.lines().empty()) << path;
        EXPECT_EQ(ini.read_error().find(path), 0u) << ini.read_error();
    }
    EXPECT_NE(Ini(fifo).read_error().find("not a regular file"), std::string::npos);
    EXPECT_NE(Ini(huge).read_error().find("67108864 bytes"), std::string::npos);
    // An absent file is a normal start, not a refusal, and leaves the error empty.
    EXPECT_EQ(Ini(core_test::scratch_file("absent-too.ini")).read_error(), "");
#endif
}

// The temporary a save writes is a new file of its own: a link planted
// under the name the save would once have used is neither written through
// nor renamed over the settings.
TEST(Ini, SaveNeverWritesThroughAPlantedLink)
{
#ifdef _WIN32
    GTEST_SKIP() << "no links to plant";
#else
    const std::string victim = write_file("victim.txt", "keep me\n");
    const std::string path = write_file("linked.ini", "[Sound]\nValue=0.5\n");
    // Builds the name from the settings path and this process's own id, so the link sits exactly
    // where a save using that pattern would put its temporary.
    const std::string planted = path + ".tmp-" + std::to_string(::getpid());
    ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    Ini ini(path);
    ini.write_int("Sound", "Enable", 1);
    ASSERT_TRUE(ini.save_file(path));
    EXPECT_EQ(read_file(victim), "keep me\n");
    struct stat st {};
    // lstat looks at the name itself. stat would follow a link and report a regular file even if
    // the link had been renamed over the settings.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the settings file stays a file of its own";
    EXPECT_EQ(read_file(path), "[Sound]\nValue=0.5\nEnable=1\n");
    ::unlink(planted.c_str());
#endif
}
