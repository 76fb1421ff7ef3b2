// KiveXml: the engine's XML reading layer.
#include "KiveXml.h"

namespace kive {

// Gives XML handlers callbacks that do nothing, so a handler overrides just what it needs, and
// pairs each successful module start with one stop.
Xml_Handler::~Xml_Handler() = default;

void Xml_Handler::element_start(const std::string&, const Xml_Attributes&)
{
}

void Xml_Handler::element_end(const std::string&)
{
}

void Xml_Handler::text(const std::string&)
{
}

Xml_Parser::Xml_Parser()
    : identifier_("Unknown Xml parser (vendor did not set the ID string!)"), initialised_(false)
{
}

Xml_Parser::~Xml_Parser() = default;

bool Xml_Parser::initialise()
{
    // A failed start leaves the flag false, so a later call tries again.
    if (!initialised_)
        initialised_ = start_module();
    return initialised_;
}

void Xml_Parser::cleanup()
{
    if (initialised_) {
        stop_module();
        initialised_ = false;
    }
}

} // namespace kive
