#include "KiveLayer.h"

namespace kive {

Layer::Layer() = default;

Layer::~Layer() = default;

} // namespace kive
