// UI_Handler: the game's user interface. It builds the widget tree of the
// main window file, answers button clicks and slider moves, reacts to the
// game's events (system messages, the lost connection, the lack of gold, the
// scenery and weather, the thunder charge), keeps the user's sound settings
// and runs the scrolling banner of bonus texts.
//
// Everything it asks of the rest of the game (ending the game, the window
// buttons, the hall channel, the main scene's auto play, opening web pages)
// goes through its Host; the application hands the handler its own.
#pragma once

#include "ui/Event_Manager.h"

#include "KiveFunction.h"
#include "KiveWidget.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CClientKernel;

namespace kive {
class Node;
class Widget;
}

class UI_Handler : public kive::Widget_Listener {
public:
    // The handler's view of the game. The base does nothing (no channel, no
    // auto play) but open web pages, so a handler without a host still
    // shows its windows.
    class Host {
    public:
        virtual ~Host() = default;
        // The game ends after the current frame.
        virtual void quit();
        // The window's close button: the game ends.
        virtual void window_closed();
        virtual void toggle_maximise();
        virtual void minimise();
        // The channel game messages are sent through; null without one.
        virtual CClientKernel* client_kernel();
        virtual bool is_auto_play();
        virtual void set_auto_play(bool on);
        // Opens an http or https address in the user's browser; false when the
        // address is refused or no browser could be started.
        virtual bool open_page(const std::string& url);
    };

    UI_Handler();
    virtual ~UI_Handler();

    UI_Handler(const UI_Handler&) = delete;
    UI_Handler& operator=(const UI_Handler&) = delete;

    void on_widget_message(kive::Widget_Massage& message) override;
    // Called once a frame with the elapsed seconds: keeps the banner's
    // shaded band under its text, and shows the tip of the hammer button
    // under the mouse.
    virtual void update(float elapsed);

    // Builds the main window's tree and makes "MainFrame" the root, takes the
    // sound settings from the engine configuration and hands them to the
    // managers, reads the web page addresses and listens to the game events.
    // Throws when the tree cannot be built or lacks one of the widgets the
    // handler drives (so a broken window file fails at start, not mid-game).
    // Runs once; a second call does nothing. True.
    bool initialise();
    // The same with another widget file.
    bool initialise(const std::string& ui_file);

    // The home page and the recharge page, from section "Web" (keys
    // "HomePage" and "RechargePage") of the game's settings file.
    void read_web_pages(const std::string& settings_file);
    const std::string& home_page() const { return home_page_; }
    const std::string& recharge_page() const { return recharge_page_; }

    // Not owned; null restores the default.
    void set_host(Host* host) { host_ = host ? host : &default_host_; }

    bool sound_on() const { return sound_on_; }
    bool music_on() const { return music_on_; }
    float sound_volume() const { return sound_volume_; }
    float music_volume() const { return music_volume_; }
    // Marks the tool bar's button of that hammer level with its "chosen"
    // picture (gold-ringed), the others keep their own (255 or another
    // level marks none).
    void show_chosen_hammer(std::uint8_t level);
    int chosen_hammer() const { return chosen_hammer_; }
    // Asks the server for the hammer of that level (0..5), as its tool-bar
    // button does; other levels send nothing.
    void request_hammer(int level);
    // Gives "AutoPlayBtn" its lit picture while auto play runs and its own
    // pictures when it stops.
    void show_auto_play(bool on);
    bool auto_play_shown() const { return auto_play_shown_; }
    // The tip of a hammer button: its name and key, the gold one strike
    // costs, and the strikes and gold a plain and a strong mole take.
    static std::string hammer_tip_text(int level);

    // Bonus texts waiting for the banner.
    std::size_t banner_queue_size() const { return banner_queue_.size(); }

private:
    using Listener_Member = void (UI_Handler::*)(const Game_Event*, unsigned);

    void on_click(kive::Widget* widget, const std::string& name);
    void on_value_changed(kive::Widget* widget, const std::string& name);

    void on_net_close(const Game_Event* event, unsigned value);
    void on_show_system_info(const Game_Event* event, unsigned value);
    void on_close_system_info(const Game_Event* event, unsigned value);
    void on_show_system_info_no_button(const Game_Event* event, unsigned value);
    void on_close_system_info_no_button(const Game_Event* event, unsigned value);
    void on_player_enter_world(const Game_Event* event, unsigned value);
    void on_player_leave_world(const Game_Event* event, unsigned value);
    void on_hit_moler_error(const Game_Event* event, unsigned value);
    void on_system_command(const Game_Event* event, unsigned value);
    void on_system_bonus(const Game_Event* event, unsigned value);
    void on_change_scene_act_end(const Game_Event* event, unsigned value);
    void on_unit_name(const Game_Event* event, unsigned value);
    void on_unit_gold(const Game_Event* event, unsigned value);
    void on_unit_thunder(const Game_Event* event, unsigned value);

    void listen(const char* event_name, Listener_Member member);

    // The banner: starts one text scrolling across, and the step that runs
    // when it has left the screen (hides it, starts the next queued text).
    void start_banner(const std::string& text);
    bool on_banner_end(kive::Node* node, unsigned data);
    void place_banner_band();
    void update_hammer_tip();
    kive::Point banner_band_offset() const;

    // Shows the widget and brings it above its siblings.
    void show_on_top(const std::string& name);
    void set_visible(const std::string& name, bool visible);
    void set_text(const std::string& name, const std::string& text);
    void open_page(const std::string& url);

    // The effective volumes: the chosen one while its switch is on, else 0.
    void apply_music_volume();
    void apply_sound_volume();
    void step_music_volume(float step);
    void step_sound_volume(float step);

    bool sound_on_ = false;
    bool music_on_ = false;
    float sound_volume_ = 1.0f;
    float music_volume_ = 1.0f;
    std::deque<std::string> banner_queue_;

    bool initialised_ = false;
    int chosen_hammer_ = -1;
    bool auto_play_shown_ = false;
    int tip_level_ = -1;                  // the hammer whose tip shows
    std::string home_page_;
    std::string recharge_page_;
    Host default_host_;
    Host* host_ = &default_host_;
    // The callables given to the event manager and to the banner's actions.
    // The event manager keeps pointers to them: the handler lives as long as
    // the game delivers events (it is part of the application object).
    std::vector<std::unique_ptr<Event_Listener>> listeners_;
    kive::mem_fn2_t<UI_Handler, bool, kive::Node*, unsigned> banner_end_;
};

// The main window's widget file.
inline constexpr const char* UI_MAIN_FILE = "./thumpit/UI/Main.ui";
// What the caption of the main window shows.
inline constexpr const char* UI_CAPTION_TEXT = "Bonkaroo";
