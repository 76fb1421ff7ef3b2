// Hammer_Layer: the layer that carries the hammer sprite (owned and appended
// by the main scene) and the two thunder effects it owns itself: the strike
// effect and the banner announcing that the thunder hammer is charging.
#pragma once

#include "KiveLayer.h"

namespace kive {
class Sprite;
}

class Hammer_Layer : public kive::Layer {
public:
    // Builds the two effect sprites (the "Thunder" picture must be loaded).
    Hammer_Layer();
    ~Hammer_Layer() override;

    void update(float time, float delta) override;
    void draw() override;

    // The banner: shown, faded in over 0.5 s, held 2 s, faded out, hidden.
    void play_thunder_banner();

    kive::Sprite* effect() const { return effect_; }
    kive::Sprite* banner() const { return banner_; }

private:
    kive::Sprite* effect_ = nullptr;  // owned
    kive::Sprite* banner_ = nullptr;  // owned
};

// Where the banner stands.
inline constexpr float THUNDER_BANNER_X = 512.0f;
inline constexpr float THUNDER_BANNER_Y = 340.0f;
