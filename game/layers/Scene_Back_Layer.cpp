// Scene_Back_Layer: the scenery picture of the current act, and the wipe from
// one act's picture to the next.
#include "layers/Scene_Back_Layer.h"

#include "CMD_Game.h"
#include "channel/ClientKernel.h"
#include "layers/Cloud_Layer.h"

#include "KiveActionComposite.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveCheck.h"
#include "KiveError.h"
#include "KiveRoot.h"
#include "KiveSound.h"
#include "KiveSprite.h"

#include <algorithm>
#include <string>

const kive::Point Scene_Back_Layer::cloud_end_position(-703, 5);

namespace {

// Shows the act's picture. Acts come from the server; one without a picture
// keeps the sprite as it was instead of ending the frame loop.
void show_act_picture(kive::Sprite* sprite, int act)
{
    if (!sprite)
        return;
    try {
        sprite->set_resource("SceneBack_" + std::to_string(act));
    } catch (const kive::scene_error&) {
        kive::report_check("SceneBack picture of the act exists", "SceneBackLayer");
    }
}

} // namespace

Scene_Back_Layer::Scene_Back_Layer() : wipe_end_fn_(this, &Scene_Back_Layer::wipe_end) {}

Scene_Back_Layer::~Scene_Back_Layer() { delete_pictures(); }

bool Scene_Back_Layer::initialise()
{
    Layer::initialise();
    act_ = 0;
    wipe_ = false;
    delete_pictures();
    back_ = new kive::Sprite;
    front_ = new kive::Sprite;
    back_->set_zpos(-1001);
    front_->set_zpos(-1000);
    back_->set_hot(kive::Point(0, 0));
    front_->set_hot(kive::Point(0, 0));
    back_->set_enable_src_rect(true);
    front_->set_enable_src_rect(true);
    return true;
}

void Scene_Back_Layer::cleanup()
{
    if (wipe_)
        stop_cloud();
    wipe_ = false;
    remove_all_children();
    delete_pictures();
    Layer::cleanup();
}

void Scene_Back_Layer::update(float time, float delta) { Layer::update(time, delta); }

void Scene_Back_Layer::delete_pictures()
{
    delete back_;
    delete front_;
    back_ = nullptr;
    front_ = nullptr;
}

kive::Sprite* Scene_Back_Layer::cloud_sprite() const
{
    if (cloud_layer_)
        return cloud_layer_->cloud_sprite();
    // Not cached: the siblings may change between frames.
    if (kive::Node* parent = get_parent()) {
        for (int i = 0; i < parent->get_child_count(); ++i)
            if (auto* cloud = dynamic_cast<Cloud_Layer*>(parent->get_child(i)))
                return cloud->cloud_sprite();
    }
    return nullptr;
}

void Scene_Back_Layer::stop_cloud()
{
    // The cloud's pending end call points at this layer; take it away with
    // the flight.
    if (kive::Sprite* cloud = cloud_sprite()) {
        cloud->remove_all_action();
        cloud->set_visible(false);
        cloud->set_position(Cloud_Layer::start_position);
    }
}

void Scene_Back_Layer::set_act(std::uint8_t act)
{
    if (wipe_)
        stop_cloud();
    show_act_picture(back_, act);
    wipe_ = false;
    act_ = act;
}

void Scene_Back_Layer::change_act(std::uint8_t act)
{
    show_act_picture(back_, act_);
    act_ = act;
    show_act_picture(front_, act);
    wipe_ = true;

    kive::Sprite* cloud = cloud_sprite();
    if (!cloud) {
        // Nothing to sweep the picture in: the new act is there at once.
        wipe_end(nullptr, 0);
    } else {
        // A wipe still running gives way to this one (one end call only).
        cloud->remove_all_action();
        cloud->set_position(Cloud_Layer::start_position);
        cloud->run_action(new kive::Action_Sequence(
            new kive::Action_Show, new kive::Action_Move_To(wipe_time, cloud_end_position),
            new kive::Action_Func(&wipe_end_fn_, 0), nullptr));
    }
    play_layer_sound(sound_player_, "WaveEnter");
}

bool Scene_Back_Layer::wipe_end(kive::Node*, unsigned)
{
    show_act_picture(back_, act_);
    wipe_ = false;
    if (weather_roller_)
        weather_roller_();

    if (CClientKernel* kernel = kernel_) {
        const CMD_C_ActEnd end{};
        kernel->send_socket_data(MDM_GAME, SUB_C_ACT_END, &end, sizeof(end));
    }
    return true;
}

void Scene_Back_Layer::draw()
{
    kive::Sprite* cloud = cloud_sprite();
    const kive::Point c = cloud ? cloud->get_position() : Cloud_Layer::start_position;
    const float cx = std::max(c.x + cloud_lead, picture_left);

    if (back_) {
        back_->set_position(get_position() + kive::Point(picture_left, picture_left));
        back_->draw();
    }
    const float width = picture_right - cx;
    if (wipe_ && front_ && width > 0.0f) {
        front_->set_position(kive::Point(cx, c.y));
        front_->set_size(kive::Size(width, picture_height));
        front_->set_src_rect(kive::Rect(cx - picture_left, 0, cx - picture_left + width, picture_height));
        front_->draw();
    }
    Layer::draw();
}
