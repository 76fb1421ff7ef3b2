// Hammer_Layer: the layer that carries the hammer sprite (owned and appended by
// the main scene) and the two thunder effects it owns itself: the strike effect
// and the banner announcing that the thunder hammer is charging.
#include "layers/Hammer_Layer.h"

#include "KiveActionComposite.h"
#include "KiveActionInstant.h"
#include "KiveActionInterval.h"
#include "KiveSprite.h"

Hammer_Layer::Hammer_Layer()
{
    effect_ = new kive::Sprite;
    effect_->set_visible(false);
    insert_child(effect_, -1);

    banner_ = new kive::Sprite("Thunder");
    banner_->set_position(kive::Point(THUNDER_BANNER_X, THUNDER_BANNER_Y));
    banner_->set_visible(false);
    insert_child(banner_, -1);
}

Hammer_Layer::~Hammer_Layer()
{
    delete effect_;
    delete banner_;
}

void Hammer_Layer::update(float time, float delta)
{
    kive::Node::update(time, delta);
}

void Hammer_Layer::draw()
{
    kive::Node::draw();
}

void Hammer_Layer::play_thunder_banner()
{
    banner_->remove_all_action();
    banner_->run_action(new kive::Action_Sequence(new kive::Action_Show, new kive::Action_Fade_In(0.5f),
                                                  new kive::Action_Delay(2.0f), new kive::Action_Fade_Out(0.5f),
                                                  new kive::Action_Hide, nullptr));
}
