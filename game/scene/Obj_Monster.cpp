// Obj_Monster: one hole of the local player and the mole in it.
#include "scene/Obj_Monster.h"

#include "core/Game_Random.h"
#include "scene/Scene_Map.h"
#include "scene/Action_Move_Src.h"

#include "KiveActionAnimation.h"
#include "KiveActionComposite.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveSprite.h"
#include "KiveSpriteResource.h"

#include <cstdio>

namespace {

// A rise or a sink over the mole's whole height.
constexpr float RISE_SECONDS = 0.33f;

// One rise of a mole: rise, play the idle animation, wait, sink.
kive::Action* rise_and_sink(float pause, float height, const std::string& animation)
{
    return new kive::Action_Sequence(new kive::Action_Delay(pause), new Action_Move_Src(RISE_SECONDS, height),
                                     new kive::Action_Animation(animation, false), new kive::Action_Delay(1.0f),
                                     new Action_Move_Src(RISE_SECONDS, 0.0f), nullptr);
}

bool sprite_exists(const std::string& name)
{
    kive::Sprite_Resource_Manager* sprites = kive::Sprite_Resource_Manager::singleton();
    return sprites && sprites->get_resource(name) != nullptr;
}

} // namespace

Obj_Monster::~Obj_Monster()
{
    remove();
}

void Obj_Monster::set_index(int index, const Hole_Stage* stage)
{
    index_ = index;
    stage_ = stage;
}

std::string Obj_Monster::mole_name(const char* format) const
{
    char name[64];
    std::snprintf(name, sizeof name, format, static_cast<unsigned>(kind_));
    return name;
}

float Obj_Monster::texture_height() const
{
    return mole_ ? mole_->get_texture_size().height : 0.0f;
}

float Obj_Monster::current_height() const
{
    return mole_ ? mole_->get_size().height : 0.0f;
}

bool Obj_Monster::raise()
{
    hit_points_ = mole_hit_points(kind_);
    leaving_ = false;
    const int act = stage_ ? stage_->act : 0;
    const Scene_Map* map = stage_ ? stage_->map : nullptr;

    mole_ = new kive::Sprite(mole_name("Mole%u_0"));
    mole_->set_position(map ? map->mole_position(act, index_) : kive::Point());
    mole_->set_hot(kive::Point(0.5f, 0.0f));
    mole_->set_enable_src_rect(true);
    mole_->set_zpos(index_ * 2 - 1000);
    if (stage_ && stage_->mole_parent)
        stage_->mole_parent->insert_child(mole_, -1);
    // Nothing shows until the rise: the rectangle is empty and the node's
    // size follows it, so the mole can neither be seen nor struck before it
    // comes up.
    kive::Rect rect = mole_->get_src_rect();
    rect.top = 0.0f;
    rect.bottom = 0.0f;
    mole_->set_src_rect(rect);
    mole_->set_size(kive::Size(rect.get_width(), 0.0f));

    // The pause is drawn once: every rise of this mole waits the same time.
    const float pause = random_range(0.0f, 3.0f);
    mole_->run_action(new kive::Action_Repeat_Forever(rise_and_sink(pause, texture_height(), mole_name("Mole%u"))));

    front_ = new kive::Sprite;
    front_->set_position(map ? map->hole_down_position(act, index_) : kive::Point());
    if (stage_ && stage_->mole_parent)
        stage_->mole_parent->insert_child(front_, -1);
    front_->set_zpos(index_ * 2 - 999);
    char front_name[64];
    std::snprintf(front_name, sizeof front_name, "HoleBunker%d_%d", act, index_);
    // An act without hole pictures leaves the edge empty rather than failing.
    if (sprite_exists(front_name))
        front_->set_resource(front_name);

    effect_ = new kive::Sprite;
    if (stage_ && stage_->effect_parent)
        stage_->effect_parent->insert_child(effect_, -1);

    active_ = true;
    return true;
}

void Obj_Monster::lower()
{
    if (!mole_)
        return;
    active_ = false;
    if (leaving_)
        return;
    leaving_ = true;
    const float height = current_height();
    const float full = texture_height();
    if (height <= 0.0f || full <= 0.0f) {
        // Still waiting in its hole: nothing of it was ever seen.
        remove();
        return;
    }
    mole_->remove_all_action();
    mole_->run_action(new Action_Move_Src(RISE_SECONDS * height / full, 0.0f));
}

void Obj_Monster::remove()
{
    // Deleting a node takes it out of its parent's children.
    delete mole_;
    delete front_;
    delete effect_;
    mole_ = front_ = effect_ = nullptr;
}

void Obj_Monster::hit()
{
    if (!mole_)
        return;
    mole_->remove_all_action();
    mole_->set_resource(mole_name("Mole%u_10"));
    const float height = texture_height();
    mole_->run_action(new kive::Action_Sequence(new Action_Move_Src(0.1f, height - 20.0f),
                                                new Action_Move_Src(0.1f, height),
                                                new kive::Action_Sprite_Resource(mole_name("Mole%u_0")),
                                                new kive::Action_Delay(0.8f), new Action_Move_Src(0.3f, 0.0f),
                                                nullptr));
    // The mole comes up again by itself about 2 s later.
    mole_->run_action(new kive::Action_Repeat_Forever(rise_and_sink(2.0f, height, mole_name("Mole%u"))));
    play_hit_sound();
}

void Obj_Monster::knock_out()
{
    if (!mole_)
        return;
    leaving_ = true;
    mole_->remove_all_action();
    mole_->set_resource(mole_name("Mole%u_10"));
    const float height = texture_height();
    mole_->run_action(new kive::Action_Sequence(new Action_Move_Src(0.1f, height - 20.0f),
                                                new Action_Move_Src(0.1f, height),
                                                new kive::Action_Sprite_Resource(mole_name("Mole%u_9")),
                                                new kive::Action_Delay(0.8f), new Action_Move_Src(0.3f, 0.0f),
                                                new kive::Action_Func(&knocked_out_fn_, 0), nullptr));
    if (effect_) {
        const kive::Point& at = mole_->get_position();
        effect_->set_position(kive::Point(at.x, at.y + height + 10.0f));
        effect_->remove_all_action();
        effect_->run_action(new kive::Action_Sequence(
            new kive::Action_Show, new kive::Action_Delay(0.2f),
            new kive::Action_Animation(kind_ < MOLE_TWO_POINT_KIND ? "StarYellow" : "StarRed", false),
            new kive::Action_Hide, nullptr));
    }
    play_hit_sound();
}

bool Obj_Monster::on_knocked_out(kive::Node*, unsigned)
{
    active_ = false;
    return true;
}

void Obj_Monster::play_hit_sound() const
{
    if (stage_ && stage_->play_sound)
        stage_->play_sound("HitMice");
}
