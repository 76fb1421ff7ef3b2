// KiveLayer: a grouping node inside a scene, a distinct type for the game to
// derive from.
#include "KiveLayer.h"

namespace kive {

Layer::Layer() = default;

Layer::~Layer() = default;

} // namespace kive
