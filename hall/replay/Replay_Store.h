// Replay_Store: where a server keeps the replays of its tables' games: one
// new file per game in the server's data folder, named after the table and
// the time it started.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "server/Table_Recorder.h"

namespace hall {

// The default folder: $XDG_DATA_HOME/thumpit-server/replays (or
// ~/.local/share/...; %LOCALAPPDATA%\thumpit-server\replays on Windows).
std::string default_replay_folder();

// Makes the folder (and its parents) if missing; false with the reason.
bool prepare_replay_folder(const std::string& folder, std::string& error);

// A recorder writing a new file in folder for table's game from state at
// now; null (logged) when no file could be made.
std::unique_ptr<Table_Recorder> start_replay(const std::string& folder, int table, const std::string& state,
                                             std::uint64_t now, std::FILE* log = stderr);

} // namespace hall
