# The Debian packages (`cpack -G DEB` in the build folder, or scripts/package):
#   thumpit      the game, the hall, the two libraries and the desktop files
#   thumpit-dev  headers, CMake and pkg-config files and the examples
# Dependencies come from dpkg-shlibdeps reading the installed programs.
if(WIN32)
  return() # the Windows build makes its own archive
endif()
set(CPACK_PACKAGE_NAME thumpit)
set(CPACK_PACKAGE_VENDOR "Thumpit developers")
set(CPACK_PACKAGE_CONTACT "Thumpit developers <thumpit@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "multiplayer whack-a-mole game")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Two packages from three install components: the libraries travel in the
# game's package (the game needs them, and kivn is too small to stand alone).
set(CPACK_COMPONENTS_ALL Game Runtime Development)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME thumpit)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME thumpit-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The headers are of the libraries in the game's package, of this version.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "thumpit (= ${PROJECT_VERSION})")
# The game finds its Chinese font in the system's font folders.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-wqy-microhei")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "xdg-utils")
include(CPack)

cpack_add_component_group(game DESCRIPTION
  "multiplayer whack-a-mole game\n Four players at a table strike rising moles with hammers; the menu entry\n seats the player at a table with three computer players. Includes the\n kive3 2D engine and the kivn network library.")
cpack_add_component_group(dev DESCRIPTION
  "kive3 and kivn development files\n Headers, CMake package files (find_package(kive3 CONFIG)), pkg-config\n files and example programs for the kive3 engine and the kivn library.")
cpack_add_component(Game GROUP game)
cpack_add_component(Runtime GROUP game)
cpack_add_component(Development GROUP dev)
