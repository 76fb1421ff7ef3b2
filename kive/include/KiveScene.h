// KiveScene: one screen's root node.
#pragma once

#include "KiveNode.h"

namespace kive {

/// The root node of one screen, the unit the scene manager runs, suspends and replaces.
class Scene : public Node {
public:
    Scene();
    ~Scene() override;
};

} // namespace kive
