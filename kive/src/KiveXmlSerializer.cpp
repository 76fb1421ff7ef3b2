// KiveXmlSerializer: a small streaming XML writer.
#include "KiveXmlSerializer.h"

namespace kive {

// Writes XML straight to a stream as the calls arrive, keeping the names of open elements on a
// stack. open_tag leaves its start tag unfinished with need_close_ set, so that attribute calls
// can add to it; the next open_tag, text or close_tag finishes it. last_is_text_ keeps line breaks
// and indentation from being added directly after text. While error_ is set, these calls write
// nothing.
Xml_Serializer::Xml_Serializer(std::ostream& out, unsigned indent_spaces)
    : error_(false), tag_count_(0), depth_(0), indent_spaces_(indent_spaces), need_close_(false),
      last_is_text_(false), out_(out)
{
    out_ << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    newline();
    update_error();
}

Xml_Serializer::~Xml_Serializer()
{
    if (!error_ || !tag_stack_.empty())
        newline();
}

void Xml_Serializer::newline()
{
    out_ << '\n';
    out_.flush();
}

void Xml_Serializer::indent_line()
{
    const unsigned long blanks = static_cast<unsigned long>(depth_) * indent_spaces_;
    for (unsigned long i = 0; i < blanks; ++i)
        out_ << ' ';
}

Xml_Serializer& Xml_Serializer::open_tag(const std::string& name)
{
    if (error_)
        return *this;
    ++tag_count_;
    if (need_close_)
        out_ << '>';
    // White space added after text would become part of the element's content, so a child that
    // follows text stays on its line.
    if (!last_is_text_) {
        newline();
        indent_line();
    }
    out_ << '<' << name << ' ';
    tag_stack_.push_back(name);
    ++depth_;
    need_close_ = true;
    last_is_text_ = false;
    update_error();
    return *this;
}

Xml_Serializer& Xml_Serializer::attribute(const std::string& name, const std::string& value)
{
    // Attributes fit only in an unfinished start tag; one given after text or close_tag sets
    // error_.
    if (!need_close_)
        error_ = true;
    if (error_)
        return *this;
    out_ << name << "=\"" << convert_entity_in_attribute(value) << "\" ";
    last_is_text_ = false;
    update_error();
    return *this;
}

Xml_Serializer& Xml_Serializer::text(const std::string& text)
{
    if (error_)
        return *this;
    if (need_close_) {
        out_ << '>';
        need_close_ = false;
    }
    out_ << convert_entity_in_text(text);
    last_is_text_ = true;
    update_error();
    return *this;
}

Xml_Serializer& Xml_Serializer::close_tag()
{
    // Closing more tags than were opened would pop an empty stack.
    if (tag_stack_.empty())
        error_ = true;
    if (error_)
        return *this;
    const std::string name = tag_stack_.back();
    // Lowered before indenting, so that the end tag lines up with its start tag: opened at depth 1
    // with an indent of 4, both get 4 blanks.
    --depth_;
    // Still unfinished means the element has no content: open_tag("a") and close_tag() give "<a
    // />".
    if (need_close_) {
        out_ << "/>";
    } else if (last_is_text_) {
        out_ << "</" << name << '>';
    } else {
        newline();
        indent_line();
        out_ << "</" << name << '>';
    }
    need_close_ = false;
    last_is_text_ = false;
    tag_stack_.pop_back();
    update_error();
    return *this;
}

namespace {

// Works bytewise on UTF-8, whose multi-byte sequences hold no ASCII bytes. Text that is already
// escaped is escaped again: "&lt;" becomes "&amp;lt;".
void append_entity(std::string& out, char c)
{
    switch (c) {
    case '"': out += "&quot;"; break;
    case '&': out += "&amp;"; break;
    case '\'': out += "&apos;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c; break;
    }
}

} // namespace

std::string Xml_Serializer::convert_entity_in_text(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        append_entity(out, c);
    return out;
}

std::string Xml_Serializer::convert_entity_in_attribute(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        // A line feed becomes a backslash and the letter n, which an XML parser hands back as
        // those two characters.
        if (c == '\n')
            out += "\\n";
        else
            append_entity(out, c);
    }
    return out;
}

} // namespace kive
