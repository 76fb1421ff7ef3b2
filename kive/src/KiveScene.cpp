// KiveScene: the root node of one screen's tree, the unit the scene manager
// runs, suspends and replaces.
#include "KiveScene.h"

namespace kive {

Scene::Scene() = default;

Scene::~Scene() = default;

} // namespace kive
