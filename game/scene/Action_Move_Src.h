// Action_Move_Src: the game's action that makes a mole rise out of its hole
// and sink back: it moves the bottom edge of its node's source rectangle
// (texture pixels, y down) and keeps the node's size equal to the rectangle,
// so only the upper rows of the picture show above the hole's edge.
#pragma once

#include "KiveActionInterval.h"

class Action_Move_Src : public kive::Action_Interval {
public:
    // duration in seconds; target bottom in texture pixels.
    Action_Move_Src(float duration, float target_bottom);

    void start_with_target(kive::Node* target) override;
    void update(float t) override;

    float target_bottom() const { return target_bottom_; }

private:
    float target_bottom_;
    float start_bottom_ = 0.0f;
    float change_ = 0.0f;
};
