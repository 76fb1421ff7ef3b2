// KiveSceneManager: the running scene and a stack of suspended ones. Scene
// switches are deferred to the start of the next drawn frame, so a frame
// never changes its scene halfway. Scenes are never owned.
#pragma once

#include <vector>

#include "KiveSingleton.h"
#include "KiveTypes.h"

namespace kive {

class Scene;

/// Runs one scene and keeps a stack of suspended ones; scene changes take effect at the start of
/// the next frame.
class Scene_Manager : public Singleton<Scene_Manager> {
public:
    Scene_Manager();
    virtual ~Scene_Manager();

    // Suspends the running scene (if any) on the stack; s runs next frame
    // and is initialised then. A null scene is refused (check report).
    void push_scene(Scene* s);
    // The top of the stack runs next frame, without being initialised again.
    // Throws scene_error "no scene in stack" when the stack is empty.
    void pop_scene();
    // s replaces the running scene next frame; the old one is dropped. Throws
    // scene_error " no running_scene_" when no scene is running yet; a null
    // scene is refused (check report).
    void replace_scene(Scene* s);

    // Once per drawn frame: the pending switch, then update and draw of the
    // running scene. Does nothing while paused.
    void draw_scene(float time, float delta);

    void pause() { paused_ = true; }
    void resume() { paused_ = false; }
    bool is_paused() const { return paused_; }

    Scene* get_run_scene() const { return running_; }
    Scene* get_next_scene() const { return next_; }
    int get_stack_size() const { return static_cast<int>(stack_.size()); }

    // Window client pixels (y down) to scene coordinates (y up).
    Point pt_screen_to_scene(const Point& p) const;
    // The inverse: scene coordinates to window client pixels.
    Point pt_scene_to_screen(const Point& p) const;

private:
    void set_next_scene();

    bool paused_ = false;
    bool initialise_next_ = false;
    Scene* running_ = nullptr;
    Scene* next_ = nullptr;
    std::vector<Scene*> stack_;
};
KIVE_ENGINE_SINGLETON(Scene_Manager)

} // namespace kive
