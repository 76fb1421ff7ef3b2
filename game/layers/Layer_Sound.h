// Layer_Sound: how a layer plays its one-shot sounds. The scene that makes a
// layer hands it a player (the game's, with its volume rules); a layer used
// on its own, as in tests and tools, plays straight through the engine's
// sound manager.
#pragma once

#include <functional>
#include <string>

using Layer_Sound_Player = std::function<void(const std::string& name)>;

// Plays the named sound once, released when done; nothing when the sound
// does not exist.
void play_layer_sound(const Layer_Sound_Player& player, const std::string& name);
