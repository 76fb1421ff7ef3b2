// Fuzzes the XML layer: any bytes as a definition file, parsed and walked
// into a handler that records the calls and reads every attribute through
// each typed reader. Only xml_error may come out; the file's bytes must be
// handed back exactly once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "KiveError.h"
#include "KiveResourceProvider.h"
#include "KiveXml.h"
#include "XmlParserModules/KiveTinyXMLDocument.h"

namespace {

// Lends the parser a heap copy of the input and counts loans and returns, so the entry point can
// tell a lost buffer from one handed back twice.
class Memory_Provider : public kive::Resource_Provider {
public:
    Memory_Provider(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void load_raw_data_container(const std::string&, kive::Raw_Data_Container& c) override
    {
        // new[] of zero bytes still yields a non-null pointer, so an empty input also passes the
        // pointer test on return and is counted.
        unsigned char* bytes = new unsigned char[size_];
        if (size_)
            std::memcpy(bytes, data_, size_);
        c.set_data(bytes);
        c.set_size(static_cast<unsigned>(size_));
        ++lent;
    }
    void unload_raw_data_container(kive::Raw_Data_Container& c) override
    {
        if (c.get_data_ptr())
            ++returned;
        c.release();
        c.set_size(0);
    }
    int lent = 0;
    int returned = 0;

private:
    const uint8_t* data_;
    size_t size_;
};

class Reading_Handler : public kive::Xml_Handler {
public:
    void element_start(const std::string& element, const kive::Xml_Attributes& a) override
    {
        ++depth;
        calls += element.size();
        for (unsigned i = 0; i < a.size(); ++i) {
            const std::string& name = a.key(i);
            // Lookup by name must agree with lookup by index: a repeated name kept as two entries
            // with different values would fail here.
            if (a.value(name) != a.value(i))
                std::abort();
            // Each reader has its own try, so a value that one rejects still reaches the next.
            try {
                a.get_value_as_bool(name, false);
            } catch (const kive::xml_error&) {
            }
            try {
                a.get_value_as_integer(name, 0);
            } catch (const kive::xml_error&) {
            }
            try {
                a.get_value_as_float(name, 0.0f);
            } catch (const kive::xml_error&) {
            }
        }
        kive::Xml_Attributes copy = a;
        if (copy.size() != a.size())
            std::abort();
    }
    void element_end(const std::string&) override
    {
        // An element b inside a takes depth through 1, 2, 1, 0; below zero means an end without
        // its start.
        if (--depth < 0)
            std::abort();
    }
    void text(const std::string& t) override { calls += t.size(); }

    int depth = 0;
    size_t calls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Memory_Provider provider(data, size);
    Reading_Handler handler;
    try {
        kive::Tiny_Xml_Document document(handler, provider, "fuzz.xml");
        // Balance is checked only after a complete parse, since an xml_error may leave elements
        // open.
        if (handler.depth != 0)
            std::abort();
    } catch (const kive::xml_error&) {
    }
    // Stands outside the try so that it also holds after an xml_error: the failing path must give
    // the buffer back too.
    if (provider.lent != 1 || provider.returned != 1)
        std::abort();
    return 0;
}
