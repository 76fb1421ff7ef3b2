// KiveSceneManager: the running scene and a stack of suspended ones.
#include "KiveSceneManager.h"

#include "KiveCheck.h"
#include "KiveError.h"
#include "KiveRenderSystem.h"
#include "KiveRenderWindow.h"
#include "KiveRoot.h"
#include "KiveScene.h"

namespace kive {

namespace {

// The logical drawing area and the window's client size in pixels.
struct View_Sizes {
    float geometry_width = 1024.0f;
    float geometry_height = 768.0f;
    float client_width = 1024.0f;
    float client_height = 768.0f;
};

View_Sizes view_sizes()
{
    View_Sizes sizes;
    if (Root* root = Root::singleton()) {
        const Config_Option* config = root->config_options();
        sizes.geometry_width = static_cast<float>(config->geometry_width);
        sizes.geometry_height = static_cast<float>(config->geometry_height);
        sizes.client_width = static_cast<float>(config->width);
        sizes.client_height = static_cast<float>(config->height);
        // Once the window exists, the render system's geometry and the
        // window's real client size rule (the window may have been resized).
        Render_System* system = root->render_system();
        Render_Window* window = root->render_window();
        if (system && window) {
            sizes.geometry_width = static_cast<float>(system->get_geometry_width());
            sizes.geometry_height = static_cast<float>(system->get_geometry_height());
            const Size client = window->size();
            sizes.client_width = client.width;
            sizes.client_height = client.height;
        }
    }
    return sizes;
}

// A zero-sized window or area maps one to one instead of dividing by zero.
float ratio(float to, float from)
{
    return (to > 0.0f && from > 0.0f) ? to / from : 1.0f;
}

} // namespace

Scene_Manager::Scene_Manager() = default;

Scene_Manager::~Scene_Manager() = default;

void Scene_Manager::push_scene(Scene* s)
{
    // A null scene would stack the running one with nothing to follow it.
    if (!KIVE_CHECK(s, "SceneManager"))
        return;
    if (running_)
        stack_.push_back(running_);
    next_ = s;
    initialise_next_ = true;
}

void Scene_Manager::pop_scene()
{
    if (stack_.empty())
        KIVE_THROW(scene_error, "no scene in stack");
    next_ = stack_.back();
    stack_.pop_back();
    initialise_next_ = false;
}

void Scene_Manager::replace_scene(Scene* s)
{
    if (!running_)
        KIVE_THROW(scene_error, " no running_scene_");
    if (!KIVE_CHECK(s, "SceneManager"))
        return;
    next_ = s;
    initialise_next_ = true;
}

void Scene_Manager::set_next_scene()
{
    if (running_)
        running_->cleanup();
    running_ = next_;
    next_ = nullptr;
    if (initialise_next_ && running_)
        running_->initialise();
}

void Scene_Manager::draw_scene(float time, float delta)
{
    if (paused_)
        return;
    if (next_)
        set_next_scene();
    if (running_) {
        running_->update(time, delta);
        running_->draw();
    }
}

Point Scene_Manager::pt_screen_to_scene(const Point& p) const
{
    const View_Sizes s = view_sizes();
    return Point(p.x * ratio(s.geometry_width, s.client_width),
                 s.geometry_height - p.y * ratio(s.geometry_height, s.client_height));
}

Point Scene_Manager::pt_scene_to_screen(const Point& p) const
{
    const View_Sizes s = view_sizes();
    return Point(p.x * ratio(s.client_width, s.geometry_width),
                 (s.geometry_height - p.y) * ratio(s.client_height, s.geometry_height));
}

} // namespace kive
