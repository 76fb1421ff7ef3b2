// Rain_Layer: 500 rain drops falling over the scene, simulated in whole
// pixels once per frame and drawn through one reused sprite cut from the
// weather sheet. A drop accelerates as it falls and starts again at the top
// once it has fallen past the depth of its column; the wind drifts it
// sideways and tilts it.
#pragma once

#include "layers/Weather_Layer.h"

#include <array>

struct Rain_Drop {
    int x = 0;
    int y = 0;            // fallen from the top of the field
    int column = 10;      // 10..19: the sheet cell (column - 10) and the starting speed
    int speed = 10;
    int blink_period = 0;
    int blink_counter = 0;
    bool visible = true;
};

class Rain_Layer : public Weather_Layer {
public:
    static constexpr int drop_count = 500;

    // The node part, then one step of every drop while running.
    void update(float time, float delta) override;
    // The node part, then every visible drop while running.
    void draw() override;

    // Scatters the drops over the field and lets them fall in the wind
    // (10 is calm, below drifts left, above drifts right).
    void start(int wind);
    Rain_Drop& drop(int index) { return drops_[static_cast<std::size_t>(index)]; }
    const Rain_Drop& drop(int index) const { return drops_[static_cast<std::size_t>(index)]; }
    kive::Sprite* drop_sprite() const { return sprite_; }

    // One frame of a drop's fall in the wind.
    static void step(Rain_Drop& drop, int wind);
    // The drops lean with the wind.
    static float rotation_for_wind(int wind);

private:
    std::array<Rain_Drop, drop_count> drops_{};
};
