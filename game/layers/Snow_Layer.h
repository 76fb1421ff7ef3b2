// Snow_Layer: 500 snow flakes drifting down the scene, simulated in whole
// pixels once per frame and drawn through one reused sprite cut from the
// weather sheet. A flake sways from side to side within its own limit, falls
// faster the higher its column and always moves at least one pixel down.
#pragma once

#include "layers/Weather_Layer.h"

#include <array>

struct Snow_Flake {
    int x = 0;
    int y = 0;             // fallen from the top of the field
    int sway = 0;
    int column = 0;        // 0..9: the sheet cell, and how fast and deep it falls
    int row = 0;           // 0 or 1: the sheet row
    int sway_limit = 40;   // 40..99
    int sway_step = 1;     // 1 or 2, its sign flips at the limit
    int blink_period = 100;
    int blink_counter = 0;
    bool visible = true;
};

class Snow_Layer : public Weather_Layer {
public:
    static constexpr int flake_count = 500;

    // The node part, then one step of every flake while running.
    void update(float time, float delta) override;
    // The node part, then every visible flake while running.
    void draw() override;

    // Scatters the flakes over the field and lets them fall in the wind
    // (10 is calm; below 5 or above 15 they also fall faster).
    void start(int wind);
    Snow_Flake& flake(int index) { return flakes_[static_cast<std::size_t>(index)]; }
    const Snow_Flake& flake(int index) const { return flakes_[static_cast<std::size_t>(index)]; }
    kive::Sprite* flake_sprite() const { return sprite_; }

    // One frame of a flake's fall in the wind.
    static void step(Snow_Flake& flake, int wind);

private:
    std::array<Snow_Flake, flake_count> flakes_{};
};
