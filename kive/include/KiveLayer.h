// KiveLayer: a grouping node inside a scene, a distinct type for the game to
// derive from.
#pragma once

#include "KiveNode.h"

namespace kive {

/// A grouping node inside a scene, for a part of a screen (background, play field, interface) that
/// a game derives its own layers from.
class Layer : public Node {
public:
    Layer();
    ~Layer() override;
};

} // namespace kive
