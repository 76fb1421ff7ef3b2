// Stale_Files on Windows: a named file mapping and a window go with the
// last handle of the process that held them, so a killed hall leaves
// nothing behind to remove.
#include "tools/Stale_Files.h"

namespace hall {

int remove_stale_files() { return 0; }

} // namespace hall
