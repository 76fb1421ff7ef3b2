// Mole_Layer: the layer of the main scene that holds the mole sprites and the
// front edges of their holes.
#include "scene/Mole_Layer.h"

Mole_Layer::Mole_Layer() = default;
Mole_Layer::~Mole_Layer() = default;

bool Mole_Layer::initialise()
{
    return true;
}

// The holes own the sprites; they take them out themselves.
void Mole_Layer::cleanup() {}

void Mole_Layer::update(float time, float delta)
{
    kive::Node::update(time, delta);
}

void Mole_Layer::draw()
{
    kive::Node::draw();
}
