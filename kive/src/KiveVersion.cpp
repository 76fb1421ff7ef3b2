// The engine's version and commit, as the build wrote them.
#include "KiveVersion.h"

#include "thumpit_version.h"

namespace kive {

const char* version() { return THUMPIT_VERSION; }

const char* build_commit() { return THUMPIT_COMMIT; }

} // namespace kive
