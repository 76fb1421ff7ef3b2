// Directory_None: the player directory of a build without the accounts'
// libraries (the Windows hall): there is none, and a server of this build
// serves guests only.
#include "accounts/Player_Directory.h"

namespace hall {

bool accounts_available() { return false; }

std::unique_ptr<Player_Directory> open_player_directory(const Directory_Options&, std::string& error)
{
    error = "this build keeps no accounts (guests only)";
    return nullptr;
}

} // namespace hall
