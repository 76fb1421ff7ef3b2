// KiveFontManager: the registry of fonts and the reader of ".font" scripts.
#include "KiveFontManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include <dirent.h>

#include "KiveError.h"
#include "KiveFont.h"
#include "KivePathUtil.h"
#include "KiveRoot.h"

namespace kive {

// ---- system font folders --------------------------------------------------

namespace {

// Creates fonts by name, fills them from XML scripts and finds font files in the system's font
// folders. Font_Manager::load_script builds a Font_Xml_Handler, whose constructor runs the parser;
// each Font element creates, sets up and prepares a font, and the Letter elements after it add
// rectangles to that font through current_. The parser comes from the Root singleton and the fonts
// go to the Font_Manager singleton, so both must exist before a script is read.
bool is_regular_file(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Depth-first search for a file name below a folder; links to folders are
// not followed, so a loop of links cannot trap the search.
std::string find_below(const std::string& folder, const std::string& name, int depth)
{
    // The starting folder has depth 0, so folders are read down to eight levels below it and
    // anything deeper counts as not found.
    if (depth > 8)
        return std::string();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::string();
    std::string found;
    std::vector<std::string> subfolders;
    while (dirent* entry = readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..")
            continue;
        const std::string path = folder + "/" + entry_name;
        struct stat st {};
#ifdef _WIN32
        if (stat(path.c_str(), &st) != 0)
#else
        if (lstat(path.c_str(), &st) != 0)
#endif
            continue;
        // Subfolders wait until this folder is read and closed, so the search holds one directory
        // open at a time and a file here wins over one deeper down.
        if (S_ISDIR(st.st_mode))
            subfolders.push_back(path);
        else if (entry_name == name && is_regular_file(path)) {
            found = path;
            break;
        }
    }
    closedir(dir);
    for (std::size_t i = 0; found.empty() && i < subfolders.size(); ++i)
        found = find_below(subfolders[i], name, depth + 1);
    return found;
}

#ifdef _WIN32
// The Windows fonts folder, and the one a user installs fonts into.
std::string windows_fonts_folder()
{
    const char* windows = std::getenv("WINDIR");
    return std::string(windows && *windows ? windows : "C:\\Windows") + "\\Fonts";
}

std::vector<std::string> font_folders()
{
    std::vector<std::string> folders = {windows_fonts_folder()};
    if (const char* local = std::getenv("LOCALAPPDATA"))
        folders.push_back(std::string(local) + "\\Microsoft\\Windows\\Fonts");
    return folders;
}
#else
std::vector<std::string> font_folders()
{
    // The order matters: a system-wide file wins over the user's own of the same name. Without
    // HOME only these two are searched.
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    if (const char* home = std::getenv("HOME")) {
        folders.push_back(std::string(home) + "/.local/share/fonts");
        folders.push_back(std::string(home) + "/.fonts");
    }
    return folders;
}
#endif

} // namespace

#ifdef _WIN32
std::string system_fonts_folder() { return windows_fonts_folder(); }
#else
std::string system_fonts_folder() { return "/usr/share/fonts"; }
#endif

std::string find_system_font(const std::string& file_name)
{
    // A bare file name is required because find_below compares it with single directory entries;
    // "sub/a.ttf" could never match.
    if (file_name.empty() || file_name.find_first_of("/\\") != std::string::npos)
        return std::string();
    for (const std::string& folder : font_folders()) {
        const std::string found = find_below(folder, file_name, 0);
        if (!found.empty())
            return found;
    }
    return std::string();
}

// ---- Font_Manager ---------------------------------------------------------

Font_Manager::Font_Manager() : Resource_Manager("font", "*.font") {}
Font_Manager::~Font_Manager() { destroy_all_resource(); }

bool Font_Manager::load_script(const std::string& file_name, std::vector<Resource*>* created)
{
    // The whole script is read inside this constructor and errors leave it as exceptions, so the
    // return is reached only when nothing was thrown.
    Font_Xml_Handler handler(file_name, created);
    return true;
}

Resource* Font_Manager::create_resource(const std::string& name, int kind)
{
    if (get_resource(name))
        KIVE_THROW(resource_error, name + ": font resource is created.");
    Font* font = nullptr;
    if (kind == image_font)
        font = new Image_Font(name);
    else if (kind == ttf_font)
        font = new Ttf_Font(name);
    else
        KIVE_THROW(resource_error, name + ": no know font type");
    // A font that was refused has no other owner, so it is deleted before the throw.
    if (!register_resource(font)) {
        delete font;
        KIVE_THROW(resource_error, name + ": font resource is created.");
    }
    return font;
}

// ---- Font_Xml_Handler -----------------------------------------------------

Font_Xml_Handler::Font_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created)
    : directory_(kive_utility::path_directory(file_name)), created_(created)
{
    Root* root = Root::singleton();
    if (!root || !root->xml_parser())
        KIVE_THROW(resource_error, " Root::singleton object has not been created!");
    // directory_ and created_ are already set when parsing starts, which start_font relies on.
    root->xml_parser()->parse_file(*this, file_name);
}

void Font_Xml_Handler::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    if (element == "Font")
        start_font(attributes);
    else if (element == "Letter")
        start_letter(attributes);
}

// current_ is left alone, so Letter elements reach the latest Font even after its end tag.
void Font_Xml_Handler::element_end(const std::string&) {}

// Width and Height are the cell size of a Pixmap font but the pixel size given to FreeType for the
// other type. BearingY counts in 64ths of a pixel, so 1536 means 24 pixels.
void Font_Xml_Handler::start_font(const Xml_Attributes& a)
{
    const std::string type = a.get_value_as_string("Type");
    const std::string name = a.get_value_as_string("Name");
    const int width = a.get_value_as_integer("Width", 0);
    const int height = a.get_value_as_integer("Height", 0);
    const std::string file = a.get_value_as_string("Filename");
    const int max_width = a.get_value_as_integer("MaxWidth", 0);
    const int max_height = a.get_value_as_integer("MaxHeight", 0);
    const int bearing_y = a.get_value_as_integer("BearingY", 0);
    Font_Manager* manager = Font_Manager::singleton();
    if (!manager)
        KIVE_THROW(resource_error, " Font_Manager::singleton object has not been created!");

    Font* font = nullptr;
    if (type == "Pixmap") {
        // The cast holds because create_resource builds an Image_Font for this kind; a name
        // already registered throws there.
        Image_Font* image = static_cast<Image_Font*>(manager->create_resource(name, Font_Manager::image_font));
        if (!file.empty()) {
            image->set_image_file(directory_ + file);
            image->set_cell_size(Point(static_cast<float>(width), static_cast<float>(height)));
        }
        font = image;
    } else if (type == "FreeType") {
        Ttf_Font* ttf = static_cast<Ttf_Font*>(manager->create_resource(name, Font_Manager::ttf_font));
        ttf->set_pixel_size(Point(static_cast<float>(width), static_cast<float>(height)));
        ttf->set_max_width(max_width);
        ttf->set_max_height(max_height);
        ttf->set_bearing_y(bearing_y);
        if (!file.empty()) {
            std::string path = directory_ + file;
            // A file in the script's own folder wins. Otherwise the system folders are searched
            // for the name as the script gives it.
            if (!is_regular_file(path)) {
                const std::string system_path = find_system_font(file);
                if (system_path.empty())
                    KIVE_THROW(font_error, system_fonts_folder() + "/" + file + "font is not find!");
                path = system_path;
            }
            ttf->set_font_file(path);
        }
        font = ttf;
    } else {
        KIVE_THROW(xml_error, "no know font type.");
    }
    font->prepare();
    if (created_)
        created_->push_back(font);
    current_ = font;
}

void Font_Xml_Handler::start_letter(const Xml_Attributes& a)
{
    if (!current_)
        KIVE_THROW(xml_error, "Attempt to access null object.");
    Image_Font* image = dynamic_cast<Image_Font*>(current_);
    if (!image)
        return; // TrueType fonts render their letters themselves
    const int id = a.get_value_as_integer("ID", 0);
    const std::string rect = a.get_value_as_string("ImageRect");
    float x = 0, y = 0, w = 0, h = 0;
    // "10,20,16,24" gives position 10,20 and size 16,24. Text that breaks off early, such as
    // "10,20", leaves the rest at 0.
    if (!rect.empty())
        std::sscanf(rect.c_str(), "%f,%f,%f,%f", &x, &y, &w, &h);
    // The ID is cut to 16 bits, so 65601 gives the same code as 65. A repeated code makes
    // add_letter throw.
    image->add_letter(static_cast<unsigned short>(id), Point(x, y), Point(w, h));
}

} // namespace kive
