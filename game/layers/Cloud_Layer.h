// Cloud_Layer: holds the cloud bank that sweeps across the screen while the
// scenery changes from one act to the next. The scenery layer moves the
// cloud and reads its position every frame to know where the new picture
// begins.
#pragma once

#include "KiveLayer.h"
#include "KiveTypes.h"

namespace kive {
class Sprite;
}

class Cloud_Layer : public kive::Layer {
public:
    // Where the cloud waits, off the right edge, hot spot (0, 0).
    static const kive::Point start_position;

    Cloud_Layer();
    ~Cloud_Layer() override;

    // Creates the hidden cloud sprite "Cloud" as the layer's child.
    bool initialise() override;
    // Deletes the cloud sprite.
    void cleanup() override;

    // Null before initialise and after cleanup.
    kive::Sprite* cloud_sprite() const { return cloud_; }

private:
    void delete_cloud();

    kive::Sprite* cloud_ = nullptr; // owned
};
