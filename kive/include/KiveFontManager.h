// KiveFontManager: the registry of fonts and the reader of ".font" scripts.
#pragma once

#include <string>
#include <vector>

#include "KiveResource.h"
#include "KiveSingleton.h"
#include "KiveXml.h"

namespace kive {

class Font;

/// The registry of fonts by name; reads .font scripts and creates image or TrueType fonts from
/// them.
class Font_Manager : public Resource_Manager, public Singleton<Font_Manager> {
public:
    enum Font_Kind { image_font = 0, ttf_font = 1 };

    Font_Manager();
    ~Font_Manager() override;

    bool load_script(const std::string& file_name, std::vector<Resource*>* created) override;
    // kind 0: Image_Font, 1: Ttf_Font. Throws resource_error when the name
    // is taken or the kind is unknown.
    Resource* create_resource(const std::string& name, int kind) override;
};
KIVE_ENGINE_SINGLETON(Font_Manager)

/// Reads the Font and Letter elements of one .font script into the font manager.
// Reads one ".font" script; parsing happens in the constructor.
class Font_Xml_Handler : public Xml_Handler {
public:
    Font_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created);

    void element_start(const std::string& element, const Xml_Attributes& attributes) override;
    void element_end(const std::string& element) override;

private:
    void start_font(const Xml_Attributes& attributes);
    void start_letter(const Xml_Attributes& attributes);

    std::string directory_;
    std::vector<Resource*>* created_;
    Font* current_ = nullptr;
};

// Looks a file name up in the standard font folders (recursively):
// /usr/share/fonts, /usr/local/share/fonts, ~/.local/share/fonts, ~/.fonts.
// Returns the full path, or "" when it is nowhere.
std::string find_system_font(const std::string& file_name);

// The folder reported as the system fonts folder in messages.
std::string system_fonts_folder();

} // namespace kive
