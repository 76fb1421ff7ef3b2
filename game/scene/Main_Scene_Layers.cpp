// The main scene's layers: their creation in drawing order, their set-up and
// clean-up, and the few calls the scene makes into them (scenery act and
// shake, weather, seat panels, the thunder banner), plus the two widgets the
// scene watches (the tooltip over the experience bar).
#include "scene/Main_Scene.h"

#include "layers/Cloud_Layer.h"
#include "layers/Hammer_Layer.h"
#include "layers/Info_Layer.h"
#include "scene/Mole_Layer.h"
#include "layers/Rain_Layer.h"
#include "layers/Scene_Back_Layer.h"
#include "layers/Snow_Layer.h"
#include "layers/Star_Layer.h"

#include "KiveSprite.h"
#include "KiveWidget.h"
#include "KiveWidgetManager.h"

namespace {

template <class Layer>
void initialise_and_append(kive::Node* scene, Layer* layer)
{
    if (!layer)
        return;
    layer->initialise();
    scene->insert_child(layer, -1);
}

template <class Layer>
void cleanup_layer(Layer* layer)
{
    if (layer)
        layer->cleanup();
}

} // namespace

void Main_Scene::create_layers()
{
    scenery_layer_ = new Scene_Back_Layer;
    cloud_layer_ = new Cloud_Layer;
    // The wipe between two acts is the cloud passing over the picture.
    scenery_layer_->set_cloud_layer(cloud_layer_);
    mole_layer_ = new Mole_Layer;
    star_layer_ = new Star_Layer;
    hammer_layer_ = new Hammer_Layer;
    rain_layer_ = new Rain_Layer;
    snow_layer_ = new Snow_Layer;
    info_layer_ = new Info_Layer;

    // The layers are given what they draw and whom they tell; none of them
    // looks for the scene or the application.
    const Layer_Sound_Player sounds = [host = host_](const std::string& name) { host->play_sound(name); };
    scenery_layer_->set_sound_player(sounds);
    scenery_layer_->set_weather_roller([this] { roll_weather(); });
    info_layer_->set_sound_player(sounds);
    info_layer_->set_mole_position_source(
        [this](int hole) { return scene_map_.mole_position(act_, hole); });
}

// The channel lives only while the game runs, so the layers are handed it
// when the scene starts and lose it when it ends.
void Main_Scene::link_channel(CClientKernel* kernel)
{
    if (scenery_layer_)
        scenery_layer_->set_client_kernel(kernel);
    if (info_layer_)
        info_layer_->set_client_kernel(kernel);
}

void Main_Scene::delete_layers()
{
    delete scenery_layer_;
    delete cloud_layer_;
    delete mole_layer_;
    delete star_layer_;
    delete hammer_layer_;
    delete rain_layer_;
    delete snow_layer_;
    delete info_layer_;
    scenery_layer_ = nullptr;
    cloud_layer_ = nullptr;
    mole_layer_ = nullptr;
    star_layer_ = nullptr;
    hammer_layer_ = nullptr;
    rain_layer_ = nullptr;
    snow_layer_ = nullptr;
    info_layer_ = nullptr;
}

// Drawn in child order: scenery, cloud, moles, stars, then the hammer.
void Main_Scene::initialise_back_layers()
{
    initialise_and_append(this, scenery_layer_);
    initialise_and_append(this, cloud_layer_);
    initialise_and_append(this, mole_layer_);
    initialise_and_append(this, star_layer_);
    initialise_and_append(this, hammer_layer_);
}

// Above the hammer: rain, snow and the seat panels.
void Main_Scene::initialise_front_layers()
{
    initialise_and_append(this, rain_layer_);
    initialise_and_append(this, snow_layer_);
    initialise_and_append(this, info_layer_);
}

void Main_Scene::cleanup_layers()
{
    link_channel(nullptr);
    cleanup_layer(cloud_layer_);
    cleanup_layer(scenery_layer_);
    cleanup_layer(mole_layer_);
    // The hammer layer keeps its effects for the next initialise; only the
    // hammer sprite, which the scene owns, leaves it.
    cleanup_layer(hammer_layer_);
    if (hammer_layer_ && hammer_)
        hammer_layer_->remove_child(hammer_);
    cleanup_layer(star_layer_);
    cleanup_layer(rain_layer_);
    cleanup_layer(snow_layer_);
    cleanup_layer(info_layer_);
}

kive::Node* Main_Scene::star_parent() const
{
    return star_layer_;
}

void Main_Scene::scenery_set_act(int act)
{
    if (scenery_layer_)
        scenery_layer_->set_act(static_cast<BYTE>(act));
}

void Main_Scene::scenery_change_act(int act)
{
    if (scenery_layer_)
        scenery_layer_->change_act(static_cast<BYTE>(act));
}

void Main_Scene::scenery_place(const kive::Point& pos)
{
    if (scenery_layer_)
        scenery_layer_->set_position(pos);
}

void Main_Scene::stop_weathers()
{
    if (rain_layer_)
        rain_layer_->stop();
    if (snow_layer_)
        snow_layer_->stop();
}

void Main_Scene::start_rain(int wind)
{
    if (rain_layer_)
        rain_layer_->start(wind);
}

void Main_Scene::start_snow(int wind)
{
    if (snow_layer_)
        snow_layer_->start(wind);
}

void Main_Scene::seat_name(WORD chair, const std::string& name)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_name(chair, name);
}

void Main_Scene::seat_gold(WORD chair, std::int64_t gold)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_gold(chair, gold);
}

void Main_Scene::seat_hammer(WORD chair, std::uint8_t level)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_hammer(chair, level);
}

void Main_Scene::seat_mole_icon(WORD chair, bool shown)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_mole_icon(chair, shown);
}

void Main_Scene::hole_reward(WORD chair, const tagStrikeEntry& entry)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_hole_reward(chair, entry.nGold, entry.nHole, entry.nMoleKind, entry.cbHammerLevel);
}

void Main_Scene::panel_reward(WORD chair, std::int32_t gold, const tagStrikeEntry& entry)
{
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_panel_reward(chair, gold, entry.nHole, entry.nMoleKind, entry.cbHammerLevel);
}

void Main_Scene::auto_play_notice(bool on)
{
    if (info_layer_)
        info_layer_->show_auto_play_notice(on);
}

void Main_Scene::watch_banner(const std::string& text)
{
    if (info_layer_)
        info_layer_->set_watch_banner(text);
}

void Main_Scene::play_thunder_banner()
{
    if (hammer_layer_)
        hammer_layer_->play_thunder_banner();
}

void Main_Scene::update_tooltip()
{
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    if (!widgets)
        return;
    kive::Widget* progress = widgets->find_widget("ExpWin/Progress");
    kive::Widget* tip = widgets->find_widget("Tip2");
    if (!tip)
        return;
    if (progress && widgets->get_mouse_widget() == progress) {
        if (kive::Widget* root = widgets->get_root_widget())
            root->move_to_top(tip);
        tip->set_visible(true);
    } else {
        tip->set_visible(false);
    }
}

bool Main_Scene::widget_at(const kive::Point& pt) const
{
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    if (!widgets || !widgets->get_root_widget())
        return false;
    // The hit test that shows the cursor over a widget (mouse_over_widget).
    kive::Widget* under = widgets->get_widget_at(static_cast<int>(pt.x), static_cast<int>(pt.y));
    return under && under != widgets->get_root_widget();
}

bool Main_Scene::mouse_over_widget() const
{
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    if (!widgets)
        return false;
    kive::Widget* under = widgets->get_mouse_widget();
    return under && under != widgets->get_root_widget();
}
