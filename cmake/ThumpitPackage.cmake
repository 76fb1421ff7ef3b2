# The Debian packages (`cpack -G DEB` in the build folder, or scripts/package),
# one per group of install components:
#   libkive3-1     the engine library (named after its SONAME, with shlibs
#                  and the ldconfig trigger)
#   libkivn1       the network library (the same)
#   libkive3-dev   the engine's headers, CMake and pkg-config files, examples
#   libkivn-dev    the network library's headers, CMake and pkg-config files
#   thumpit        the game, the hall, their launchers, manual pages, desktop files
#   thumpit-data   the game's pictures, sounds, music and data files (the
#                  same on every architecture)
# Each carries /usr/share/doc/<package>/copyright and changelog.gz; the
# programs' dependencies come from dpkg-shlibdeps, those on our own
# libraries are exact versions.
if(WIN32)
  return() # the Windows build makes its own installer
endif()

# Who answers for the packages: a packager building their own sets it
# (scripts/package takes it from DEBFULLNAME and DEBEMAIL when both are set).
set(THUMPIT_MAINTAINER "Thumpit developers <maintainers@thumpit.org>" CACHE STRING
    "the Maintainer field of the Debian packages and the name in their changelog")
# The date of the changelog's entry, in the form `date -R` gives.
set(THUMPIT_RELEASE_DATE "Mon, 21 Dec 2026 12:00:00 +0000")

set(CPACK_PACKAGE_NAME thumpit)
set(CPACK_PACKAGE_VENDOR "Thumpit developers")
set(CPACK_PACKAGE_CONTACT "${THUMPIT_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE thumpit)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds our own libraries (packaged apart) in the staged tree;
# the dependencies on them are written out below.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${STAGE_DIR}/lib)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(exact "(= ${PROJECT_VERSION})")

# package name, section, summary, extended description (CPack indents its
# lines as Debian's control files have them; "." is an empty line). The
# project-wide summary stays unset, since CPack would put it before each.
function(thumpit_deb group section summary description)
  string(TOUPPER ${group} G)
  set(CPACK_DEBIAN_${G}_PACKAGE_NAME ${group} PARENT_SCOPE)
  set(CPACK_DEBIAN_${G}_PACKAGE_SECTION ${section} PARENT_SCOPE)
  set(CPACK_DEBIAN_${G}_DESCRIPTION "${summary}\n${description}" PARENT_SCOPE)
endfunction()

thumpit_deb(libkive3-1 libs "2D game engine kive3 - shared library"
  "kive3 draws a retained tree of scenes, layers, sprites, labels and widgets
through OpenGL 3.3 on SDL2, runs timed actions (moves, fades, Bezier paths,
key-frame animations, sequences, easing) and loads sprites, animations,
TrueType and image fonts, sounds and music from XML definition files.
.
This package holds the shared library.")
thumpit_deb(libkivn1 libs "small network library kivn - shared library"
  "kivn offers sockets and addresses, a select or epoll event loop
with a listener and buffered streams, a growable byte buffer, a thread
wrapper and a file logger.
.
This package holds the shared library.")
thumpit_deb(libkive3-dev libdevel "2D game engine kive3 - development files"
  "kive3 draws a retained tree of scenes, layers, sprites, labels and widgets
through OpenGL 3.3 on SDL2 and loads its resources from XML definition files.
.
This package holds the headers, the CMake package (find_package(kive3
CONFIG)), the pkg-config file and small example programs.")
thumpit_deb(libkivn-dev libdevel "small network library kivn - development files"
  "kivn offers sockets, an event loop with a listener and buffered streams,
threads and a file logger.
.
This package holds the headers, the CMake package (find_package(kivn
CONFIG)) and the pkg-config file.")
thumpit_deb(thumpit games "multiplayer whack-a-mole game"
  "Four players sit at a table, each with nine holes on a scenic map. Moles
rise as the game server commands; strike them with a hammer that follows
the mouse before they sink again. Stronger hammers cost more gold, finished
moles pay gold and fill the rage bar, and a full rage bar calls down a
thunder strike. Weather, music and a settings window complete the game.
.
The menu entry seats the player at a table with three computer players;
thumpit-hall also joins or serves a shared table on the network.")
thumpit_deb(thumpit-data games "multiplayer whack-a-mole game - data"
  "Four players sit at a table and strike the rising moles with hammers.
.
This package holds the game's pictures, sounds, music and data files.")

set(CPACK_DEBIAN_LIBKIVE3-DEV_PACKAGE_DEPENDS "libkive3-1 ${exact}")
set(CPACK_DEBIAN_LIBKIVE3-DEV_PACKAGE_SUGGESTS "libkivn-dev")
set(CPACK_DEBIAN_LIBKIVN-DEV_PACKAGE_DEPENDS "libkivn1 ${exact}")
# The game finds its Chinese font in the system's font folders.
set(CPACK_DEBIAN_THUMPIT_PACKAGE_DEPENDS
    "libkive3-1 ${exact}, libkivn1 ${exact}, thumpit-data ${exact}, fonts-wqy-microhei")
set(CPACK_DEBIAN_THUMPIT_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_THUMPIT-DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_THUMPIT-DATA_PACKAGE_SHLIBDEPS OFF)
# The library packages: shlibs files (written for every package that holds
# a library with a SONAME), and dpkg's ldconfig trigger instead
# of the maintainer scripts CPack would write (cmake/DebPostBuild.cmake
# takes those out again).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
foreach(g LIBKIVE3-1 LIBKIVN1)
  set(CPACK_DEBIAN_${g}_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/debian/triggers)
endforeach()
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/DebPostBuild.cmake)

# Every package's copyright and changelog. Their components are left out of
# a plain `cmake --install`; CPack installs each with its package.
set(deb_groups libkive3-1 libkivn1 libkive3-dev libkivn-dev thumpit thumpit-data)
configure_file(${CMAKE_SOURCE_DIR}/packaging/debian/changelog.in
               ${CMAKE_BINARY_DIR}/packaging/debian/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz
  COMMAND gzip -9 -n -c ${CMAKE_BINARY_DIR}/packaging/debian/changelog
          > ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/debian/changelog VERBATIM)
add_custom_target(thumpit_deb_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz)
foreach(g ${deb_groups})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
                ${CMAKE_BINARY_DIR}/packaging/debian/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${g} COMPONENT Doc_${g} EXCLUDE_FROM_ALL)
endforeach()

set(CPACK_COMPONENTS_ALL Game Data Runtime_kive3 Runtime_kivn Development_kive3 Development_kivn)
foreach(g ${deb_groups})
  list(APPEND CPACK_COMPONENTS_ALL Doc_${g})
endforeach()
include(CPack)

foreach(g ${deb_groups})
  cpack_add_component_group(${g})
  cpack_add_component(Doc_${g} GROUP ${g})
endforeach()
cpack_add_component(Runtime_kive3 GROUP libkive3-1)
cpack_add_component(Runtime_kivn GROUP libkivn1)
cpack_add_component(Development_kive3 GROUP libkive3-dev)
cpack_add_component(Development_kivn GROUP libkivn-dev)
cpack_add_component(Game GROUP thumpit)
cpack_add_component(Data GROUP thumpit-data)
