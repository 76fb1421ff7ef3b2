// The network library's version and commit, as the build wrote them.
#include "KivnVersion.h"

#include "thumpit_version.h"

namespace kivn {

const char* version() { return THUMPIT_VERSION; }

const char* build_commit() { return THUMPIT_COMMIT; }

} // namespace kivn
