// Game_Hosts: the application's answers to the user interface and the main
// scene; each one does nothing when its part of the application is gone.
#include "app/Game_Hosts.h"

#include "app/Game_App.h"

void Game_Hosts::quit() { app_.quit(); }

CClientKernel* Game_Hosts::client_kernel() { return app_.client_kernel(); }

void Game_Hosts::window_closed() { app_.window_closed(app_.window()); }

void Game_Hosts::toggle_maximise() { app_.toggle_maximise(); }

void Game_Hosts::minimise() { app_.minimise(); }

// The cast gives null when there is no scene or it is of another type, so each caller tests the
// result before using it.
Main_Scene* Game_Hosts::main_scene() const { return dynamic_cast<Main_Scene*>(app_.main_scene()); }

// Answers false while there is no main scene.
bool Game_Hosts::is_auto_play()
{
    Main_Scene* scene = main_scene();
    return scene && scene->is_auto_play();
}

// Without a main scene the request is dropped, not kept for a later one.
void Game_Hosts::set_auto_play(bool on)
{
    if (Main_Scene* scene = main_scene())
        scene->set_auto_play(on);
}

void Game_Hosts::play_sound(const std::string& name) { app_.play_sound(name, false, true); }

void Game_Hosts::play_music(const std::string& name) { app_.play_music(name); }

void Game_Hosts::stop_music() { app_.stop_music(std::string()); }

// This and the two calls like it below carry the scene's news across to the user interface
// handler, so the scene needs no pointer to it.
void Game_Hosts::hammer_chosen(std::uint8_t level) { app_.ui_handler().show_chosen_hammer(level); }

void Game_Hosts::hammer_requested(int level) { app_.ui_handler().request_hammer(level); }

void Game_Hosts::auto_play_changed(bool on) { app_.ui_handler().show_auto_play(on); }
