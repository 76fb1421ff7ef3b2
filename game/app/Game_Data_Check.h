// Game_Data_Check: before anything starts, the game makes sure it runs from
// its own folder, the one that holds the data tree "./thumpit/...". Started
// from a wrong folder or with its data missing, the player is told in a
// message box and on standard error, the log gets what can be written, and
// the program ends with a non-zero status instead of a blank window.
#pragma once

#include <string>
#include <vector>

// The files the game cannot start without that are missing under the
// current folder (empty: all there).
std::vector<std::string> missing_game_data();

// Why the scene map cannot place the nine holes of every act (it cannot be
// read, announces no act, or an act lacks a mole position), naming the
// file; empty when it can.
std::string scene_map_problem(const std::string& path);

// The text that tells the player, with the folder the game was started in.
std::string missing_data_text(const std::vector<std::string>& missing);

// Tells the player (message box, standard error, log where one can be
// written) that the game cannot start; the text is the reason.
void report_fatal_start(const std::string& text);

// The exit status of a game that could not start.
inline constexpr int GAME_EXIT_NO_DATA = 2;
// The exit status of a game ended by an engine error.
inline constexpr int GAME_EXIT_ERROR = 1;
