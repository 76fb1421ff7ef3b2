// Shared pieces of the widget tests: a root without a window (so the widget
// manager, the font manager and the sprite registry exist), a texture without
// a device, sprite definitions and an image font made in memory, and a
// recording widget listener.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_texture.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

namespace widget_test {

using test_support::Fake_Texture;

struct Recorder : kive::Widget_Listener {
    struct Entry {
        std::string event;
        std::string widget;
        unsigned wparam;
        int lparam;
    };
    std::vector<Entry> log;
    void on_widget_message(kive::Widget_Massage& m) override
    {
        log.push_back(Entry{m.event, m.widget ? m.widget->get_name() : "", m.wparam, m.lparam});
    }
};

// A root without a window: 1024 x 768 pixels onto 1024 x 768 scene units.
class Widget_Fixture : public ::testing::Test {
protected:
    Widget_Fixture() : root_("/nonexistent/widget-test/Kive.cfg")
    {
        manager_ = kive::Widget_Manager::singleton();
        manager_->add_widget_listener(&recorder_);
    }

    // The tests made their widgets, so they destroy them (the manager only
    // deletes what it was given to own); the sprite registry leaves its
    // definitions to whoever made them.
    ~Widget_Fixture() override
    {
        manager_->destroy_all_widgets();
        kive::Sprite_Resource_Manager::singleton()->destroy_all_resource();
    }

    // A sprite definition of a w x h picture.
    void define_sprite(const std::string& name, float w, float h)
    {
        textures_.push_back(std::make_unique<Fake_Texture>(w, h));
        auto* r = static_cast<kive::Sprite_Resource*>(
            kive::Sprite_Resource_Manager::singleton()->create_resource(name, 0));
        r->set_texture(textures_.back().get());
        r->set_texture_pos(kive::Point(0, 0));
        r->set_texture_size(kive::Size(w, h));
    }

    // An image font "Font" whose letters are 10 wide and 16 high, except the
    // ones given.
    kive::Image_Font* define_font(const std::string& name = "Font")
    {
        auto* font = static_cast<kive::Image_Font*>(
            kive::Font_Manager::singleton()->create_resource(name, kive::Font_Manager::image_font));
        font->set_cell_size(kive::Point(10, 16));
        float x = 0;
        for (unsigned short c = 32; c < 127; ++c, x += 10)
            font->add_letter(c, kive::Point(x, 0), kive::Point(10, 16));
        font->add_letter(0x4E2D, kive::Point(0, 16), kive::Point(16, 16)); // a CJK letter
        font->add_letter(0x00E9, kive::Point(16, 16), kive::Point(8, 16));  // e acute
        return font;
    }

    void draw() { manager_->draw(); }

    kive::Root root_;
    kive::Widget_Manager* manager_ = nullptr;
    Recorder recorder_;
    std::vector<std::unique_ptr<Fake_Texture>> textures_;
};

// Scene point (y up) to the window pixel (y down) the manager converts back.
inline kive::Input_Event mouse_event(int type, float scene_x, float scene_y)
{
    kive::Input_Event e;
    e.type = type;
    e.x = scene_x;
    e.y = 768.0f - scene_y;
    return e;
}

} // namespace widget_test
