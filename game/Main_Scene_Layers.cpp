// The main scene's layers: their creation in drawing order, their set-up and
// clean-up, and the few calls the scene makes into them (scenery act and
// shake, weather, seat panels, the thunder banner), plus the two widgets the
// scene watches (the tooltip over the experience bar).
//
// The scenery, weather and seat-panel layers and the widget system are
// separate modules; until one of them is part of the build, its calls here
// do nothing and its layer pointer stays null.
#include "Main_Scene.h"

#include "Hammer_Layer.h"
#include "Mole_Layer.h"

#include "KiveMouseCursor.h"
#include "KiveSprite.h"

#if __has_include("Scene_Back_Layer.h")
#include "Scene_Back_Layer.h"
// Defined only when the compiler finds the header on its include path, so making a header visible
// is what switches on every guarded block for that layer.
#define HAVE_SCENERY_LAYER 1
#endif
#if __has_include("Cloud_Layer.h")
#include "Cloud_Layer.h"
#define HAVE_CLOUD_LAYER 1
#endif
#if __has_include("Star_Layer.h")
#include "Star_Layer.h"
#define HAVE_STAR_LAYER 1
#endif
#if __has_include("Rain_Layer.h")
#include "Rain_Layer.h"
#define HAVE_RAIN_LAYER 1
#endif
#if __has_include("Snow_Layer.h")
#include "Snow_Layer.h"
#define HAVE_SNOW_LAYER 1
#endif
#if __has_include("Info_Layer.h")
#include "Info_Layer.h"
#define HAVE_INFO_LAYER 1
#endif
#if __has_include("KiveWidgetManager.h")
#include "KiveWidget.h"
#include "KiveWidgetManager.h"
#define HAVE_WIDGETS 1
#endif

namespace {

// A template because initialise is called on the layer's own type. The layer is set up before it
// joins the scene, and index -1 puts it after the children already there, so the order of calls is
// the drawing order. A null layer is skipped.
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

// Only allocates: nothing is set up or drawn until the two initialise functions run. The pointers
// are overwritten without a look at their old values, so a second call must come after
// delete_layers or the first set is lost.
void Main_Scene::create_layers()
{
#ifdef HAVE_SCENERY_LAYER
    scenery_layer_ = new Scene_Back_Layer;
#endif
#ifdef HAVE_CLOUD_LAYER
    cloud_layer_ = new Cloud_Layer;
#endif
    mole_layer_ = new Mole_Layer;
#ifdef HAVE_STAR_LAYER
    star_layer_ = new Star_Layer;
#endif
    hammer_layer_ = new Hammer_Layer;
#ifdef HAVE_RAIN_LAYER
    rain_layer_ = new Rain_Layer;
#endif
#ifdef HAVE_SNOW_LAYER
    snow_layer_ = new Snow_Layer;
#endif
#ifdef HAVE_INFO_LAYER
    info_layer_ = new Info_Layer;
#endif
}

// Frees the layers without cleaning them up first; cleanup_layers is a separate step and has to
// run while the pointers are still valid.
void Main_Scene::delete_layers()
{
#ifdef HAVE_SCENERY_LAYER
    delete scenery_layer_;
#endif
#ifdef HAVE_CLOUD_LAYER
    delete cloud_layer_;
#endif
    delete mole_layer_;
#ifdef HAVE_STAR_LAYER
    delete star_layer_;
#endif
    delete hammer_layer_;
#ifdef HAVE_RAIN_LAYER
    delete rain_layer_;
#endif
#ifdef HAVE_SNOW_LAYER
    delete snow_layer_;
#endif
#ifdef HAVE_INFO_LAYER
    delete info_layer_;
#endif
    // Reset in every build, with or without the layer's module. The null tests in the calls below
    // rely on it, and a repeated delete_layers then deletes null, which does nothing.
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
#ifdef HAVE_SCENERY_LAYER
    initialise_and_append(this, scenery_layer_);
#endif
#ifdef HAVE_CLOUD_LAYER
    initialise_and_append(this, cloud_layer_);
#endif
    initialise_and_append(this, mole_layer_);
#ifdef HAVE_STAR_LAYER
    initialise_and_append(this, star_layer_);
#endif
    initialise_and_append(this, hammer_layer_);
}

// Above the hammer: rain, snow and the seat panels.
void Main_Scene::initialise_front_layers()
{
#ifdef HAVE_RAIN_LAYER
    initialise_and_append(this, rain_layer_);
#endif
#ifdef HAVE_SNOW_LAYER
    initialise_and_append(this, snow_layer_);
#endif
#ifdef HAVE_INFO_LAYER
    initialise_and_append(this, info_layer_);
#endif
}

// Deletes no layer, so the pointers stay valid and the layers can be initialised again. Null
// layers are skipped, which makes a call after delete_layers harmless.
void Main_Scene::cleanup_layers()
{
#ifdef HAVE_CLOUD_LAYER
    cleanup_layer(cloud_layer_);
#endif
#ifdef HAVE_SCENERY_LAYER
    cleanup_layer(scenery_layer_);
#endif
    cleanup_layer(mole_layer_);
    // The hammer layer keeps its effects for the next initialise; only the
    // hammer sprite, which the scene owns, leaves it.
    if (hammer_layer_ && hammer_)
        hammer_layer_->remove_child(hammer_);
#ifdef HAVE_STAR_LAYER
    cleanup_layer(star_layer_);
#endif
#ifdef HAVE_RAIN_LAYER
    cleanup_layer(rain_layer_);
#endif
#ifdef HAVE_SNOW_LAYER
    cleanup_layer(snow_layer_);
#endif
#ifdef HAVE_INFO_LAYER
    cleanup_layer(info_layer_);
#endif
}

// Gives the node that stars hang from. Without a star layer they go to the mole layer and so are
// still drawn below the hammer. The result is null once delete_layers has run.
kive::Node* Main_Scene::star_parent() const
{
#ifdef HAVE_STAR_LAYER
    if (star_layer_)
        return star_layer_;
#endif
    return mole_layer_;
}

// The act is narrowed to a BYTE, so values outside 0 to 255 wrap: 257 would arrive as 1.
void Main_Scene::scenery_set_act(int act)
{
#ifdef HAVE_SCENERY_LAYER
    if (scenery_layer_)
        scenery_layer_->set_act(static_cast<BYTE>(act));
#else
    (void)act;
#endif
}

// Narrows the act in the same way as scenery_set_act, but asks the layer for change_act instead of
// set_act.
void Main_Scene::scenery_change_act(int act)
{
#ifdef HAVE_SCENERY_LAYER
    if (scenery_layer_)
        scenery_layer_->change_act(static_cast<BYTE>(act));
#else
    (void)act;
#endif
}

// Moves the scenery layer alone; the moles, the hammer and the other layers keep their places.
void Main_Scene::scenery_place(const kive::Point& pos)
{
#ifdef HAVE_SCENERY_LAYER
    if (scenery_layer_)
        scenery_layer_->set_position(pos);
#else
    (void)pos;
#endif
}

// Stops rain and snow together. Neither start function stops the other weather, so a switch from
// rain to snow needs this call first.
void Main_Scene::stop_weathers()
{
#ifdef HAVE_RAIN_LAYER
    if (rain_layer_)
        rain_layer_->stop();
#endif
#ifdef HAVE_SNOW_LAYER
    if (snow_layer_)
        snow_layer_->stop();
#endif
}

void Main_Scene::start_rain(int wind)
{
#ifdef HAVE_RAIN_LAYER
    if (rain_layer_)
        rain_layer_->start(wind);
#else
    (void)wind;
#endif
}

void Main_Scene::start_snow(int wind)
{
#ifdef HAVE_SNOW_LAYER
    if (snow_layer_)
        snow_layer_->start(wind);
#else
    (void)wind;
#endif
}

// WORD is unsigned, so the one comparison covers both ends of the range: a chair of -1 arrives as
// 65535 and is dropped without an error. The other seat calls below use the same guard.
void Main_Scene::seat_name(WORD chair, const std::string& name)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_name(chair, name);
#else
    (void)chair;
    (void)name;
#endif
}

void Main_Scene::seat_gold(WORD chair, std::int64_t gold)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_gold(chair, gold);
#else
    (void)chair;
    (void)gold;
#endif
}

void Main_Scene::seat_hammer(WORD chair, std::uint8_t level)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->set_seat_hammer(chair, level);
#else
    (void)chair;
    (void)level;
#endif
}

void Main_Scene::seat_mole_icon(WORD chair, bool shown)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_mole_icon(chair, shown);
#else
    (void)chair;
    (void)shown;
#endif
}

// The amount shown is the entry's own nGold, unlike panel_reward, where the caller passes it.
void Main_Scene::hole_reward(WORD chair, const tagStrikeEntry& entry)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_hole_reward(chair, entry.nGold, entry.nHole, entry.nMoleKind, entry.cbHammerLevel);
#else
    (void)chair;
    (void)entry;
#endif
}

// Shows the gold argument and ignores entry.nGold, so the panel can carry a different amount from
// the hole; the entry supplies just the hole, the mole kind and the hammer level.
void Main_Scene::panel_reward(WORD chair, std::int32_t gold, const tagStrikeEntry& entry)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_ && chair < GAME_PLAYER)
        info_layer_->show_panel_reward(chair, gold, entry.nHole, entry.nMoleKind, entry.cbHammerLevel);
#else
    (void)chair;
    (void)gold;
    (void)entry;
#endif
}

// Concerns no particular seat, so there is no chair to check.
void Main_Scene::auto_play_notice(bool on)
{
#ifdef HAVE_INFO_LAYER
    if (info_layer_)
        info_layer_->show_auto_play_notice(on);
#else
    (void)on;
#endif
}

// Needs no build guard, because the hammer layer is part of every build; the null test covers
// calls made while no layers exist.
void Main_Scene::play_thunder_banner()
{
    if (hammer_layer_)
        hammer_layer_->play_thunder_banner();
}

// Sets the tip's visibility from where the mouse is at the moment of the call and remembers
// nothing, so it has to be called again for the tip to follow the mouse.
void Main_Scene::update_tooltip()
{
#ifdef HAVE_WIDGETS
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    if (!widgets)
        return;
    kive::Widget* progress = widgets->find_widget("ExpWin/Progress");
    kive::Widget* tip = widgets->find_widget("Tip2");
    if (!tip)
        return;
    // Compares with the bar itself, so a child widget of the bar under the mouse does not count.
    // If the bar is not found, the tip is hidden.
    if (progress && widgets->get_mouse_widget() == progress) {
        // Raised above its siblings before it is shown, so that they do not cover it. Without a
        // root widget it is shown at its present depth.
        if (kive::Widget* root = widgets->get_root_widget())
            root->move_to_top(tip);
        tip->set_visible(true);
    } else {
        tip->set_visible(false);
    }
#endif
}

// Tells whether the mouse is on a real widget rather than on the bare scene. In a build without
// widgets the answer is always false.
bool Main_Scene::mouse_over_widget() const
{
#ifdef HAVE_WIDGETS
    kive::Widget_Manager* widgets = kive::Widget_Manager::singleton();
    if (!widgets)
        return false;
    kive::Widget* under = widgets->get_mouse_widget();
    // The root widget counts as no widget; otherwise any point where it is the one under the mouse
    // would be reported as covered.
    return under && under != widgets->get_root_widget();
#else
    return false;
#endif
}
