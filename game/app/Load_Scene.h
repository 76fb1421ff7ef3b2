// Load_Scene: the one-picture screen shown while the game's resources load on
// the loading thread. It shows the sprite "Loading" at the origin and
// otherwise behaves like any scene.
#pragma once

#include "KiveScene.h"

namespace kive {
class Sprite;
}

class Load_Scene : public kive::Scene {
public:
    Load_Scene();
    ~Load_Scene() override;

    bool initialise() override;
    void cleanup() override;
    void update(float time, float delta) override;
    void draw() override;

    kive::Sprite* picture() const { return picture_; }

    Load_Scene(const Load_Scene&) = delete;
    Load_Scene& operator=(const Load_Scene&) = delete;

private:
    kive::Sprite* picture_ = nullptr;  // owned
};

// The sprite resource of the loading picture.
inline constexpr const char* LOADING_SPRITE = "Loading";
