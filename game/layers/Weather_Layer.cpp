// Weather_Layer: what rain and snow share.
#include "layers/Weather_Layer.h"

#include "layers/Weather_Sheet.h"

#include "KiveRenderSystem.h"
#include "KiveRoot.h"
#include "KiveSprite.h"

Weather_Layer::Weather_Layer() : sheet_(weather_sheet::resource_name) {}

Weather_Layer::~Weather_Layer() { delete sprite_; }

bool Weather_Layer::initialise()
{
    Layer::initialise();
    weather_sheet::attach_texture(sheet_);
    delete sprite_;
    sprite_ = new kive::Sprite;
    return true;
}

void Weather_Layer::cleanup()
{
    remove_all_children();
    delete sprite_;
    sprite_ = nullptr;
    Layer::cleanup();
}

void Weather_Layer::begin(int wind)
{
    running_ = true;
    wind_ = wind;
}

bool Weather_Layer::begin_drawing(float rotation)
{
    if (!running_ || !sprite_)
        return false;
    const float scale = weather_sheet::particle_scale;
    sprite_->set_scale(kive::Size(scale, scale));
    sprite_->set_rotation(rotation);
    // The particles move over the whole picture every frame; what lies
    // below them is worth keeping as a picture of its own.
    if (kive::Root* root = kive::Root::singleton())
        if (kive::Render_System* system = root->render_system())
            system->begin_busy_layer();
    return true;
}

void Weather_Layer::draw_cell(int cell_x, int cell_y, int x, int y)
{
    const float cell = static_cast<float>(weather_sheet::cell);
    // The shared sheet shows the particle's cell; nothing is allocated.
    sheet_.set_texture_pos(kive::Point(static_cast<float>(cell_x), static_cast<float>(cell_y)));
    sheet_.set_texture_size(kive::Size(cell, cell));
    sprite_->set_resource(&sheet_);
    sprite_->set_position(
        kive::Point(static_cast<float>(x), static_cast<float>(weather_sheet::field_height - y)));
    sprite_->draw();
}
