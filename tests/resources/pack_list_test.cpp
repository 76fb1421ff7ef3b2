// Pack lists: lines used exactly as written, a missing list read as nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KiveResourceProvider.h"
#include "test_files.h"

using Lines = std::vector<std::string>;

TEST(Pack_List, LinesAreUsedExactlyAsWritten)
{
    struct Case {
        const char* name;
        std::string text;
        Lines lines;
    };
    // Breaks separate lines rather than end them, so n breaks give n + 1 lines: two names with a
    // break after each give three lines, and an empty file gives one empty line.
    const Case cases[] = {
        {"trailing break gives a final empty line", "a.sprite\nb.font\n", {"a.sprite", "b.font", ""}},
        {"no trailing break", "a.sprite\nb.font", {"a.sprite", "b.font"}},
        {"empty list", "", {""}},
        {"CR LF ends become LF", "a.sprite\r\nb.font\r\n", {"a.sprite", "b.font", ""}},
        {"no trimming, comments or blank skipping", "  a.sprite \n# c\n\nd", {"  a.sprite ", "# c", "", "d"}},
        {"a lone CR at the end stays", "a\r", {"a\r"}},
    };
    test_files::Scratch_Dir dir;
    for (const Case& c : cases) {
        // Starts filled to show that the call replaces old contents instead of appending.
        Lines lines{"left over"};
        EXPECT_TRUE(kive::read_pack_list(dir.write("list.res", c.text), lines)) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(Pack_List, MissingListReadsNothing)
{
    // A missing file also clears the vector, so a false result leaves no old lines behind.
    Lines lines{"left over"};
    EXPECT_FALSE(kive::read_pack_list("./no/such/list.res", lines));
    EXPECT_TRUE(lines.empty());
}
