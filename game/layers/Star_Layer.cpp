// Star_Layer: the container of the per-hole hit effects.
#include "layers/Star_Layer.h"

Star_Layer::Star_Layer() = default;

Star_Layer::~Star_Layer() = default;

void Star_Layer::cleanup()
{
    remove_all_children();
    Layer::cleanup();
}
