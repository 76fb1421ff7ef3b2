// KiveTinyXMLDocument: one parse of one definition file with tinyxml2. The
// constructor reads the file through a resource provider, parses it and walks
// the tree into a handler; the object lives only for that call.
#pragma once

#include <string>

#include <tinyxml2.h>

#include "KiveResourceProvider.h"
#include "KiveXml.h"

namespace kive {

class Tiny_Xml_Document : public tinyxml2::XMLDocument {
public:
    // Reads through the root's current resource provider.
    Tiny_Xml_Document(Xml_Handler& handler, const std::string& file_name);
    // Reads through the given provider.
    Tiny_Xml_Document(Xml_Handler& handler, Resource_Provider& provider, const std::string& file_name);

    Tiny_Xml_Document(const Tiny_Xml_Document&) = delete;
    Tiny_Xml_Document& operator=(const Tiny_Xml_Document&) = delete;

private:
    void read(Resource_Provider& provider, const std::string& file_name);
    void walk_element(const tinyxml2::XMLElement& element);

    Xml_Handler& handler_;
};

} // namespace kive
