# Writes the version header (cmake -P, run by the build on every build so a
# new commit is seen without configuring again): the project's version and
# the commit the tree was built from. The file is rewritten only when its
# text changes, so an unchanged commit rebuilds nothing.
# Input: SOURCE_DIR, OUTPUT, VERSION (x.y.z), FALLBACK_COMMIT.
set(commit "")
find_program(GIT git)
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  # The tree may belong to another user than the build (CI builds as root).
  execute_process(COMMAND "${GIT}" -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}"
                          describe --always --dirty --abbrev=12 --match "v[0-9]*"
                  OUTPUT_VARIABLE commit RESULT_VARIABLE rc ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    set(commit "")
  endif()
endif()
if(commit STREQUAL "")
  set(commit "${FALLBACK_COMMIT}")
endif()
string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 0 major)
list(GET parts 1 minor)
list(GET parts 2 patch)
set(text "/* thumpit_version.h: written by the build (cmake/WriteVersion.cmake). */
#pragma once
#define THUMPIT_VERSION \"${VERSION}\"
#define THUMPIT_VERSION_MAJOR ${major}
#define THUMPIT_VERSION_MINOR ${minor}
#define THUMPIT_VERSION_PATCH ${patch}
#define THUMPIT_COMMIT \"${commit}\"
/* What --version prints after the program's name. */
#define THUMPIT_VERSION_TEXT \"${VERSION} (commit ${commit})\"
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
