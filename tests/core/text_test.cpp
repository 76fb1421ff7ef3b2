// The engine's text rules, one table per direction: UTF-8 stepping, cutting
// and decoding, and GBK to and from UTF-8, with the same answers for bad
// bytes everywhere (U+FFFD, or '?' where GBK has none).
#include <gtest/gtest.h>

#include <string>

#include "KiveText.h"
#include "Platform/KiveCodePage.h"

using namespace kive_utility;
using kive::platform::gbk_to_utf8;
using kive::platform::utf8_to_gbk;

namespace {

const std::string FFFD = "\xEF\xBF\xBD";

TEST(Text, Utf8DecodesValidAndMalformedSequences)
{
    const struct {
        std::string text;
        std::u16string units;
    } cases[] = {
        {"A", u"A"},
        {"\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // above U+FFFF: a surrogate pair
        {"\xE4\xB8", u"\uFFFD\uFFFD"},          // cut short
        {"\xC0\xAF", u"\uFFFD\uFFFD"},          // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // a surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"a\xFFz", u"a\uFFFDz"},
        {"\x80" "b", u"\uFFFD" "b"},            // a stray continuation
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_to_utf16(c.text), c.units) << c.text;
}

TEST(Text, Utf8StepsAndCutsNeverSplitACharacter)
{
    const std::string text = "ab\xE4\xBD\xA0\xE5\xA5\xBD"; // ab你好
    const struct {
        std::size_t limit;
        std::string kept;
    } cuts[] = {{100, text}, {2, "ab"}, {3, "ab"}, {4, "ab"}, {5, "ab\xE4\xBD\xA0"}, {7, "ab\xE4\xBD\xA0"}, {0, ""}};
    for (const auto& c : cuts)
        EXPECT_EQ(utf8_truncate(text, c.limit), c.kept) << c.limit;

    EXPECT_EQ(utf8_next_length(text, 1), 1u);
    EXPECT_EQ(utf8_next_length(text, 2), 3u);
    EXPECT_EQ(utf8_next_length(text, 8), 0u);
    EXPECT_EQ(utf8_previous_length(text, 5), 3u);
    EXPECT_EQ(utf8_previous_length(text, 2), 1u);
    // A stray byte is one character of its own in both directions.
    const std::string stray = "a\xA0\xA0" "b";
    EXPECT_EQ(utf8_next_length(stray, 1), 1u);
    EXPECT_EQ(utf8_previous_length(stray, 3), 1u);
    EXPECT_EQ(utf8_truncate(stray, 2), "a\xA0");

    std::size_t length = 0;
    EXPECT_EQ(utf8_decode(text, 2, length), U'\u4F60');
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(utf8_decode(stray, 1, length), Replacement_Character);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(utf8_decode(stray, 4, length), 0u);
    EXPECT_EQ(length, 0u);
}

TEST(Text, Utf8EncodesEveryPlaneAndRefusesWhatIsNoCharacter)
{
    EXPECT_EQ(utf8_encode(0x41), "A");
    EXPECT_EQ(utf8_encode(0xE9), "\xC3\xA9");
    EXPECT_EQ(utf8_encode(0x4F60), "\xE4\xBD\xA0");
    EXPECT_EQ(utf8_encode(0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(utf8_encode(0xD800), "");
    EXPECT_EQ(utf8_encode(0x110000), "");
    EXPECT_TRUE(utf8_is_one_character("\xE4\xBD\xA0"));
    EXPECT_FALSE(utf8_is_one_character("\xE4\xBD"));
    EXPECT_FALSE(utf8_is_one_character("ab"));
}

TEST(Text, GbkToUtf8ReplacesEveryBadByteAlone)
{
    const struct {
        std::string gbk;
        std::size_t max;
        std::string utf8;
    } cases[] = {
        {"plain", 100, "plain"},
        {"\xC4\xE3\xBA\xC3", 100, "\xE4\xBD\xA0\xE5\xA5\xBD"}, // 你好
        {"\xC4\xE3\xBA\xC3", 3, "\xE4\xBD\xA0" + FFFD},        // cut inside a character
        {"a\xFF" "b", 100, "a" + FFFD + "b"},                  // invalid lead byte
        {"\x81", 100, FFFD},                                   // truncated at the end
        {"\x81" "\x7F", 100, FFFD + "\x7F"},                   // invalid trail: kept as its own byte
        {"\x80", 100, FFFD},
        {std::string("ab\0cd", 5), 100, "ab"},                 // stops at the NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(gbk_to_utf8(c.gbk.c_str(), c.max), c.utf8) << c.gbk;
    EXPECT_EQ(gbk_to_utf8(nullptr), "");
    // The string form reads past NUL bytes.
    EXPECT_EQ(gbk_to_utf8(std::string("a\0\xC4\xE3", 4)), std::string("a\0\xE4\xBD\xA0", 5));

    std::string long_text;
    for (int i = 0; i < 3000; ++i)
        long_text += "\xC4\xE3";
    EXPECT_EQ(gbk_to_utf8(long_text.c_str()).size(), 9000u);
}

TEST(Text, Utf8ToGbkRoundTripsAndMarksWhatGbkLacks)
{
    const struct {
        std::string utf8;
        std::string gbk;
    } cases[] = {
        {"欢乐草原", "\xBB\xB6\xC0\xD6\xB2\xDD\xD4\xAD"},
        {"a\xF0\x9F\x98\x80" "b", "a?b"},   // an emoji has no GBK code
        {"a\xFF" "b", "a?b"},                // a bad byte decodes as U+FFFD, which GBK lacks
        {"\xE4\xB8", "??"},                  // each byte of a cut character alone
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_to_gbk(c.utf8), c.gbk) << c.utf8;
    for (const char* text : {"锤子手 v2", "与游戏服务器的连接已断开", "plain"})
        EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(text)), text);
}

} // namespace
