// Stale_Files: what a killed hall leaves behind. A hall that ends normally
// removes its shared block and its window socket; one that is killed
// cannot, so the next hall to start removes window sockets nobody listens
// on and shared blocks named by a hall whose process is gone.
#pragma once

namespace hall {

// Removes stale window sockets of this user and stale hall blocks; the
// count of files removed.
int remove_stale_files();

} // namespace hall
