// Load_Scene: the one-picture screen shown while the game's resources load on
// the loading thread.
#include "app/Load_Scene.h"

#include "KiveSprite.h"

Load_Scene::Load_Scene() = default;

Load_Scene::~Load_Scene()
{
    Load_Scene::cleanup();
}

bool Load_Scene::initialise()
{
    Scene::initialise();
    // Initialising twice must not leak the first picture.
    if (picture_) {
        remove_child(picture_);
        delete picture_;
        picture_ = nullptr;
    }
    picture_ = new kive::Sprite(std::string(LOADING_SPRITE));
    picture_->set_position(kive::Point(0.0f, 0.0f));
    picture_->set_hot(kive::Point(0.0f, 0.0f));
    insert_child(picture_, -1);
    return true;
}

void Load_Scene::cleanup()
{
    remove_all_children();
    delete picture_;
    picture_ = nullptr;
    Scene::cleanup();
}

void Load_Scene::update(float time, float delta)
{
    Scene::update(time, delta);
}

void Load_Scene::draw()
{
    Scene::draw();
}
