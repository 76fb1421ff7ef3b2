// The reader of the "Sprite" elements of .sprite scripts: image file, area and
// the folder the script names it from.
#include "KiveSpriteResource.h"

#include <locale>
#include <sstream>

#include "KiveError.h"
#include "KivePathUtil.h"
#include "KiveRootAccess.h"

namespace kive {

const std::string Sprite_Xml_Handler::sprite_element_ = "Sprite";
const std::string Sprite_Xml_Handler::sprite_name_attribute = "Name";
const std::string Sprite_Xml_Handler::sprite_imagerect_attribute = "ImageRect";
const std::string Sprite_Xml_Handler::sprite_imagefile_attribute = "Imagefile";
const std::string Sprite_Xml_Handler::sprite_colorrect_attribute = "ColorRect";
const std::string Sprite_Xml_Handler::sprite_rotation_attribute = "Rotation";
const std::string Sprite_Xml_Handler::sprite_hot_attribute = "Hot";
const std::string Sprite_Xml_Handler::sprite_blend_attribute = "Blend";
const std::string Sprite_Xml_Handler::sprite_flip_attribute = "Flip";
const std::string Sprite_Xml_Handler::sprite_srcrect_attribute = "SrcRect";

namespace {

// "x,y,width,height" as scanf's "%f,%f,%f,%f" reads it (blanks allowed
// before each number, anything after the fourth ignored), but in the
// classic locale whatever locale the program runs in.
bool parse_image_rect(const std::string& text, float (&v)[4])
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    for (int i = 0; i < 4; ++i) {
        if (!(in >> v[i]))
            return false;
        if (i < 3 && in.get() != ',')
            return false;
    }
    return true;
}

Sprite_Resource_Manager& sprite_manager()
{
    Sprite_Resource_Manager* manager = Sprite_Resource_Manager::singleton();
    if (!manager)
        KIVE_THROW(resource_error, "Sprite_Resource_Manager has not been created");
    return *manager;
}

} // namespace

Sprite_Xml_Handler::Sprite_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created)
    : file_name_(file_name), created_(created)
{
    kive_utility::root_xml_parser().parse_file(*this, file_name);
}

Sprite_Xml_Handler::~Sprite_Xml_Handler() = default;

void Sprite_Xml_Handler::element_start(const std::string& element, const Xml_Attributes& attributes)
{
    if (element != sprite_element_)
        return;

    // Every value is read and checked before anything is created, so a bad
    // definition leaves nothing behind.
    const int blend = attributes.get_value_as_integer(sprite_blend_attribute, 0);
    const float rotation = attributes.get_value_as_float(sprite_rotation_attribute, 0.0f);
    const std::string& name = attributes.get_value_as_string(sprite_name_attribute);
    const std::string& image_file = attributes.get_value_as_string(sprite_imagefile_attribute);
    const std::string& image_rect = attributes.get_value_as_string(sprite_imagerect_attribute);
    float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (!image_rect.empty() && !parse_image_rect(image_rect, rect))
        KIVE_THROW(xml_error, "failed to convert attribute " + sprite_imagerect_attribute +
                                  " with value " + image_rect + " to rect.");

    Sprite_Resource& sprite =
        static_cast<Sprite_Resource&>(*sprite_manager().create_resource(name, 0));
    sprite.set_rotation(rotation);
    sprite.set_blend(static_cast<Render_Blend>(blend));
    if (!image_rect.empty()) {
        sprite.set_texture_pos(Point(rect[0], rect[1]));
        sprite.set_texture_size(Size(rect[2], rect[3]));
    }
    // Image files are named relative to the script's own directory.
    if (!image_file.empty())
        sprite.set_texture_filename(kive_utility::path_directory(file_name_) + image_file);
    sprite.prepare();
    if (created_)
        created_->push_back(&sprite);
}

void Sprite_Xml_Handler::element_end(const std::string&)
{
}

} // namespace kive
