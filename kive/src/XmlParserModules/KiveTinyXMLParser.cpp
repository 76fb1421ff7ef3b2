// The XML parser on tinyxml2: a document read from a provider's bytes and
// walked in document order for a handler.
#include "KiveXml.h"

#include <cstring>
#include <memory>
#include <string>

#include "KiveError.h"
#include "KiveRootAccess.h"
#include "XmlParserModules/KiveTinyXMLDocument.h"

namespace kive {

namespace {

// Gives the file's bytes back to the provider that read them, on every path
// out of a parse, thrown or not.
class Raw_Data_Lease {
public:
    explicit Raw_Data_Lease(Resource_Provider& provider) : provider_(provider) {}
    ~Raw_Data_Lease() { provider_.unload_raw_data_container(data_); }
    Raw_Data_Lease(const Raw_Data_Lease&) = delete;
    Raw_Data_Lease& operator=(const Raw_Data_Lease&) = delete;
    Raw_Data_Container& data() { return data_; }

private:
    Resource_Provider& provider_;
    Raw_Data_Container data_;
};

// No definition file has more than a few dozen attributes on an element;
// the XML library checks each new attribute against all the earlier ones, so
// a hostile file with 100,000 of them would take minutes.
constexpr std::size_t max_attributes = 1000;

std::size_t skip_past(const char* text, std::size_t size, std::size_t at, const char* end)
{
    const std::size_t n = std::strlen(end);
    for (; at + n <= size; ++at)
        if (std::memcmp(text + at, end, n) == 0)
            return at + n;
    return size;
}

// The most attributes any one start tag has (an equals sign outside the
// quoted values in a tag), found before the library sees the text.
std::size_t most_attributes(const char* text, std::size_t size)
{
    std::size_t most = 0;
    std::size_t i = 0;
    while (i < size) {
        if (text[i] != '<') {
            ++i;
            continue;
        }
        if (size - i >= 4 && std::memcmp(text + i, "<!--", 4) == 0) {
            i = skip_past(text, size, i + 4, "-->");
        } else if (size - i >= 9 && std::memcmp(text + i, "<![CDATA[", 9) == 0) {
            i = skip_past(text, size, i + 9, "]]>");
        } else if (size - i >= 2 && (text[i + 1] == '?' || text[i + 1] == '!')) {
            i = skip_past(text, size, i + 2, ">");
        } else {
            std::size_t count = 0;
            char quote = 0;
            for (++i; i < size && (quote || text[i] != '>'); ++i) {
                if (quote) {
                    if (text[i] == quote)
                        quote = 0;
                } else if (text[i] == '"' || text[i] == '\'') {
                    quote = text[i];
                } else if (text[i] == '=') {
                    ++count;
                }
            }
            if (count > most)
                most = count;
        }
    }
    return most;
}

} // namespace

Tiny_Xml_Document::Tiny_Xml_Document(Xml_Handler& handler, const std::string& file_name)
    : handler_(handler)
{
    read(kive_utility::root_resource_provider(), file_name);
}

Tiny_Xml_Document::Tiny_Xml_Document(Xml_Handler& handler, Resource_Provider& provider,
                                     const std::string& file_name)
    : handler_(handler)
{
    read(provider, file_name);
}

void Tiny_Xml_Document::read(Resource_Provider& provider, const std::string& file_name)
{
    Raw_Data_Lease lease(provider);
    provider.load_raw_data_container(file_name, lease.data());

    // The file's bytes need no terminator of their own: a line feed and a
    // NUL are appended to a copy.
    const std::size_t size = static_cast<std::size_t>(lease.data().get_size());
    std::unique_ptr<char[]> buffer(new char[size + 2]);
    if (size > 0)
        std::memcpy(buffer.get(), lease.data().get_data_ptr(), size);
    buffer[size] = '\n';
    buffer[size + 1] = '\0';

    if (most_attributes(buffer.get(), size) > max_attributes)
        KIVE_THROW(xml_error, file_name + ": an element has more than " +
                                  std::to_string(max_attributes) + " attributes.");
    // The library's line and words say where and what, for whoever has to
    // mend the file.
    if (Parse(buffer.get()) != tinyxml2::XML_SUCCESS)
        KIVE_THROW(xml_error, file_name + " an error occurred while parsing the xml document (line " +
                                  std::to_string(ErrorLineNum()) + ": " + (ErrorStr() ? ErrorStr() : "?") + ")");

    // A document of comments or a declaration only has no root element and
    // makes no callback. A second top-level element would be lost unseen.
    if (const tinyxml2::XMLElement* root = RootElement()) {
        if (const tinyxml2::XMLElement* second = root->NextSiblingElement())
            KIVE_THROW(xml_error, file_name + ": a second top-level element <" +
                                      std::string(second->Name()) + "> after <" + root->Name() +
                                      "> (a file has one).");
        walk_element(*root);
    }
}

void Tiny_Xml_Document::walk_element(const tinyxml2::XMLElement& element)
{
    Xml_Attributes attributes;
    for (const tinyxml2::XMLAttribute* a = element.FirstAttribute(); a; a = a->Next())
        attributes.insert(a->Name(), a->Value());

    const std::string name = element.Name();
    handler_.element_start(name, attributes);

    // tinyxml2 refuses documents nested deeper than its element depth
    // limit, which bounds this recursion.
    for (const tinyxml2::XMLNode* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (const tinyxml2::XMLElement* e = child->ToElement()) {
            walk_element(*e);
        } else if (const tinyxml2::XMLText* t = child->ToText()) {
            if (const char* value = t->Value())
                handler_.text(value);
        }
    }

    handler_.element_end(name);
}

Tiny_Xml_Parser::Tiny_Xml_Parser()
{
    identifier_ = "Official tinyXML based parser module for kive";
}

Tiny_Xml_Parser::~Tiny_Xml_Parser() = default;

void Tiny_Xml_Parser::parse_file(Xml_Handler& handler, const std::string& file_name)
{
    Tiny_Xml_Document document(handler, file_name);
}

bool Tiny_Xml_Parser::start_module()
{
    return true;
}

void Tiny_Xml_Parser::stop_module()
{
}

} // namespace kive
