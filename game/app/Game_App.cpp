// Game_App: the game's application object.
#include "app/Game_App.h"

#include "channel/ClientKernel.h"
#include "ui/Event_Manager.h"
#include "core/Game_Logger.h"
#include "app/Load_Scene.h"
#include "scene/Main_Scene.h"

#include "KiveError.h"
#include "KiveMouseCursor.h"
#include "KiveRenderWindow.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveScene.h"
#include "KiveSceneManager.h"
#include "KiveSound.h"
#include "KiveWidgetManager.h"
#include "Platform/KiveDesktop.h"
#include "Platform/KiveQuitSignals.h"

#include <cmath>
#include <cstdio>

Game_App::Game_App(const std::string& title, const std::string& config_path, const std::string& command_line)
    : title_(title), config_path_(config_path), command_line_(command_line), loader_(GAME_PACK_LIST, GAME_LOG_FILE),
      main_scene_factory_([this] { return static_cast<kive::Scene*>(new Main_Scene(&hosts_)); })
{
    ui_handler_.set_host(&hosts_);
}

Game_App::~Game_App()
{
    if (window_listener_)
        kive::Window_Event_Utilities::remove_event_listener(this);
    if (ui_started_)
        if (kive::Widget_Manager* widgets = kive::Widget_Manager::singleton())
            widgets->remove_widget_listener(&ui_handler_);
    running_ = false;
    // The loader uses the engine's managers: it must be done before they go.
    loader_.stop();
    delete kernel_;
    kernel_ = nullptr;
    // Scenes hold sprites of the engine's textures; they go before the root.
    delete main_scene_;
    delete load_scene_;
    main_scene_ = load_scene_ = current_scene_ = nullptr;
    if (root_)
        root_->remove_frame_listener(this);
    delete root_;
    root_ = nullptr;
}

void Game_App::run()
{
    initialise();
    if (load_failure_.empty())
        root_->start_rendering();
    shut_down();
}

void Game_App::initialise()
{
    root_ = new kive::Root(config_path_);
    root_->set_encrypt_resource(false);
    root_->restore_config();
    sound_as_read_ = sound_settings_of(*root_->config_options());

    window_ = root_->initialise(title_);
    window_->center_window();
    // Most of the table stays as it was from one frame to the next: only
    // what changed is drawn again.
    root_->render_system()->set_keep_frame(true);

    load_common_resources();
    if (!load_failure_.empty())
        return;

    root_->add_frame_listener(this);
    kive::Window_Event_Utilities::add_event_listener(this);
    window_listener_ = true;

    window_->set_visible(true);
    window_->set_hide_mouse(true);
    if (kive::Mouse_Cursor* cursor = kive::Mouse_Cursor::singleton())
        cursor->set_cursor(GAME_CURSOR);

    load_scene_ = new Load_Scene;
    current_scene_ = load_scene_;
    kive::Scene_Manager::singleton()->push_scene(load_scene_);

    kernel_ = new CClientKernel;
    kernel_->init(command_line_.c_str());

    start_loading_thread();
}

void Game_App::load_common_resources()
{
    std::vector<Load_Failure> failures;
    if (!load_pack_list(COMMON_PACK_LIST, &common_resources_, &failures)) {
        if (Game_Logger* log = Game_Logger::singleton())
            log->WriteErrorLogger("FILE_COMMON_RES file fialed");
    }
    if (!fatal_failure(failures))
        load_resources(common_resources_, failures);
    if (const Load_Failure* fatal = fatal_failure(failures))
        fail_loading(fatal->text);
}

void Game_App::fail_loading(const std::string& text)
{
    // The first reason is the one to tell; the game ends after this frame.
    if (load_failure_.empty())
        load_failure_ = text;
    running_ = false;
}

void Game_App::start_loading_thread()
{
    loader_.start();
}

void Game_App::stop_loading_thread()
{
    loader_.stop();
}

float Game_App::loading_progress() const
{
    return loader_.progress();
}

bool Game_App::frame_started(float, float)
{
    if (kive::platform::quit_signal_received())
        quit();
    if (!running_)
        return false;
    kive::Scene_Manager* scenes = kive::Scene_Manager::singleton();
    if (current_scene_ == load_scene_ && load_scene_) {
        // The loading scene must have been shown before it can be replaced;
        // a loader that finishes before the first drawn frame waits for it.
        if (loader_.finished() && scenes && scenes->get_run_scene() == load_scene_) {
            if (const Load_Failure* fatal = fatal_failure(loader_.failures())) {
                fail_loading(fatal->text);
                return false;
            }
            // Pictures are decoded, the window file built and the main scene
            // made from the loaded data here: a damaged file ends the game
            // with its name rather than leaving a table without moles.
            try {
                enter_main_scene();
            } catch (const kive::base_error& e) {
                fail_loading(e.what());
                return false;
            }
        }
    } else if (current_scene_ && current_scene_ == main_scene_) {
        if (kernel_)
            kernel_->drain_packets();
        if (Event_Manager* events = Event_Manager::singleton())
            events->process();
    }
    return true;
}

void Game_App::enter_main_scene()
{
    if (kive::Resource_Load* load = kive::Resource_Load::singleton())
        load->check_all_loaded();
    if (ui_enabled_ && !ui_started_) {
        try {
            ui_handler_.initialise();
        } catch (const kive::base_error& e) {
            const std::string text = e.what();
            if (text.find("Main.ui") != std::string::npos)
                throw;
            KIVE_THROW(kive::resource_error, std::string(UI_MAIN_FILE) + ": " + text);
        }
        if (kive::Widget_Manager* widgets = kive::Widget_Manager::singleton())
            widgets->add_widget_listener(&ui_handler_);
        ui_started_ = true;
    }
    kive::Scene* next = main_scene_factory_ ? main_scene_factory_() : nullptr;
    if (!next)
        return;
    load_scene_->cleanup();
    main_scene_ = next;
    if (auto* sink = dynamic_cast<ClientKernelSink*>(main_scene_); sink && kernel_)
        kernel_->set_sink(sink);
    current_scene_ = main_scene_;
    kive::Scene_Manager::singleton()->replace_scene(main_scene_);
    if (Event_Manager* events = Event_Manager::singleton())
        events->fire(PLAYER_ENTER_WORLD);
}

bool Game_App::frame_rendering(float, float delta)
{
    if (!running_)
        return false;
    ui_handler_.update(delta);
    return true;
}

bool Game_App::frame_ended(float, float)
{
    return running_;
}

void Game_App::shut_down()
{
    loader_.stop();
    if (kernel_) {
        kernel_->close();
        delete kernel_;
        kernel_ = nullptr;
    }
    if (!root_)
        return;
    // Before the user interface started, the handler holds no settings of
    // the user's: the configuration keeps what it read.
    kive::Config_Option* options = root_->config_options();
    if (ui_started_) {
        options->sound_enable = ui_handler_.sound_on();
        options->music_enable = ui_handler_.music_on();
        options->sound_value = ui_handler_.sound_volume();
        options->music_value = ui_handler_.music_volume();
    }
    // Another game may share the file: only what the player changed in this
    // one is written, over what the file holds by now.
    std::string error;
    const bool saved =
        Game_Settings::save_sound_settings(config_path_, sound_as_read_, sound_settings_of(*options), &error);
    if (!error.empty()) {
        const std::string message = (saved ? "settings: " : "settings not saved: ") + error;
        std::fprintf(stderr, "thumpit: %s\n", message.c_str());
        if (Game_Logger* log = Game_Logger::singleton())
            log->WriteErrorLogger("%s", message.c_str());
    }
}

Sound_Settings Game_App::sound_settings_of(const kive::Config_Option& options)
{
    Sound_Settings s;
    s.sound_on = options.sound_enable;
    s.music_on = options.music_enable;
    s.sound_volume = options.sound_value;
    s.music_volume = options.music_value;
    return s;
}

void Game_App::window_moved(kive::Render_Window*) {}
void Game_App::window_focus_change(kive::Render_Window*) {}
void Game_App::window_resized(kive::Render_Window*) {}
void Game_App::window_event(kive::Input_Event) {}

void Game_App::window_closed(kive::Render_Window*)
{
    running_ = false;
}

bool Game_App::toggle_maximise()
{
    if (!window_)
        return true;
    if (!maximised_) {
        const kive::Rect area = kive::platform::desktop_work_area(window_);
        if (area.get_width() <= 0.0f || area.get_height() <= 0.0f)
            return true;
        saved_position_ = window_->position();
        saved_size_ = window_->size();
        // The work area's corner: on a desktop with a panel at the top or the
        // left it is not the screen's.
        window_->reposition(static_cast<int>(area.left), static_cast<int>(area.top));
        window_->resize(static_cast<int>(area.get_width()), static_cast<int>(area.get_height()));
        window_->set_drag_caption(false);
        maximised_ = true;
    } else {
        window_->reposition(static_cast<int>(saved_position_.x), static_cast<int>(saved_position_.y));
        window_->resize(static_cast<int>(saved_size_.width), static_cast<int>(saved_size_.height));
        window_->set_drag_caption(true);
        maximised_ = false;
    }
    return true;
}

bool Game_App::minimise()
{
    kive::platform::minimise_window(window_);
    return true;
}

kive::Sound* Game_App::play_sound(const std::string& name, bool loop, bool release_when_done)
{
    kive::Sound_Manager* sounds = root_ ? root_->sound_manager() : nullptr;
    kive::Sound* sound = sounds ? sounds->sound_instance(name) : nullptr;
    if (sound)
        sound->play(loop, release_when_done);
    return sound;
}

void Game_App::play_music(const std::string& name)
{
    kive::Music_Manager* music = root_ ? root_->music_manager() : nullptr;
    current_music_ = music ? static_cast<kive::Music*>(music->get_resource(name)) : nullptr;
    if (current_music_)
        current_music_->play_music(0, true);
}

void Game_App::stop_music(const std::string& name)
{
    if (name.empty()) {
        if (current_music_)
            current_music_->stop_music();
        return;
    }
    kive::Music_Manager* music = root_ ? root_->music_manager() : nullptr;
    if (kive::Music* track = music ? static_cast<kive::Music*>(music->get_resource(name)) : nullptr)
        track->stop_music();
}
