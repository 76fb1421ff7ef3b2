// Xml_Attributes: an element's attributes in the engine's name order, and their
// values read as numbers, flags and colours.
#include "KiveXml.h"

#include <iterator>
#include <locale>
#include <sstream>

#include "KiveError.h"

namespace kive {

// Stores an element's attributes and converts them on request. Lookups by index or by plain name
// reject a missing entry with an xml_error, while the get_value_as functions return the caller's
// default for it. A value that is present but cannot be converted is an error, never the default.
Xml_Attributes::~Xml_Attributes() = default;

const std::string& Xml_Attributes::empty_string()
{
    // Static, so the returned reference stays valid after the call.
    static const std::string empty;
    return empty;
}

void Xml_Attributes::insert(const std::string& name, const std::string& value)
{
    // emplace does not overwrite: a value already stored under this name stays.
    attributes_.emplace(name, value);
}

void Xml_Attributes::erase(const std::string& name)
{
    attributes_.erase(name);
}

bool Xml_Attributes::exists(const std::string& name) const
{
    return attributes_.find(name) != attributes_.end();
}

const std::string& Xml_Attributes::key(unsigned index) const
{
    if (index >= attributes_.size())
        KIVE_THROW(xml_error, "The specified index is out of range for this Xml_Attributes block.");
    // Counts along the map's order, not the order of insertion, so inserting or erasing can shift
    // indexes.
    return std::next(attributes_.begin(), index)->first;
}

const std::string& Xml_Attributes::value(unsigned index) const
{
    if (index >= attributes_.size())
        KIVE_THROW(xml_error, "The specified index is out of range for this Xml_Attributes block.");
    return std::next(attributes_.begin(), index)->second;
}

const std::string& Xml_Attributes::value(const std::string& name) const
{
    const Attribute_Map::const_iterator it = attributes_.find(name);
    if (it == attributes_.end())
        KIVE_THROW(xml_error, name + " no value exists for an attribute named.");
    return it->second;
}

const std::string& Xml_Attributes::get_value_as_string(const std::string& name,
                                                       const std::string& def) const
{
    const Attribute_Map::const_iterator it = attributes_.find(name);
    // May return def itself, so the reference lasts no longer than the caller's default.
    return it == attributes_.end() ? def : it->second;
}

bool Xml_Attributes::get_value_as_bool(const std::string& name, bool def) const
{
    const Attribute_Map::const_iterator it = attributes_.find(name);
    if (it == attributes_.end())
        return def;
    const std::string& text = it->second;
    // Only these exact spellings count; "TRUE" or an empty value is an error.
    if (text == "false" || text == "0")
        return false;
    if (text == "true" || text == "1")
        return true;
    KIVE_THROW(xml_error, "failed to convert attribute with value to bool.");
}

int Xml_Attributes::get_value_as_integer(const std::string& name, int def) const
{
    const Attribute_Map::const_iterator it = attributes_.find(name);
    if (it == attributes_.end())
        return def;
    std::istringstream in(it->second);
    in.imbue(std::locale::classic());
    int result = 0;
    // Reads the leading number and ignores what follows: "12px" gives 12. Empty text and values
    // too large for int fail.
    if (!(in >> result))
        KIVE_THROW(xml_error, "failed to convert attribute " + name + " with value " + it->second +
                                  " to integer.");
    return result;
}

float Xml_Attributes::get_value_as_float(const std::string& name, float def) const
{
    const Attribute_Map::const_iterator it = attributes_.find(name);
    if (it == attributes_.end())
        return def;
    std::istringstream in(it->second);
    // The classic locale keeps '.' as the decimal point whatever the program's locale.
    in.imbue(std::locale::classic());
    float result = 0.0f;
    if (!(in >> result))
        KIVE_THROW(xml_error, "failed to convert attribute " + name + " with value " + it->second +
                                  " to float.");
    return result;
}

} // namespace kive
