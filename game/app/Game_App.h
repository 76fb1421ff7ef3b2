// Game_App: the game's application object. It owns the engine root, the hall
// channel and the scene sequence (loading scene, then main scene), listens to
// the frame loop and the window, serves the hall channel and the game's event
// queue once a frame, and writes the sound settings back at shut-down.
#pragma once

#include "core/Game_Files.h"
#include "core/Game_Settings.h"
#include "app/Game_Hosts.h"
#include "app/Game_Loader.h"
#include "KiveFrameListener.h"
#include "KiveSingleton.h"
#include "KiveTypes.h"
#include "KiveWindowEvent.h"
#include "ui/UI_Handler.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CClientKernel;

namespace kive {
struct Config_Option;
class Music;
class Render_Window;
class Resource;
class Root;
class Scene;
class Sound;
}

class Game_App : public kive::Frame_Listener,
                 public kive::Window_Event_Listener,
                 public kive::Singleton<Game_App> {
public:
    // Makes the scene shown once loading has finished.
    using Main_Scene_Factory = std::function<kive::Scene*()>;

    Game_App(const std::string& title, const std::string& config_path, const std::string& command_line);
    virtual ~Game_App();

    Game_App(const Game_App&) = delete;
    Game_App& operator=(const Game_App&) = delete;

    // initialise, the engine loop until it ends, then shut_down.
    void run();
    void initialise();
    // Closes the hall channel and stores in the engine configuration file
    // the sound settings the user changed in this game (none when the user
    // interface never started).
    void shut_down();

    bool frame_started(float time, float delta) override;
    bool frame_rendering(float time, float delta) override;
    bool frame_ended(float time, float delta) override;

    void window_moved(kive::Render_Window* window) override;
    void window_focus_change(kive::Render_Window* window) override;
    void window_resized(kive::Render_Window* window) override;
    void window_closed(kive::Render_Window* window) override;
    void window_event(kive::Input_Event event) override;

    // Covers the desktop work area, or gives back the place and size held
    // before. Always true.
    bool toggle_maximise();
    bool minimise();
    // The game ends after the current frame.
    void quit() { running_ = false; }

    CClientKernel* client_kernel() const { return kernel_; }

    // An instance of the named sound, started with the two flags; null when
    // there is no such sound.
    kive::Sound* play_sound(const std::string& name, bool loop, bool release_when_done);
    // Starts the named music (looped); the music already playing goes on.
    void play_music(const std::string& name);
    // An empty name stops the music started last.
    void stop_music(const std::string& name);

    // 0 until the loader has counted its resources, never above 1.
    float loading_progress() const;
    void start_loading_thread();
    void stop_loading_thread();

    bool running() const { return running_; }
    // Why the table cannot be played (a resource it needs did not load),
    // naming the file; empty while all is well. The game ends when it is set.
    const std::string& load_failure() const { return load_failure_; }
    bool maximised() const { return maximised_; }
    kive::Root* root() const { return root_; }
    kive::Render_Window* window() const { return window_; }
    kive::Scene* current_scene() const { return current_scene_; }
    kive::Scene* load_scene() const { return load_scene_; }
    kive::Scene* main_scene() const { return main_scene_; }
    const Game_Loader& loader() const { return loader_; }
    UI_Handler& ui_handler() { return ui_handler_; }
    // What the user interface and the main scene ask of the application.
    Game_Hosts* hosts() { return &hosts_; }
    const std::vector<kive::Resource*>& common_resources() const { return common_resources_; }

    // Replaces the maker of the main scene (tests show a scene of their own).
    void set_main_scene_factory(Main_Scene_Factory factory) { main_scene_factory_ = std::move(factory); }
    // Whether the switch to the main scene builds the user interface; tests of
    // the loading path switch it off so they need no window file.
    void set_ui_handler_enabled(bool enabled) { ui_enabled_ = enabled; }

private:
    void load_common_resources();
    void enter_main_scene();
    void fail_loading(const std::string& text);
    static Sound_Settings sound_settings_of(const kive::Config_Option& options);

    bool running_ = true;
    bool maximised_ = false;
    kive::Point saved_position_;
    kive::Size saved_size_;
    std::string title_;
    std::string config_path_;
    std::string command_line_;
    Game_Loader loader_;
    Game_Hosts hosts_{*this};
    UI_Handler ui_handler_;                  // keeps the user's sound settings
    kive::Music* current_music_ = nullptr;
    CClientKernel* kernel_ = nullptr;        // owned
    kive::Root* root_ = nullptr;             // owned
    kive::Render_Window* window_ = nullptr;  // the engine's
    kive::Scene* current_scene_ = nullptr;
    kive::Scene* load_scene_ = nullptr;      // owned
    kive::Scene* main_scene_ = nullptr;      // owned
    std::vector<kive::Resource*> common_resources_;
    Main_Scene_Factory main_scene_factory_;
    bool window_listener_ = false;
    bool ui_enabled_ = true;
    bool ui_started_ = false;                // the handler holds the user's settings
    std::string load_failure_;
    Sound_Settings sound_as_read_;           // as the configuration file held them at start
};

