// Files for the resource tests: the shared scratch folder and whole-file
// reader under the names these tests use, and the path of a fixture.
#pragma once

#include <string>

#include "scratch_dir.h"

namespace test_files {

using test_support::Scratch_Dir;

inline std::string read_all(const std::string& path) { return test_support::read_file(path); }

std::string fixture(const std::string& name);

} // namespace test_files
