// KiveRoot: the engine's root object. The game creates exactly one with the
// path of the engine configuration file. It creates and owns every engine
// subsystem, reads and writes Kive.cfg, and runs the paced frame loop that
// pumps window messages and calls the frame listeners in three phases
// (started, rendering, ended) around drawing the scene, the widgets and the
// mouse cursor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KiveListenerList.h"
#include "KiveSingleton.h"
#include "KiveTypes.h"

namespace kive {

class Frame_Listener;
class Render_Window;
class Render_System;
class Resource_Load;
class Sprite_Resource_Manager;
class Animation_Resource_Manager;
class Font_Manager;
class Sound_Manager;
class Music_Manager;
class Mouse_Cursor;
class Scene_Manager;
class Widget_Manager;
class Input_Manager;
class Xml_Parser;
class Resource_Provider;
class Default_Resource_Provider;
class Encrypt_Resource_Provider;
class Time_Manager;

/// The engine's settings (frame rate, window and drawing sizes, texture filter, sound and music),
/// as read from the configuration file.
// The engine configuration, as read from Kive.cfg.
struct Config_Option {
    int fps = 40;                 // 0 or less: unlimited
    int width = 1024;             // window (client) size in pixels
    int height = 768;
    int geometry_width = 1024;    // logical drawing area
    int geometry_height = 768;
    bool fullscreen = false;
    bool deactivated = false;     // inactive when the window loses focus
    bool hide_mouse = false;
    bool texture_filter = false;  // anisotropic instead of none
    Rect caption_rect;            // title-bar area for dragging, geometry units, y down
    float sound_value = 1.0f;
    bool sound_enable = false;
    float music_value = 1.0f;
    bool music_enable = false;
    int texture_budget_mib = 512; // decoded pixels of all textures together
};

/// The frame loop's source of time; tests replace it to run frames without waiting.
// The frame loop's view of time: a steady millisecond clock for the frame and
// phase stopwatches, the uptime counter for the listeners' time argument, and
// the short wait between frames. Root uses the system's own; tests install
// theirs to run the loop without real waiting.
class Frame_Clock {
public:
    virtual ~Frame_Clock() = default;
    virtual std::uint32_t milli_seconds() = 0;
    virtual std::uint32_t uptime() = 0;
    virtual void sleep(std::uint32_t ms) = 0;
};

/// The engine's root: created once with the configuration file, it creates and owns every
/// subsystem, opens the window and runs the paced frame loop.
class Root : public Singleton<Root> {
public:
    // Creates the engine subsystems in their fixed order; reads nothing yet.
    explicit Root(const std::string& config_file);
    virtual ~Root();

    // Reads Kive.cfg. A missing or damaged file, a missing key or a value
    // that does not parse leaves the default in place.
    void restore_config();
    // Writes the sound and music settings back, keeping every other line;
    // false when the file could not be written.
    bool save_config();

    // Creates the window and device from the configuration; render_error
    // from the render system propagates.
    Render_Window* initialise(const std::string& title);
    // Deletes the subsystems in their fixed order.
    void cleanup();

    // Runs until queue_end_rendering(); a second call returns at once.
    void start_rendering();
    // One paced frame: the three phases when the interval is over, otherwise a
    // 1 ms wait.
    void render_one_frame();
    void queue_end_rendering() { end_rendering_ = true; }
    bool is_end_rendering() const { return end_rendering_; }

    // A listener added twice is called twice. A listener may add or remove
    // listeners from inside a frame callback (see Listener_List).
    void add_frame_listener(Frame_Listener* listener);
    // Removes the first entry equal to it, if any.
    void remove_frame_listener(Frame_Listener* listener);

    Render_Window* render_window() const { return render_window_; }
    Render_System* render_system() const { return render_system_; }
    Sound_Manager* sound_manager() const { return sound_manager_; }
    Music_Manager* music_manager() const { return music_manager_; }
    Xml_Parser* xml_parser() const { return xml_parser_; }
    Resource_Provider* resource_provider() const { return resource_provider_; }
    Time_Manager* time_manager() const { return time_manager_; }
    Input_Manager* input_manager() const { return input_manager_; }
    // The managers below are also reached through their own singleton().
    Resource_Load* resource_load() const { return resource_load_; }
    Sprite_Resource_Manager* sprite_resource_manager() const { return sprite_resource_manager_; }
    Animation_Resource_Manager* animation_resource_manager() const
    {
        return animation_resource_manager_;
    }
    Font_Manager* font_manager() const { return font_manager_; }
    Mouse_Cursor* mouse_cursor() const { return mouse_cursor_; }
    Scene_Manager* scene_manager() const { return scene_manager_; }
    Widget_Manager* widget_manager() const { return widget_manager_; }
    Default_Resource_Provider* default_provider() const { return default_provider_; }
    Encrypt_Resource_Provider* encrypt_provider() const { return encrypt_provider_; }

    Config_Option* config_options() { return &config_; }
    void set_config_options(const Config_Option* options);
    const std::string& config_file() const { return config_file_; }

    bool get_cache_input() const { return cache_input_; }
    void set_cache_input(bool cache) { cache_input_ = cache; }
    // Selects the encrypted or the plain provider for resources loaded later.
    bool get_encrypt_resource() const { return encrypt_resource_; }
    void set_encrypt_resource(bool encrypt);

    // interval = trunc(1000 / fps) ms, 0 (unlimited) for fps <= 0.
    void set_fps(int fps);
    // trunc(1000 / interval), 0 when unlimited: set_fps(60) reads back 62.
    int get_fps() const;
    std::uint32_t frame_interval() const { return frame_interval_; }

    // Null restores the system clock. Not owned. Restarts the frame and phase
    // stopwatches on the new clock.
    void set_frame_clock(Frame_Clock* clock);
    // Milliseconds since the root was made (or its clock installed), read
    // from the frame clock's uptime counter, without its wrap: the frame
    // listeners' time argument and the game's timers count on it.
    std::uint64_t clock_ms();

    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

private:
    // A stopwatch on the frame clock: the reading at its last reset.
    struct Stopwatch {
        std::uint32_t start = 0;
    };

    void reset_clocks();
    void reset(Stopwatch& watch);
    std::uint32_t elapsed(const Stopwatch& watch);

    void create_subsystems();
    bool pump_messages();
    void drag_caption();
    void process_input();
    bool window_active() const;
    bool begin_drawing();
    void draw_frame(float time, float delta);
    void end_drawing();

    void begin_phase(Stopwatch& watch, float& time, float& delta);
    void call_listeners(bool (Frame_Listener::*phase)(float, float), float time, float delta);
    void phase_started();
    void phase_rendering();
    void phase_ended();

    Stopwatch frame_clock_;
    Stopwatch started_clock_;
    Stopwatch rendering_clock_;
    Stopwatch ended_clock_;
    bool end_rendering_ = false;
    bool cache_input_ = true;
    std::uint32_t frame_interval_ = 0;
    std::string config_file_;
    Config_Option config_;

    Render_Window* render_window_ = nullptr;
    Render_System* render_system_ = nullptr;
    Resource_Load* resource_load_ = nullptr;
    Sprite_Resource_Manager* sprite_resource_manager_ = nullptr;
    Animation_Resource_Manager* animation_resource_manager_ = nullptr;
    Font_Manager* font_manager_ = nullptr;
    Sound_Manager* sound_manager_ = nullptr;
    Music_Manager* music_manager_ = nullptr;
    Mouse_Cursor* mouse_cursor_ = nullptr;
    Scene_Manager* scene_manager_ = nullptr;
    Widget_Manager* widget_manager_ = nullptr;
    Input_Manager* input_manager_ = nullptr;
    Xml_Parser* xml_parser_ = nullptr;
    Resource_Provider* resource_provider_ = nullptr;
    Default_Resource_Provider* default_provider_ = nullptr;
    Encrypt_Resource_Provider* encrypt_provider_ = nullptr;
    Time_Manager* time_manager_ = nullptr;
    bool encrypt_resource_ = false;

    Listener_List<Frame_Listener> frame_listeners_;
    Frame_Clock* clock_;
    // The uptime counter wraps at 2^32 ms (49.7 days) and a float of its
    // seconds steps by 62 ms after 10 days: time is counted from the start
    // instead, in 64 bits, from the differences of the readings.
    std::uint32_t uptime_last_ = 0;
    std::uint64_t uptime_total_ = 0;
};
KIVE_ENGINE_SINGLETON(Root)

} // namespace kive
