// Process_Util: what the end-to-end tests and the benchmarks do with the
// world outside: run a command and collect what it prints, read a file,
// find a free loopback port.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// Runs argv (looked up on PATH), waits for it and returns its standard
// output; its exit code goes to *code (-1 when it did not run or exit).
std::string run_command(const std::vector<std::string>& argv, int* code = nullptr);

// The whole file, or "" when it cannot be read.
std::string read_file(const std::string& path);

// A loopback port that was free a moment ago (bound to port 0 and let go);
// 0 when none could be had.
int free_port();

} // namespace e2e
