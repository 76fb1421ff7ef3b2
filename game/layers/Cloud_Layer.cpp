// Cloud_Layer: holds the cloud bank that sweeps across the screen while the
// scenery changes from one act to the next.
#include "layers/Cloud_Layer.h"

#include "KiveSprite.h"

const kive::Point Cloud_Layer::start_position(1019, 5);

Cloud_Layer::Cloud_Layer() = default;

Cloud_Layer::~Cloud_Layer() { delete_cloud(); }

bool Cloud_Layer::initialise()
{
    Layer::initialise();
    delete_cloud();
    cloud_ = new kive::Sprite("Cloud");
    cloud_->set_hot(kive::Point(0, 0));
    cloud_->set_position(start_position);
    cloud_->set_visible(false);
    insert_child(cloud_, -1);
    return true;
}

void Cloud_Layer::cleanup()
{
    delete_cloud();
    Layer::cleanup();
}

void Cloud_Layer::delete_cloud()
{
    // Deleting a node takes it out of its parent's child list.
    delete cloud_;
    cloud_ = nullptr;
}
