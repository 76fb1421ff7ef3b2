// A handler that writes every callback down as one line, for comparing a
// parse against the expected sequence.
#pragma once

#include <string>
#include <vector>

#include "KiveXml.h"

class Recording_Handler : public kive::Xml_Handler {
public:
    void element_start(const std::string& element, const kive::Xml_Attributes& attributes) override
    {
        std::string line = "start " + element;
        for (unsigned i = 0; i < attributes.size(); ++i)
            line += " " + attributes.key(i) + "=" + attributes.value(i);
        calls.push_back(line);
        if (element == throw_at)
            throw std::runtime_error("handler refused " + element);
    }
    void element_end(const std::string& element) override { calls.push_back("end " + element); }
    void text(const std::string& text) override { calls.push_back("text " + text); }

    std::vector<std::string> calls;
    std::string throw_at;
};
