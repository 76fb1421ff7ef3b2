// KiveLayer: a grouping node inside a scene, a distinct type for the game to
// derive from.
#pragma once

#include "KiveNode.h"

namespace kive {

class Layer : public Node {
public:
    Layer();
    ~Layer() override;
};

} // namespace kive
