// Game_Hosts: what the application gives the parts it owns. The user
// interface handler and the main scene each own the narrow interface they
// need (UI_Handler::Host, Main_Scene::Host); this one object answers both on
// the application, so neither of them knows the application object.
#pragma once

#include "scene/Main_Scene.h"
#include "ui/UI_Handler.h"

#include <string>

class Game_App;

class Game_Hosts : public UI_Handler::Host, public Main_Scene::Host {
public:
    explicit Game_Hosts(Game_App& app) : app_(app) {}

    // Both interfaces.
    void quit() override;
    CClientKernel* client_kernel() override;

    // The user interface.
    void window_closed() override;
    void toggle_maximise() override;
    void minimise() override;
    bool is_auto_play() override;
    void set_auto_play(bool on) override;

    // The main scene.
    void play_sound(const std::string& name) override;
    void play_music(const std::string& name) override;
    void stop_music() override;
    void hammer_chosen(std::uint8_t level) override;
    void hammer_requested(int level) override;
    void auto_play_changed(bool on) override;

private:
    Main_Scene* main_scene() const;

    Game_App& app_;
};
