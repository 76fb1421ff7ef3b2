// Player_Folder: the player's own working folder for the game, made by a
// hall whose game data sits beside it in a folder it only reads (the
// Windows archive and the installed program). The game reads and writes
// through paths relative to its working folder, so it runs in
// <base>/thumpit (%LOCALAPPDATA%\thumpit on Windows), which holds
//   thumpit/Config/Kive.cfg   the player's settings: copied once, then the
//                             game's to write (copied afresh only when
//                             missing or empty)
//   thumpit/client.log, *.dmp written by the game
//   thumpit/<everything else> copies of the installed data, copied again
//                             when their size or time differs from it
// Anything in the way of a copy (a folder where a file belongs, a file
// where a folder belongs, a link) is moved aside as <name>.moved-<time>,
// never deleted. A copy is written beside its place and renamed into it,
// so a hall starting at the same time never sees half a file. This is the
// rule the Linux launcher keeps with links; Windows players get copies.
#pragma once

#include <string>

namespace hall {

struct Player_Folder {
    std::string folder; // <base>/thumpit: the game's working folder
    int copied = 0;     // files copied this time
};

// Makes or brings up to date <base>/thumpit from the installed data folder
// `data` (the folder named thumpit/). False with a reason when a folder
// cannot be made or a file cannot be copied.
bool prepare_player_folder(const std::string& data, const std::string& base, Player_Folder& result,
                           std::string& error);

} // namespace hall
