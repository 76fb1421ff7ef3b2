// Main_Scene: the scene the player sees for the whole game after loading.
// It owns the layers of the picture (scenery, cloud, moles, stars, hammer,
// rain, snow, seat panels), the hammer sprite that replaces the mouse
// pointer, the local player's nine holes and his game state (hammer level,
// gold, rage, thunder state, auto play). It is the hall channel's sink and
// the dispatcher of the game server's messages (main command 100).
//
// States: 0 not initialised, 1 ready, 2 playing, 3 thunder charging, 4
// thunder ready, 5 thunder released and waiting for the server's result.
//
// What the scene asks of the rest of the game (sounds, music, the hall
// channel, ending the game) goes through its Host; the layers and holes it
// owns are given what they draw and report to when they are made.
#pragma once

#include "channel/ClientKernel.h"
#include "CMD_Game.h"
#include "scene/Obj_Monster.h"
#include "scene/Scene_Map.h"

#include "KiveInput.h"
#include "KiveScene.h"
#include "KiveStrings.h"
#include "KiveTimer.h"

#include <cstdint>
#include <string>

class Cloud_Layer;
class Scene_Back_Layer;
class Mole_Layer;
class Hammer_Layer;
class Star_Layer;
class Rain_Layer;
class Snow_Layer;
class Info_Layer;

namespace kive {
class Node;
class Sprite;
}

class Main_Scene : public kive::Scene, public kive::Input_Listener, public ClientKernelSink {
public:
    enum State : std::int32_t {
        STATE_NONE = 0,
        STATE_READY = 1,
        STATE_PLAYING = 2,
        STATE_THUNDER_CHARGING = 3,
        STATE_THUNDER_READY = 4,
        STATE_THUNDER_RELEASED = 5,
    };

    enum Weather : int { WEATHER_CLEAR = 0, WEATHER_RAIN = 1, WEATHER_SNOW = 2 };

    // The scene's view of the game around it. Every operation of the base
    // does nothing (no channel), so a scene without a host still plays
    // silently on its own.
    class Host {
    public:
        virtual ~Host() = default;
        // A sound played once and released when done.
        virtual void play_sound(const std::string& name);
        // Starts the named music (looped).
        virtual void play_music(const std::string& name);
        // Stops the music started last.
        virtual void stop_music();
        // The game ends after the current frame.
        virtual void quit();
        // The channel of the running game, null without one.
        virtual CClientKernel* client_kernel();
        // The local hammer level changed (255: no hammer); the tool bar
        // marks the chosen one.
        virtual void hammer_chosen(std::uint8_t level);
        // The player asked for the hammer of that level (0..5) from the
        // keyboard; the server answers with the level it grants.
        virtual void hammer_requested(int level);
        // Auto play started or stopped; its button shows which.
        virtual void auto_play_changed(bool on);
    };

    // The host is not owned; null gives the silent base.
    explicit Main_Scene(Host* host = nullptr);
    ~Main_Scene() override;

    bool initialise() override;
    void cleanup() override;
    void update(float time, float delta) override;
    void draw() override;

    // Main command 100; false for a refused message (wrong size, a chair,
    // hole or act outside the tables), true otherwise.
    virtual bool on_game_message(WORD sub_command, const void* data, WORD size);
    // Main command 101: always false, the channel handles frame messages.
    virtual bool on_frame_message(WORD sub_command, const void* data, WORD size);

    // Input_Listener: only the button presses and releases do anything.
    void key_char(int character) override;
    void key_down(kive::Key_Code key) override;
    void key_up(kive::Key_Code key) override;
    void mouse_move(const kive::Point& pt) override;
    void mouse_down(const kive::Point& pt, kive::Mouse_ButtonID button, int clicks) override;
    void mouse_up(const kive::Point& pt, kive::Mouse_ButtonID button, int clicks) override;
    void mouse_wheel(const kive::Point& pt, int delta) override;
    void user_input(unsigned value) override;

    // ClientKernelSink.
    void on_reset() override;
    void on_close(int reason) override;
    bool on_socket_message(const CMD_Command* command, const void* data, WORD data_size) override;
    bool on_ipc_packet(const IPC_Header* header, const void* data, WORD data_size, Window_Handle window) override;
    bool on_game_scene(BYTE game_status, BYTE lookon, const void* data, WORD data_size) override;
    void on_lookon_changed(int reason, const void* data, WORD data_size) override;
    void on_user_enter(tagUserData* user, WORD chair, BYTE lookon) override;
    void on_user_leave(tagUserData* user, WORD chair, BYTE lookon) override;
    void on_user_score(tagUserData* user, WORD chair, BYTE lookon) override;
    void on_user_status(tagUserData* user, WORD chair, BYTE lookon) override;
    void on_system_message(const char* text) override;

    // The current scenery act (0..15).
    std::int32_t act_index() const { return act_; }
    // The level hammer (the picture changes only for levels 0..5).
    void set_hammer_level(std::uint8_t level);
    void set_auto_play(bool on);
    bool is_auto_play() const { return auto_play_; }
    // Chooses clear, rain or snow, starts its layer and music, and tells the
    // UI ("GAMEMAIN_CHANGE_SCENE_ACT_END" with the act and the weather).
    void roll_weather();
    // A press and a release of the hammer at a scene position.
    void strike(const kive::Point& pos);
    void lift(const kive::Point& pos);

    // Whether the own user watches a chair instead of playing (his user
    // record is a look-on one): the scene then shows that chair's play and
    // strikes nothing itself.
    bool watching() const;
    // The watch banner's text, empty while playing.
    std::string watch_banner_text() const;
    // The language of the game's few texts of its own ("zh" or "en"; the
    // locale's at start), read from the strings files the lobby uses.
    void set_language(const std::string& language);

    std::int32_t state() const { return state_; }
    std::uint8_t hammer_level() const { return hammer_level_; }
    std::int32_t rage() const { return rage_; }
    std::int64_t gold() const { return gold_; }
    std::uint32_t auto_play_duration() const { return auto_play_duration_; }
    int weather() const { return weather_; }
    float shake_angle() const { return shake_angle_; }
    void set_shake_angle(float angle) { shake_angle_ = angle; }

    // Hole 0..8 (out-of-range indexes are the caller's fault: clamped).
    Obj_Monster& hole(int index);
    const Scene_Map& scene_map() const { return scene_map_; }
    kive::Sprite* hammer() const { return hammer_; }

    Cloud_Layer* cloud_layer() const { return cloud_layer_; }
    Scene_Back_Layer* scenery_layer() const { return scenery_layer_; }
    Mole_Layer* mole_layer() const { return mole_layer_; }
    Hammer_Layer* hammer_layer() const { return hammer_layer_; }
    Star_Layer* star_layer() const { return star_layer_; }
    Rain_Layer* rain_layer() const { return rain_layer_; }
    Snow_Layer* snow_layer() const { return snow_layer_; }
    Info_Layer* info_layer() const { return info_layer_; }
    // The parent of the holes' hit-star effects.
    kive::Node* star_parent() const;

    // The channel of the running game (the host's), null without one.
    CClientKernel* client_kernel() const;
    // The local chair, 0xFFFF when not seated.
    WORD own_chair() const;

    // Screen shake: the step per frame, the radius and where it ends.
    static constexpr float SHAKE_STEP = 1.9f;
    static constexpr float SHAKE_RADIUS = 6.0f;
    static constexpr float SHAKE_END = 24.0f * 3.14159265358979f;
    static constexpr float SHAKE_IDLE = 30.0f * 3.14159265358979f;

private:
    // Layer glue (Main_Scene_Layers.cpp).
    void create_layers();
    void delete_layers();
    void initialise_back_layers();
    void initialise_front_layers();
    void cleanup_layers();
    void link_channel(CClientKernel* kernel);
    void scenery_set_act(int act);
    void scenery_change_act(int act);
    void scenery_place(const kive::Point& pos);
    void stop_weathers();
    void start_rain(int wind);
    void start_snow(int wind);
    void seat_name(WORD chair, const std::string& name);
    void seat_gold(WORD chair, std::int64_t gold);
    void seat_hammer(WORD chair, std::uint8_t level);
    void seat_mole_icon(WORD chair, bool shown);
    void hole_reward(WORD chair, const tagStrikeEntry& entry);
    void panel_reward(WORD chair, std::int32_t gold, const tagStrikeEntry& entry);
    void auto_play_notice(bool on);
    void watch_banner(const std::string& text);
    void play_thunder_banner();
    // Widget glue: the tooltip, and whether the mouse is over a widget other
    // than the root widget.
    void update_tooltip();
    bool mouse_over_widget() const;
    // Whether a visible widget other than the root lies under a scene point.
    bool widget_at(const kive::Point& pt) const;

    // Auto play and strikes (Main_Scene_Play.cpp).
    void auto_play_tick(double now_ms);
    // The lowest hole whose mole is at least half risen, or -1.
    int find_auto_target() const;
    void seek_target(double now_ms);
    // Where the hammer goes to strike the mole of a hole.
    kive::Point strike_aim(int hole) const;
    // The watched player's strike: his hammer where he struck, his moles
    // knocked out.
    void show_watched_strike(const CMD_S_StrikeResult& result);
    void show_thunder_effect(const kive::Point& at);
    // Enters, follows or leaves the watcher's view after the user records
    // or the watched player's choice changed.
    void update_watch_view();
    void stop_auto_timers();
    void thunder_strike(const kive::Point& pos);
    void send_strike(std::int32_t kind, const int* holes, int count);
    void set_hammer_resource(const char* format, int level);
    void select_software_cursor();
    void play_sound(const char* name);
    // Milliseconds of the engine's wide clock (from the start, on the frame
    // clock, so tests can move it).
    static double now_ms();

    // Server messages (Main_Scene_Messages.cpp).
    bool on_mole_up(const void* data, WORD size);
    bool on_mole_gone(const void* data, WORD size);
    bool on_act_change(const void* data, WORD size);
    bool on_strike_result(const void* data, WORD size);
    bool on_error_code(const void* data, WORD size);
    bool on_gold_rage(const void* data, WORD size);
    bool on_auto_play_duration(const void* data, WORD size);
    bool on_hammer_level(const void* data, WORD size);
    void remove_all_holes();
    void number_holes();
    // A 64-bit reward sum as the 32-bit number the panels show.
    static std::int32_t clamp_reward(std::int64_t gold);
    // A Debug record in the game's log.
    static void log_debug(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The act every hole and the scenery draw.
    void set_act_index(std::int32_t act);

    Host default_host_;
    Host* host_ = &default_host_;
    Hole_Stage hole_stage_;           // what the holes draw into, for the act shown
    Cloud_Layer* cloud_layer_ = nullptr;
    Scene_Back_Layer* scenery_layer_ = nullptr;
    Mole_Layer* mole_layer_ = nullptr;
    Hammer_Layer* hammer_layer_ = nullptr;
    Star_Layer* star_layer_ = nullptr;
    Rain_Layer* rain_layer_ = nullptr;
    Snow_Layer* snow_layer_ = nullptr;
    Info_Layer* info_layer_ = nullptr;
    kive::Sprite* hammer_ = nullptr;  // owned, a child of the hammer layer
    std::int32_t state_ = STATE_NONE;
    std::int32_t act_ = 0;
    std::uint8_t hammer_level_ = 0;
    std::int32_t rage_ = 0;
    std::int64_t gold_ = 0;
    std::uint32_t auto_play_duration_ = 0;
    kive::Count_Timer auto_play_timer_;
    Obj_Monster holes_[MAX_HOLE];
    bool auto_play_ = false;
    bool hammer_pressed_ = false;     // the last press went to the hammer, not a widget
    float shake_angle_ = SHAKE_IDLE;
    kive::Count_Timer seek_timer_;
    kive::Count_Timer swing_timer_;
    kive::Count_Timer lift_timer_;
    kive::Count_Timer thunder_timer_;
    kive::Count_Timer result_wait_timer_;  // bounds the wait for the thunder result
    Scene_Map scene_map_;
    int weather_ = WEATHER_CLEAR;
    bool watching_ = false; // the view shown is a watcher's
    WORD watched_chair_ = 0xFFFF;
    kive::Strings texts_;
};

// The hammer sprite's place when the scene starts.
inline constexpr float HAMMER_START_X = 512.0f;
inline constexpr float HAMMER_START_Y = 269.0f;
// Timings of auto play and of the thunder sequence, in milliseconds.
inline constexpr float AUTO_SWING_MS = 200.0f;
inline constexpr float AUTO_LIFT_MS = 150.0f;
inline constexpr float AUTO_SEEK_AGAIN_MS = 150.0f;
inline constexpr float AUTO_IDLE_MS = 1000.0f;
inline constexpr float AUTO_MOVE_SECONDS = 0.15f;
inline constexpr float THUNDER_CHARGE_MS = 3000.0f;
// How long the scene waits for the server's thunder result before it lets
// the player strike again on its own.
inline constexpr float THUNDER_RESULT_WAIT_MS = 5000.0f;
