// The engine's name order and the attribute readers.
#include <gtest/gtest.h>

#include <string>

#include "KiveError.h"
#include "KiveXml.h"

using kive::Xml_Attributes;

namespace {

// Runs the callable and hands back the what() text of a kive::xml_error, so a test can compare the
// whole message in one EXPECT_EQ. When nothing is thrown, the fixed text "(no xml_error)" comes
// back and makes that comparison fail visibly. An exception that is not an xml_error is not caught
// here and reaches gtest.
template <typename F>
std::string xml_error_of(F f)
{
    try {
        f();
    } catch (const kive::xml_error& e) {
        return e.what();
    }
    return "(no xml_error)";
}

} // namespace

TEST(Fast_Less_Compare, ShorterFirstThenBytewise)
{
    kive_utility::fast_less_compare less;
    // Length decides before content: two bytes sort ahead of three, although 'z' is greater than
    // 'a'.
    EXPECT_TRUE(less("zz", "aaa"));
    EXPECT_FALSE(less("aaa", "zz"));
    EXPECT_TRUE(less("Name", "XPos"));
    EXPECT_TRUE(less("abc", "ab\xff"));
    EXPECT_TRUE(less("A\x7f", "A\x80")); // unsigned bytes
    // Equal names are not less than one another, as an ordered container requires of its
    // comparison.
    EXPECT_FALSE(less("same", "same"));
    EXPECT_TRUE(less("", "a"));
    EXPECT_FALSE(less("", ""));
}

// "Name" and "XPos" have four bytes and are ordered by content; "Width" has five and goes last
// although it was inserted first.
TEST(Xml_Attributes, IndexOrderIsLengthThenBytes)
{
    Xml_Attributes a;
    a.insert("Width", "3");
    a.insert("Name", "n");
    a.insert("XPos", "1");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a.key(0), "Name");
    EXPECT_EQ(a.key(1), "XPos");
    EXPECT_EQ(a.key(2), "Width");
    EXPECT_EQ(a.value(2u), "3");
    // With three attributes the valid indexes are 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(xml_error_of([&] { a.key(3); }),
              "The specified index is out of range for this Xml_Attributes block.");
    EXPECT_EQ(xml_error_of([&] { a.value(3u); }),
              "The specified index is out of range for this Xml_Attributes block.");
}

TEST(Xml_Attributes, InsertKeepsFirstValueAndEraseRemoves)
{
    Xml_Attributes a;
    a.insert("Name", "first");
    a.insert("Name", "second");
    EXPECT_EQ(a.value("Name"), "first");
    Xml_Attributes copy = a;
    a.erase("Name");
    // Erasing a name that is not held must do nothing; an exception here would end the test.
    a.erase("Absent");
    EXPECT_FALSE(a.exists("Name"));
    EXPECT_TRUE(copy.exists("Name"));
    EXPECT_EQ(xml_error_of([&] { a.value("Name"); }), "Name no value exists for an attribute named.");
}

TEST(Xml_Attributes, AbsentAttributesGiveTheDefault)
{
    const Xml_Attributes a;
    const std::string def = "fallback";
    // The addresses are compared: the reader returns a reference to the caller's own default, so
    // that string has to outlive the use of the result.
    EXPECT_EQ(&a.get_value_as_string("Text", def), &def);
    EXPECT_EQ(a.get_value_as_string("Text"), "");
    EXPECT_TRUE(a.get_value_as_bool("Visible", true));
    EXPECT_EQ(a.get_value_as_integer("Width", 7), 7);
    EXPECT_FLOAT_EQ(a.get_value_as_float("Time", 2.5f), 2.5f);
}

TEST(Xml_Attributes, BoolReaderIsExact)
{
    struct Case {
        const char* value;
        int expected; // 0 false, 1 true, -1 error
    };
    const Case cases[] = {{"true", 1}, {"1", 1},      {"false", 0}, {"0", 0},
                          {"TRUE", -1}, {"True", -1}, {" 1", -1},   {"", -1}, {"yes", -1}};
    for (const Case& c : cases) {
        Xml_Attributes a;
        a.insert("Visible", c.value);
        // A value that is present but malformed is an error, even though a default was passed.
        if (c.expected < 0)
            EXPECT_EQ(xml_error_of([&] { a.get_value_as_bool("Visible", true); }),
                      "failed to convert attribute with value to bool.")
                << c.value;
        else
            EXPECT_EQ(a.get_value_as_bool("Visible", c.expected == 0), c.expected == 1) << c.value;
    }
}

TEST(Xml_Attributes, NumbersReadLikeAStream)
{
    struct Case {
        const char* value;
        int integer;
        float real;
    };
    // Leading whitespace is skipped and reading stops at the first character that does not fit:
    // "1e2" is 1 as an integer but 100 as a float, and "0x10" stops at the x and gives 0.
    const Case cases[] = {
        {"12", 12, 12.0f},      {"12px", 12, 12.0f}, {"3.5", 3, 3.5f},
        {"  -4", -4, -4.0f},    {"+8", 8, 8.0f},     {"0x10", 0, 0.0f},
        {"1e2", 1, 100.0f},     {"\n\t5 6", 5, 5.0f},
    };
    for (const Case& c : cases) {
        Xml_Attributes a;
        a.insert("Width", c.value);
        EXPECT_EQ(a.get_value_as_integer("Width", 0), c.integer) << c.value;
        EXPECT_FLOAT_EQ(a.get_value_as_float("Width", 0.0f), c.real) << c.value;
    }
}

TEST(Xml_Attributes, NumberConversionErrorsNameAttributeAndValue)
{
    // The last value has digits but does not fit a 32-bit int; it is refused, not clamped.
    for (const char* bad : {"abc", "", " ", "-", ".", "99999999999"}) {
        Xml_Attributes a;
        a.insert("Width", bad);
        EXPECT_EQ(xml_error_of([&] { a.get_value_as_integer("Width", 7); }),
                  std::string("failed to convert attribute Width with value ") + bad + " to integer.");
    }
    for (const char* bad : {"abc", "", "-", "e5"}) {
        Xml_Attributes a;
        a.insert("Time", bad);
        EXPECT_EQ(xml_error_of([&] { a.get_value_as_float("Time", 1.0f); }),
                  std::string("failed to convert attribute Time with value ") + bad + " to float.");
    }
}
