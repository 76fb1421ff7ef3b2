// KiveXml: the engine's XML reading layer. A parser reads a definition file
// and reports its elements and texts in document order to an Xml_Handler;
// each element's attributes arrive as an Xml_Attributes set with typed
// readers. Also home of fast_less_compare, the order of every name map of
// the engine.
#pragma once

#include <cstring>
#include <map>
#include <string>

namespace kive_utility {

/// The order of every name map in the engine: shorter names first, then bytewise.
// Shorter names first; names of equal length compare bytewise as unsigned
// bytes. Cheaper than a lexical compare when most names differ in length.
struct fast_less_compare {
    bool operator()(const std::string& a, const std::string& b) const
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        return a.empty() ? false : std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};

} // namespace kive_utility

namespace kive {

/// The attributes of one XML element by name, with typed reads (string, bool, integer, float) and
/// defaults.
// The attribute set of one element, ordered by fast_less_compare (not by
// document order).
class Xml_Attributes {
public:
    Xml_Attributes() = default;
    Xml_Attributes(const Xml_Attributes&) = default;
    Xml_Attributes& operator=(const Xml_Attributes&) = default;
    virtual ~Xml_Attributes();

    // Adds the pair; an existing value for the name is kept.
    void insert(const std::string& name, const std::string& value);
    void erase(const std::string& name);
    bool exists(const std::string& name) const;
    unsigned size() const { return static_cast<unsigned>(attributes_.size()); }

    // The pair at a position in map order; throws xml_error past the end.
    const std::string& key(unsigned index) const;
    const std::string& value(unsigned index) const;
    // Throws xml_error when the name is absent.
    const std::string& value(const std::string& name) const;

    // Typed readers: the default when the attribute is absent, otherwise
    // the converted value or xml_error.
    const std::string& get_value_as_string(const std::string& name,
                                           const std::string& def = empty_string()) const;
    bool get_value_as_bool(const std::string& name, bool def = false) const;
    int get_value_as_integer(const std::string& name, int def = 0) const;
    float get_value_as_float(const std::string& name, float def = 0.0f) const;

private:
    static const std::string& empty_string();

    using Attribute_Map = std::map<std::string, std::string, kive_utility::fast_less_compare>;
    Attribute_Map attributes_;
};

/// What a reader of definition files implements: called for every element start, element end and
/// text in document order.
// Receives a file's content in document order. Every callback has an empty
// default so a reader overrides only what it needs.
class Xml_Handler {
public:
    virtual ~Xml_Handler();
    virtual void element_start(const std::string& element, const Xml_Attributes& attributes);
    virtual void element_end(const std::string& element);
    virtual void text(const std::string& text);
};

/// Reads an XML file through the resource provider and reports it to an Xml_Handler.
// A parser module: reads a file through the root's current resource
// provider and feeds a handler.
class Xml_Parser {
public:
    Xml_Parser();
    virtual ~Xml_Parser();
    virtual void parse_file(Xml_Handler& handler, const std::string& file_name) = 0;
    virtual bool start_module() = 0;
    virtual void stop_module() = 0;

    bool initialise();
    void cleanup();
    const std::string& get_identifier() const { return identifier_; }

protected:
    std::string identifier_;
    bool initialised_;
};

/// The XML parser built on tinyxml2.
// The parser module built on tinyxml2. Holds no state between calls, so
// parses of different files may run on different threads.
class Tiny_Xml_Parser : public Xml_Parser {
public:
    Tiny_Xml_Parser();
    ~Tiny_Xml_Parser() override;
    void parse_file(Xml_Handler& handler, const std::string& file_name) override;
    bool start_module() override;
    void stop_module() override;
};

} // namespace kive
