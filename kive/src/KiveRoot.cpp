// KiveRoot: the engine's root object.
#include "KiveRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "KiveCheck.h"
#include "KiveFontManager.h"
#include "KiveFrameListener.h"
#include "KiveIni.h"
#include "RenderModules/KivePngCodec.h"
#include "KiveNumberText.h"
#include "KiveSceneManager.h"
#include "KiveTimer.h"

// Subsystem headers. Each subsystem's module adds its include in its own
// slot, keeping the blank lines between slots.

// [xml parser]
#include "KiveXml.h"

// [resource load and providers]
#include "KiveResourceLoad.h"
#include "KiveResourceProvider.h"

// [render system, render window, window events, input, mouse cursor]
#include <SDL.h>

#include "KiveInputManager.h"
#include "KiveMouseCursor.h"
#include "KiveRenderWindow.h"
#include "KiveWindowEvent.h"
#include "RenderModules/KiveRenderSystemGl.h"

// [sound and music managers]
#include "KiveSoundSdl.h"

// [font manager]

// [sprite and animation resource managers]
#include "KiveAnimationResource.h"
#include "KiveSpriteResource.h"

// [widget manager]
#include "KiveWidgetManager.h"

namespace kive {

namespace {

// The system's clocks: the process clock for the stopwatches (as Tick reads
// it), the uptime counter through the time manager, and a real sleep.
class System_Frame_Clock : public Frame_Clock {
public:
    std::uint32_t milli_seconds() override
    {
        return static_cast<std::uint32_t>(process_clock_ms());
    }

    std::uint32_t uptime() override
    {
        if (Time_Manager* time = Time_Manager::singleton())
            return time->current_time();
        return uptime_ms();
    }

    void sleep(std::uint32_t ms) override
    {
        timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0) {
        }
    }
};

Frame_Clock& system_clock()
{
    // Stateless: every call reads the system.
    static System_Frame_Clock clock;
    return clock;
}

template <typename T>
void release(T*& pointer)
{
    delete pointer;
    pointer = nullptr;
}

float seconds(std::uint64_t ms)
{
    return static_cast<float>(static_cast<double>(ms) / 1000.0);
}

// Kive.cfg is outside input: a value is taken only when it reads as a whole
// number of the right kind, otherwise the current value stays and the
// refusal is said on standard error (the engine has no log of its own).
void ignored(const Ini& ini, const char* section, const char* key, const std::string& text)
{
    // Damaged files hold any bytes: show the unprintable ones as \xNN.
    std::string shown;
    for (unsigned char c : text.substr(0, 64)) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            shown += hex;
        }
    }
    std::fprintf(stderr, "%s: [%s] %s=\"%s\" is not a usable value; the default stays\n",
                 ini.file_name().c_str(), section, key, shown.c_str());
}

bool read_int(const Ini& ini, const char* section, const char* key, int& value)
{
    const std::string text = ini.read_string(section, key, std::string());
    if (text.empty())
        return false;
    int parsed = 0;
    if (!kive_utility::parse_int(text, parsed)) {
        ignored(ini, section, key, text);
        return false;
    }
    value = parsed;
    return true;
}

// A whole number that must lie in low..high; outside it the value stays.
void read_in_range(const Ini& ini, const char* section, const char* key, int& value, int low, int high)
{
    int parsed = value;
    if (!read_int(ini, section, key, parsed))
        return;
    if (parsed >= low && parsed <= high)
        value = parsed;
    else
        ignored(ini, section, key, std::to_string(parsed));
}

// Window and drawing-area sides: a size no window system accepts keeps the
// default instead of failing the window creation.
void read_side(const Ini& ini, const char* section, const char* key, int& value)
{
    read_in_range(ini, section, key, value, 1, 16384);
}

// Megabytes of decoded pictures: from a few pictures to what a desktop has.
void read_budget(const Ini& ini, const char* section, const char* key, int& value)
{
    read_in_range(ini, section, key, value, 16, 65536);
}

void read_flag(const Ini& ini, const char* section, const char* key, bool& value)
{
    int parsed = value ? 1 : 0;
    read_int(ini, section, key, parsed);
    value = parsed != 0;
}

// Volumes are fractions of full volume; a number outside 0..1 is clamped.
void read_volume(const Ini& ini, const char* section, const char* key, float& value)
{
    const std::string text = ini.read_string(section, key, std::string());
    if (text.empty())
        return;
    float parsed = 0.0f;
    if (!kive_utility::parse_float(text, parsed) || !std::isfinite(parsed)) {
        ignored(ini, section, key, text);
        return;
    }
    value = std::clamp(parsed, 0.0f, 1.0f);
}

// "left,top,right,bottom": the fields are scanned in order; scanning stops at
// the first field that does not read, and that field and the ones after it
// keep their values.
void read_caption(const Ini& ini, const char* section, const char* key, Rect& rect)
{
    const std::string text = ini.read_string(section, key, "0,0,1024,30");
    float* fields[4] = {&rect.left, &rect.top, &rect.right, &rect.bottom};
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (*p != ',') {
                ignored(ini, section, key, text);
                return;
            }
            ++p;
        }
        float value = 0.0f;
        const std::size_t used = kive_utility::scan_float(p, value);
        if (used == 0 || !std::isfinite(value)) {
            ignored(ini, section, key, text);
            return;
        }
        *fields[i] = value;
        p += used;
    }
}

} // namespace

Root::Root(const std::string& config_file)
    : config_file_(config_file), clock_(&system_clock())
{
    reset_clocks();
    create_subsystems();
    uptime_last_ = clock_->uptime();
}

Root::~Root()
{
    cleanup();
    release(time_manager_);
}

// Creation in the engine's fixed order. Each subsystem's module fills in its
// own step when it joins.
void Root::create_subsystems()
{
    time_manager_ = new Time_Manager;
    time_manager_->initialise();

    // [xml parser]
    xml_parser_ = new Tiny_Xml_Parser;

    // [resource load and providers] the current provider is the plain one.
    resource_load_ = new Resource_Load;
    default_provider_ = new Default_Resource_Provider;
    encrypt_provider_ = new Encrypt_Resource_Provider;
    resource_provider_ = default_provider_;

    render_system_ = new Render_System_Gl;

    // [sound and music managers] sound_manager_, then music_manager_.
    sound_manager_ = new Sdl_Sound_Manager;
    music_manager_ = new Sdl_Music_Manager;

    font_manager_ = new Font_Manager;

    // [sprite and animation resource managers]
    sprite_resource_manager_ = new Sprite_Resource_Manager;
    animation_resource_manager_ = new Animation_Resource_Manager;

    mouse_cursor_ = new Mouse_Cursor;

    // [widget manager]
    widget_manager_ = new Widget_Manager;

    scene_manager_ = new Scene_Manager;

    input_manager_ = new Input_Manager;
}

void Root::cleanup()
{
    release(mouse_cursor_);

    release(scene_manager_);

    release(font_manager_);

    // [sprite and animation resource managers]
    release(sprite_resource_manager_);
    release(animation_resource_manager_);

    // [widget manager]
    release(widget_manager_);

    release(input_manager_);

    release(render_system_);
    release(render_window_);

    // [sound and music managers]
    release(sound_manager_);
    release(music_manager_);

    // [xml parser]
    release(xml_parser_);

    // [resource load and providers]
    resource_provider_ = nullptr;
    release(default_provider_);
    release(encrypt_provider_);
    release(resource_load_);
}

void Root::restore_config()
{
    // A save killed part way leaves its temporary beside the file.
    Ini::remove_stale_temporaries(config_file_);
    const Ini ini(config_file_);
    if (!ini.read_error().empty()) {
        const std::string message = "settings not read, the defaults stay: " + ini.read_error();
        std::fprintf(stderr, "kive: %s\n", message.c_str());
        report_check(message.c_str(), "KiveRoot");
    }
    Config_Option& c = config_;
    read_int(ini, "Root", "Fps", c.fps);
    read_side(ini, "Render", "Width", c.width);
    read_side(ini, "Render", "Height", c.height);
    read_side(ini, "Render", "GeometryWidth", c.geometry_width);
    read_side(ini, "Render", "GeometryHeight", c.geometry_height);
    read_flag(ini, "Render", "FullScreen", c.fullscreen);
    read_flag(ini, "Render", "Deactivated", c.deactivated);
    read_flag(ini, "Render", "Hidemouse", c.hide_mouse);
    read_flag(ini, "Render", "TextureFilter", c.texture_filter);
    read_flag(ini, "Sound", "Enable", c.sound_enable);
    read_volume(ini, "Sound", "Value", c.sound_value);
    read_flag(ini, "Music", "Enable", c.music_enable);
    read_volume(ini, "Music", "Value", c.music_value);
    read_caption(ini, "Render", "Caption", c.caption_rect);
    read_budget(ini, "Render", "TextureBudget", c.texture_budget_mib);
}

bool Root::save_config()
{
    Ini ini(config_file_);
    // A file that could not be read is not replaced by the few lines known
    // here: it stays as it is, for its owner to look at.
    if (!ini.read_error().empty()) {
        const std::string message = "settings not saved: " + ini.read_error();
        std::fprintf(stderr, "kive: %s\n", message.c_str());
        report_check(message.c_str(), "KiveRoot");
        return false;
    }
    ini.write_float("Sound", "Value", config_.sound_value);
    ini.write_float("Music", "Value", config_.music_value);
    ini.write_bool("Sound", "Enable", config_.sound_enable);
    ini.write_bool("Music", "Enable", config_.music_enable);
    std::string error;
    if (ini.save_file(config_file_, &error))
        return true;
    // The user's settings are not kept: say so where someone will see it,
    // on standard error and through the check reports (the game's log).
    const std::string message = "settings not saved: " + error;
    std::fprintf(stderr, "kive: %s\n", message.c_str());
    report_check(message.c_str(), "KiveRoot");
    return false;
}

Render_Window* Root::initialise(const std::string& title)
{
    reset_clocks();
    set_fps(config_.fps);
    kive_utility::set_texture_budget(static_cast<std::size_t>(config_.texture_budget_mib) << 20);

    if (render_system_) {
        render_system_->set_geometry_width(config_.geometry_width);
        render_system_->set_geometry_height(config_.geometry_height);
        render_system_->set_texture_filter(config_.texture_filter);
        render_window_ = render_system_->create_render_window(
            title, static_cast<unsigned>(config_.width), static_cast<unsigned>(config_.height),
            config_.fullscreen);
        render_window_->set_hide_mouse(config_.hide_mouse);
        render_window_->set_deactivated_on_focus_change(config_.deactivated);
        render_window_->set_caption_rect(config_.caption_rect);
        if (mouse_cursor_) {
            const Rect geometry = render_system_->get_geometry_rect();
            mouse_cursor_->set_constraint_area(&geometry);
        }
    }

    // [sound and music managers] master volumes from sound_value and
    // music_value (the enable flags are the game's to apply).
    sound_manager_->set_master_volume(config_.sound_value);
    music_manager_->set_master_volume(config_.music_value);

    return render_window_;
}

void Root::set_config_options(const Config_Option* options)
{
    if (options)
        config_ = *options;
}

void Root::set_encrypt_resource(bool encrypt)
{
    encrypt_resource_ = encrypt;

    // [resource load and providers]
    if (encrypt_provider_ && default_provider_)
        resource_provider_ = encrypt ? static_cast<Resource_Provider*>(encrypt_provider_)
                                     : static_cast<Resource_Provider*>(default_provider_);
}

void Root::set_fps(int fps)
{
    frame_interval_ = fps > 0 ? static_cast<std::uint32_t>(1000 / fps) : 0;
}

int Root::get_fps() const
{
    return frame_interval_ ? static_cast<int>(1000 / frame_interval_) : 0;
}

void Root::set_frame_clock(Frame_Clock* clock)
{
    clock_ = clock ? clock : &system_clock();
    // Readings of the old clock mean nothing on the new one; the count from
    // the start goes on from where it was.
    reset_clocks();
    uptime_last_ = clock_->uptime();
}

std::uint64_t Root::clock_ms()
{
    const std::uint32_t now = clock_->uptime();
    uptime_total_ += static_cast<std::uint32_t>(now - uptime_last_);
    uptime_last_ = now;
    return uptime_total_;
}

void Root::add_frame_listener(Frame_Listener* listener)
{
    frame_listeners_.add(listener);
}

void Root::remove_frame_listener(Frame_Listener* listener)
{
    frame_listeners_.remove(listener);
}

void Root::reset_clocks()
{
    reset(frame_clock_);
    reset(started_clock_);
    reset(rendering_clock_);
    reset(ended_clock_);
}

void Root::reset(Stopwatch& watch)
{
    watch.start = clock_->milli_seconds();
}

std::uint32_t Root::elapsed(const Stopwatch& watch)
{
    return clock_->milli_seconds() - watch.start;
}

// ---- the frame loop ----

void Root::start_rendering()
{
    while (!end_rendering_) {
        if (!pump_messages()) {
            render_one_frame();
            drag_caption();
        }
        process_input();
    }
}

void Root::render_one_frame()
{
    // The interval runs from the end of one frame to the start of the next.
    if (elapsed(frame_clock_) < frame_interval_) {
        clock_->sleep(1);
        return;
    }
    phase_started();
    phase_rendering();
    phase_ended();
    reset(frame_clock_);
}

// The phase's time and the time since the same phase last ran, in seconds;
// the phase's stopwatch starts again.
void Root::begin_phase(Stopwatch& watch, float& time, float& delta)
{
    time = seconds(clock_ms());
    delta = seconds(elapsed(watch));
    reset(watch);
}

// Every listener is called even after one asked to stop.
void Root::call_listeners(bool (Frame_Listener::*phase)(float, float), float time, float delta)
{
    frame_listeners_.for_each([&](Frame_Listener* l) {
        if (!(l->*phase)(time, delta))
            queue_end_rendering();
    });
}

void Root::phase_started()
{
    float time = 0, delta = 0;
    begin_phase(started_clock_, time, delta);
    call_listeners(&Frame_Listener::frame_started, time, delta);
}

void Root::phase_rendering()
{
    float time = 0, delta = 0;
    begin_phase(rendering_clock_, time, delta);
    if (!window_active()) {
        clock_->sleep(1);
        return;
    }
    call_listeners(&Frame_Listener::frame_rendering, time, delta);
    // A lost device refuses to begin the scene: the frame is skipped.
    if (!begin_drawing())
        return;
    draw_frame(time, delta);
    end_drawing();
}

void Root::phase_ended()
{
    float time = 0, delta = 0;
    begin_phase(ended_clock_, time, delta);
    call_listeners(&Frame_Listener::frame_ended, time, delta);
}

// ---- steps of the loop that belong to other subsystems ----

// Dispatches every pending window message; true when there was any.
bool Root::pump_messages()
{
    return Window_Event_Utilities::message_pump();
}

// Moves the window while its caption is dragged.
void Root::drag_caption()
{
    if (!render_window_ || !render_window_->drag_caption() || !render_window_->draging_caption())
        return;
    int x = 0;
    int y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    const Point& delta = Window_Event_Utilities::drag_caption_delta_;
    render_window_->reposition(x - static_cast<int>(delta.x), y - static_cast<int>(delta.y));
}

// Handles the input queued during this pass.
void Root::process_input()
{
    if (input_manager_)
        input_manager_->process_input();

    // [widget manager]
    if (widget_manager_)
        widget_manager_->process_input();
}

// Without a window there is nothing to lose focus, so the frame goes on.
bool Root::window_active() const
{
    return !render_window_ || render_window_->active();
}

// Begins the scene and clears the target to transparent black and depth 1;
// false when there is nothing to draw on or the device refuses.
bool Root::begin_drawing()
{
    if (!render_system_ || !render_window_ || !render_system_->begin_scene())
        return false;
    render_system_->clear(0);
    return true;
}

// What one drawn frame shows, back to front.
void Root::draw_frame(float time, float delta)
{
    if (scene_manager_)
        scene_manager_->draw_scene(time, delta);

    // [widget manager]
    if (widget_manager_) {
        widget_manager_->update(time, delta);
        widget_manager_->draw();
    }

    if (mouse_cursor_)
        mouse_cursor_->draw();
}

// Flushes the batch and presents.
void Root::end_drawing()
{
    if (render_system_)
        render_system_->end_scene();
}

} // namespace kive
