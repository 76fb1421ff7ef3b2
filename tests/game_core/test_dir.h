// Scratch folders and whole-file helpers for the game's tests: the shared
// test support under the names these tests use.
#pragma once

#include <string>

#include "scratch_dir.h"

using test_support::Scratch_Dir;
// Runs a test body with the working directory switched, and switches back.
using Cwd_Guard = test_support::Working_Dir_Guard;

inline std::string read_whole(const std::string& path) { return test_support::read_file(path); }
inline void write_whole(const std::string& path, const std::string& text) { test_support::write_file(path, text); }
