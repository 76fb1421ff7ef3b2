#include "KiveXml.h"

#include <cstring>
#include <memory>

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

    if (Parse(buffer.get()) != tinyxml2::XML_SUCCESS)
        KIVE_THROW(xml_error, file_name + " an error occurred while parsing the xml document ");

    // A document of comments or a declaration only has no root element and
    // makes no callback.
    if (const tinyxml2::XMLElement* root = RootElement())
        walk_element(*root);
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
