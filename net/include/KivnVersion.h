// KivnVersion: the version of the network library that is loaded and the
// commit it was built from, for a program's --version and its log.
#pragma once

namespace kivn {

/// The network library's version, "major.minor.patch".
const char* version();

/// The commit the network library was built from (`git describe` of its
/// tree, a "-dirty" suffix for uncommitted changes), or the build's
/// stand-in when its tree had no history.
const char* build_commit();

} // namespace kivn
