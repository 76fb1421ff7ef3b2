// Star_Layer: the container of the per-hole hit effects. The main scene and
// the holes add and remove its children; the layer itself only draws them.
#pragma once

#include "KiveLayer.h"

class Star_Layer : public kive::Layer {
public:
    Star_Layer();
    ~Star_Layer() override;

    // Takes the children out (their owners delete them), then the node part.
    void cleanup() override;
};
