// KiveVersion: which engine a program runs on, the version of the library
// that is loaded and the commit it was built from, for a program's
// --version and its log.
#pragma once

namespace kive {

/// The engine library's version, "major.minor.patch".
const char* version();

/// The commit the engine library was built from (`git describe` of its
/// tree, a "-dirty" suffix for uncommitted changes), or the build's
/// stand-in when its tree had no history.
const char* build_commit();

} // namespace kive
