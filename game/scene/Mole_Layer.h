// Mole_Layer: the layer of the main scene that holds the mole sprites and the
// front edges of their holes. The holes add and remove their own sprites.
#pragma once

#include "KiveLayer.h"

class Mole_Layer : public kive::Layer {
public:
    Mole_Layer();
    ~Mole_Layer() override;

    bool initialise() override;
    void cleanup() override;
    void update(float time, float delta) override;
    void draw() override;
};
