// The tinyxml2 document: document order and what is refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KiveError.h"
#include "KiveResourceProvider.h"
#include "KiveXml.h"
#include "recording_handler.h"
#include "test_files.h"
#include "XmlParserModules/KiveTinyXMLDocument.h"

using Calls = std::vector<std::string>;

namespace {

// The plain provider, counting what it lends and what comes back.
class Counting_Provider : public kive::Default_Resource_Provider {
public:
    // Counted after the base call, so a load that throws does not count as lent.
    void load_raw_data_container(const std::string& name, kive::Raw_Data_Container& c) override
    {
        kive::Default_Resource_Provider::load_raw_data_container(name, c);
        ++loads;
    }
    // The pointer is tested before the base class handles the container, and an empty container is
    // not counted. That way unloads can be compared directly with loads.
    void unload_raw_data_container(kive::Raw_Data_Container& c) override
    {
        if (c.get_data_ptr())
            ++unloads;
        kive::Default_Resource_Provider::unload_raw_data_container(c);
    }
    int loads = 0;
    int unloads = 0;
};

// What one parse left behind: the handler's callbacks in order, and the error text with the file
// path cut off.
struct Parse_Result {
    Calls calls;
    std::string error; // what() of an xml_error, empty when none
};

// Writes the text to a scratch file and builds a document on it; the constructor does both the
// parsing and the callbacks. An xml_error is caught and returned in the result, while other
// exceptions pass through to the test. The byte counts are checked here for the tests that use
// this helper.
Parse_Result parse_text(const std::string& text, const std::string& name = "doc.xml")
{
    test_files::Scratch_Dir dir;
    const std::string path = dir.write(name, text);
    Counting_Provider provider;
    Recording_Handler handler;
    Parse_Result result;
    try {
        kive::Tiny_Xml_Document document(handler, provider, path);
    } catch (const kive::xml_error& e) {
        result.error = e.what();
        const std::string prefix = path;
        // The message has to begin with the file's path. It is then cut off, so the tests can
        // compare fixed text without knowing the scratch folder.
        EXPECT_EQ(result.error.compare(0, prefix.size(), prefix), 0) << result.error;
        result.error = result.error.substr(prefix.size());
    }
    // Reached after a successful parse and after a caught xml_error alike, so the refused
    // documents also have to hand their bytes back.
    EXPECT_EQ(provider.loads, 1);
    EXPECT_EQ(provider.unloads, 1) << "bytes not handed back";
    result.calls = handler.calls;
    return result;
}

// The part of a parse error between the file path and "(line N: ".
const char* const parse_error = " an error occurred while parsing the xml document ";

} // namespace

TEST(Tiny_Xml_Document, WalksInDocumentOrder)
{
    struct Case {
        const char* name;
        std::string text;
        Calls calls;
    };
    // Attributes arrive in the index order of Xml_Attributes, not in file order: Name and XPos
    // have four bytes and come before Width with five. Entities are already resolved, so
    // &lt;&amp;&#65; reaches the handler as <&A.
    const Case cases[] = {
        {"root without attributes", "<root/>", {"start root", "end root"}},
        {"texts around an empty element", "<a>x<b/>y</a>", {"start a", "text x", "start b", "end b", "text y", "end a"}},
        {"attributes by length then bytes", "<e Width=\"3\" Name=\"n\" XPos=\"1\"/>",
         {"start e Name=n XPos=1 Width=3", "end e"}},
        {"nested elements", "<r><s k=\"v\"><t/></s><u/></r>",
         {"start r", "start s k=v", "start t", "end t", "end s", "start u", "end u", "end r"}},
        {"entities resolved", "<a t=\"&lt;&amp;&#65;\">&quot;x&apos;&gt;</a>", {"start a t=<&A", "text \"x'>", "end a"}},
        {"comments, declarations and processing skipped",
         "<?xml version=\"1.0\"?><!DOCTYPE a><!-- c --><a><!-- in -->z</a>", {"start a", "text z", "end a"}},
        {"CDATA is text", "<a><![CDATA[<raw>]]></a>", {"start a", "text <raw>", "end a"}},
        {"byte order mark", "\xEF\xBB\xBF<a>\xE4\xB8\xAD</a>", {"start a", "text \xE4\xB8\xAD", "end a"}},
        {"whitespace between elements is not text", "<a>\n  <b/>\n</a>", {"start a", "start b", "end b", "end a"}},
        {"no terminator needed", "<a>t</a>", {"start a", "text t", "end a"}},
        {"comments only: no callback", "<?xml version=\"1.0\"?>\n<!-- none -->\n", {}},
    };
    for (const Case& c : cases) {
        const Parse_Result r = parse_text(c.text);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(r.calls, c.calls) << c.name;
    }
}

TEST(Tiny_Xml_Document, ParseErrorsSayTheLineAndTheLibrarysReason)
{
    const Parse_Result r = parse_text("<a>\n<b>\n<c x=1/>\n</b></a>");
    // rfind with position 0 can match only at the start, so this is a starts-with test. The
    // unquoted value stands on the third line of the text, which is the line the message must
    // give.
    EXPECT_EQ(r.error.rfind(std::string(parse_error) + "(line 3: ", 0), 0u) << r.error;
}

TEST(Tiny_Xml_Document, RefusesWhatDoesNotParse)
{
    // Built from the inside out: 200 elements nested in one another, which the library refuses
    // because it limits the depth.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep = "<d>" + deep + "</d>";
    // The explicit length of 8 keeps the NUL byte inside the string. Without it the text would end
    // at the NUL and merely repeat the "<a>" case.
    const std::string cases[] = {"", " \n\t ", "<a>", "<a></b>", "<a x=1/>", "<e a=\"1\" a=\"2\"/>",
                                 std::string("<a>\0</a>", 8), deep};
    for (const std::string& text : cases) {
        const Parse_Result r = parse_text(text);
        // The parser's own message first, then where the library stopped and why.
        EXPECT_EQ(r.error.rfind(std::string(parse_error) + "(line ", 0), 0u) << r.error;
        EXPECT_NE(r.error.find("Error=XML_"), std::string::npos) << r.error;
        // No callback has run, because the walk starts after the whole text has parsed. A handler
        // therefore does not see half of a broken document.
        EXPECT_TRUE(r.calls.empty());
    }
}

// Files that parse but would lose data or time: a second top-level element,
// an element with more attributes than any definition has (the library's
// duplicate check makes 100,000 of them take minutes). Each is refused with
// the file's name before any callback.
TEST(Tiny_Xml_Document, RefusesASecondTopLevelElementAndEndlessAttributes)
{
    std::string many = "<e";
    for (int i = 0; i < 100000; ++i)
        many += " a" + std::to_string(i) + "=\"1\"";
    many += "/>";
    // Exactly 1000 attributes are still accepted. The '=' inside the quoted values and the two in
    // the comment must not be counted as attributes, or this element would go over the limit.
    std::string enough = "<e";
    for (int i = 0; i < 1000; ++i)
        enough += " a" + std::to_string(i) + "='x=y'";
    enough += "><!-- a=1 b=2 --></e>";
    // The call counts follow from the walk: <a><c/></a> gives start a, start c, end c and end a,
    // so 4. The comment behind the root does not count as a second top-level element.
    const struct {
        std::string text;
        const char* error;
        std::size_t calls;
    } cases[] = {
        {"<a/><b/>", ": a second top-level element <b> after <a> (a file has one).", 0},
        {"<?xml version=\"1.0\"?><!-- x --><a><c/></a>\n<!-- y -->", "", 4},
        {many, ": an element has more than 1000 attributes.", 0},
        {enough, "", 2},
    };
    for (const auto& c : cases) {
        const Parse_Result r = parse_text(c.text);
        // The failure message shows the first 40 characters, since one of the texts holds 100,000
        // attributes.
        EXPECT_EQ(r.error, c.error) << c.text.substr(0, 40);
        EXPECT_EQ(r.calls.size(), c.calls) << c.text.substr(0, 40);
    }
}

TEST(Tiny_Xml_Document, HandlerExceptionsPassThroughAfterTheBytesGoBack)
{
    test_files::Scratch_Dir dir;
    const std::string path = dir.write("t.xml", "<a><b/><c/></a>");
    Counting_Provider provider;
    Recording_Handler handler;
    // The handler records the start of b and then throws, so neither the end of b nor the element
    // c may appear in the calls.
    handler.throw_at = "b";
    EXPECT_THROW(kive::Tiny_Xml_Document(handler, provider, path), std::runtime_error);
    EXPECT_EQ(handler.calls, (Calls{"start a", "start b"}));
    // The constructor was left by an exception, so no destructor of the document runs; the bytes
    // must have gone back before the exception got out.
    EXPECT_EQ(provider.unloads, 1);
}

TEST(Tiny_Xml_Document, ProviderErrorsPassThrough)
{
    Counting_Provider provider;
    Recording_Handler handler;
    try {
        // The file does not exist, so the provider throws before there is anything to parse. Its
        // resource_error must arrive with its message unchanged and not be turned into an
        // xml_error text.
        kive::Tiny_Xml_Document(handler, provider, "missing.ui");
        ADD_FAILURE() << "no error";
    } catch (const kive::resource_error& e) {
        EXPECT_STREQ(e.what(), "missing.ui does not exist");
    }
    EXPECT_TRUE(handler.calls.empty());
}

TEST(Xml_Parser, IdentifiersAndModuleState)
{
    kive::Tiny_Xml_Parser parser;
    EXPECT_EQ(parser.get_identifier(), "Official tinyXML based parser module for kive");
    // Both calls are made twice on purpose: a repeated initialise() still reports success, and a
    // second cleanup() has to be tolerated.
    EXPECT_TRUE(parser.initialise());
    EXPECT_TRUE(parser.initialise());
    parser.cleanup();
    parser.cleanup();
}
