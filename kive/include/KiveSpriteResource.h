// KiveSpriteResource: sprite definitions (an image file and the area of it to
// show), their manager, and the reader of the "Sprite" elements of .sprite
// scripts. load() only reads the image bytes (through the render system's
// texture registry); check_loaded() makes the device texture on the drawing
// thread.
#pragma once

#include <string>
#include <vector>

#include "KiveRenderSystem.h"
#include "KiveResource.h"
#include "KiveSingleton.h"
#include "KiveTypes.h"
#include "KiveXml.h"

namespace kive {

class Render_Texture;

/// A sprite definition: an image file and the area of it to show, read from a .sprite script.
class Sprite_Resource : public Resource {
public:
    explicit Sprite_Resource(const std::string& name);
    Sprite_Resource(const Sprite_Resource&) = default;
    Sprite_Resource& operator=(const Sprite_Resource&) = default;
    ~Sprite_Resource() override;

    void prepare() override;
    void unprepare() override;
    // Asks the render system for the texture of the image file; reads the
    // file's bytes the first time, touches no device.
    void load() override;
    // The texture stays: the render system owns it.
    void unload() override;
    // Drawing thread only: creates the device texture from the bytes read.
    void check_loaded() override;

    float get_rotation() const { return rotation_; }
    void set_rotation(float rotation) { rotation_ = rotation; }
    // The first corner's colour; the setter colours all four corners.
    const Color& get_color() const { return color_rect_.bottom_left; }
    void set_color(const Color& color) { color_rect_.set_color(color); }
    const Color_Rect& get_color_rect() const { return color_rect_; }
    void set_color_rect(const Color_Rect& rect) { color_rect_ = rect; }
    const Point& get_hot() const { return hot_; }
    void set_hot(const Point& hot) { hot_ = hot; }
    const Size& get_flip() const { return flip_; }
    void set_flip(const Size& flip) { flip_ = flip; }
    Render_Blend get_blend() const { return blend_; }
    void set_blend(Render_Blend blend) { blend_ = blend; }
    const Rect& get_src_rect() const { return src_rect_; }
    void set_src_rect(const Rect& rect) { src_rect_ = rect; }
    Render_Texture* get_texture() const { return texture_; }
    void set_texture(Render_Texture* texture) { texture_ = texture; }
    const Point& get_texture_pos() const { return texture_pos_; }
    void set_texture_pos(const Point& pos) { texture_pos_ = pos; }
    const Size& get_texture_size() const { return texture_size_; }
    void set_texture_size(const Size& size) { texture_size_ = size; }
    const std::string& get_texture_filename() const { return texture_filename_; }
    void set_texture_filename(const std::string& name) { texture_filename_ = name; }

private:
    float rotation_;
    Color_Rect color_rect_;
    Point hot_;
    Size flip_;
    Rect src_rect_;
    Render_Blend blend_;
    Point texture_pos_;
    Size texture_size_;
    Render_Texture* texture_;
    std::string texture_filename_;
};

/// The registry of sprite definitions by name; reads the Sprite elements of .sprite scripts and
/// makes their textures on the drawing thread.
class Sprite_Resource_Manager : public Resource_Manager, public Singleton<Sprite_Resource_Manager> {
public:
    Sprite_Resource_Manager();
    ~Sprite_Resource_Manager() override;

    bool load_script(const std::string& file_name, std::vector<Resource*>* created) override;
    // Throws resource_error when the name is taken.
    Resource* create_resource(const std::string& name, int kind) override;
};
KIVE_ENGINE_SINGLETON(Sprite_Resource_Manager)

/// Reads the Sprite elements of one .sprite script into the sprite manager.
// Acts on "Sprite" elements at any depth; everything else is passed over.
// Constructing it parses the script through the root's XML parser.
class Sprite_Xml_Handler : public Xml_Handler {
public:
    static const std::string sprite_element_;
    static const std::string sprite_name_attribute;
    static const std::string sprite_imagerect_attribute;
    static const std::string sprite_imagefile_attribute;
    static const std::string sprite_colorrect_attribute;
    static const std::string sprite_rotation_attribute;
    static const std::string sprite_hot_attribute;
    static const std::string sprite_blend_attribute;
    static const std::string sprite_flip_attribute;
    static const std::string sprite_srcrect_attribute;

    Sprite_Xml_Handler(const std::string& file_name, std::vector<Resource*>* created);
    ~Sprite_Xml_Handler() override;

    void element_start(const std::string& element, const Xml_Attributes& attributes) override;
    void element_end(const std::string& element) override;

private:
    std::string file_name_;
    std::vector<Resource*>* created_;
};

} // namespace kive
