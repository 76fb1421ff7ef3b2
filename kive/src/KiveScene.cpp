#include "KiveScene.h"

namespace kive {

Scene::Scene() = default;

Scene::~Scene() = default;

} // namespace kive
