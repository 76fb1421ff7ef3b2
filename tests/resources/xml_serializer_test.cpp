// The streaming XML writer: elements, text and indentation.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "KiveXmlSerializer.h"

using kive::Xml_Serializer;

namespace {

// Ends in a newline of its own. The opening tag writes another one in front of itself, which is
// why the expected texts have an empty line after the declaration.
const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

} // namespace

TEST(Xml_Serializer, EmptyElementClosesInline)
{
    std::ostringstream out;
    {
        // The inner scope destroys the serializer before out is read, so that the closing newline
        // is already in the text.
        Xml_Serializer s(out, 2);
        s.open_tag("a").attribute("x", "1").close_tag();
        EXPECT_TRUE(static_cast<bool>(s));
        EXPECT_EQ(s.get_tag_count(), 1u);
    }
    EXPECT_EQ(out.str(), declaration + "\n<a x=\"1\" />\n");
}

TEST(Xml_Serializer, TextSitsBetweenTheTags)
{
    std::ostringstream out;
    {
        Xml_Serializer s(out, 2);
        s.open_tag("a").text("t").close_tag();
    }
    // The space after the tag name is written even without attributes. Text keeps the closing tag
    // on the same line, with no newline or indentation before it.
    EXPECT_EQ(out.str(), declaration + "\n<a >t</a>\n");
}

TEST(Xml_Serializer, NestedElementsAreIndentedByDepth)
{
    std::ostringstream out;
    {
        Xml_Serializer s(out, 4);
        s.open_tag("Root").attribute("v", "1");
        s.open_tag("Child").attribute("Name", "c").close_tag();
        s.open_tag("Deep").open_tag("Leaf").text("x").close_tag().close_tag();
        s.close_tag();
        // Counts the tags opened so far, Root, Child, Deep and Leaf, and not the present depth,
        // which is back to 0.
        EXPECT_EQ(s.get_tag_count(), 4u);
    }
    // With an indentation of 4, Child and Deep at depth 1 get four spaces and Leaf at depth 2 gets
    // eight.
    EXPECT_EQ(out.str(), declaration +
                             "\n<Root v=\"1\" >"
                             "\n    <Child Name=\"c\" />"
                             "\n    <Deep >"
                             "\n        <Leaf >x</Leaf>"
                             "\n    </Deep>"
                             "\n</Root>\n");
}

TEST(Xml_Serializer, EscapesTextAndAttributes)
{
    // Both converters replace the same five characters but differ on a newline: text keeps it,
    // while an attribute gets a backslash followed by the letter n.
    EXPECT_EQ(Xml_Serializer::convert_entity_in_text("a\"b&c'd<e>f\ng"),
              "a&quot;b&amp;c&apos;d&lt;e&gt;f\ng");
    EXPECT_EQ(Xml_Serializer::convert_entity_in_attribute("a\"b&c'd<e>f\ng"),
              "a&quot;b&amp;c&apos;d&lt;e&gt;f\\ng");
    std::ostringstream out;
    {
        Xml_Serializer s(out, 0);
        s.open_tag("e").attribute("v", "1\n2").close_tag();
    }
    EXPECT_EQ(out.str(), declaration + "\n<e v=\"1\\n2\" />\n");
}

TEST(Xml_Serializer, AttributeAfterTextIsAStickyError)
{
    std::ostringstream out;
    {
        Xml_Serializer s(out, 2);
        // text() has already ended the start tag with '>', so there is no place left for an
        // attribute.
        s.open_tag("a").text("t").attribute("x", "1");
        EXPECT_FALSE(static_cast<bool>(s));
        EXPECT_TRUE(!s);
        // After the error these calls write nothing: a is not closed, and b is neither opened nor
        // counted.
        s.close_tag().open_tag("b").text("more");
        EXPECT_EQ(s.get_tag_count(), 1u);
    }
    // The tag is still open, so the closing newline is written.
    EXPECT_EQ(out.str(), declaration + "\n<a >t\n");
}

TEST(Xml_Serializer, ClosingMoreTagsThanOpenedIsAnError)
{
    std::ostringstream out;
    {
        Xml_Serializer s(out, 2);
        // The second close_tag() has no open tag to match. What was written before it stays in the
        // stream.
        s.open_tag("a").close_tag().close_tag();
        EXPECT_FALSE(static_cast<bool>(s));
    }
    // In error with no tag open: no closing newline.
    EXPECT_EQ(out.str(), declaration + "\n<a />");
}

TEST(Xml_Serializer, FailedStreamStopsWriting)
{
    std::ostringstream out;
    // The stream is broken before the serializer sees it, so the serializer is in error from the
    // start and open_tag() does not count.
    out.setstate(std::ios::badbit);
    Xml_Serializer s(out, 2);
    EXPECT_FALSE(static_cast<bool>(s));
    s.open_tag("a");
    EXPECT_EQ(s.get_tag_count(), 0u);
}
