// KiveXmlSerializer: a small streaming XML writer. Each element starts on a
// new line indented by its depth; an element without content closes as
// <name a="1" />, text sits directly between the tags, and text and
// attribute values are entity-escaped. Errors are sticky: after the first
// one nothing more is written and the serializer converts to false.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kive {

/// Writes XML to a stream element by element, indented by depth, with attributes and text.
class Xml_Serializer {
public:
    Xml_Serializer(std::ostream& out, unsigned indent_spaces);
    virtual ~Xml_Serializer();

    Xml_Serializer(const Xml_Serializer&) = delete;
    Xml_Serializer& operator=(const Xml_Serializer&) = delete;

    Xml_Serializer& open_tag(const std::string& name);
    // Only directly after open_tag or another attribute; otherwise an error.
    Xml_Serializer& attribute(const std::string& name, const std::string& value);
    Xml_Serializer& text(const std::string& text);
    // Closing with no tag open is an error.
    Xml_Serializer& close_tag();

    unsigned get_tag_count() const { return tag_count_; }
    explicit operator bool() const { return !error_; }
    bool operator!() const { return error_; }

    static std::string convert_entity_in_text(const std::string& text);
    static std::string convert_entity_in_attribute(const std::string& value);

private:
    void newline();
    void indent_line();
    void update_error() { error_ = error_ || out_.fail(); }

    bool error_;
    unsigned tag_count_;
    int depth_;
    unsigned indent_spaces_;
    bool need_close_;
    bool last_is_text_;
    std::ostream& out_;
    std::vector<std::string> tag_stack_;
};

} // namespace kive
