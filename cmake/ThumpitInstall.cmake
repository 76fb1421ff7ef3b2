# What `cmake --install` lays out under the prefix (the Debian packages take
# the same tree, split by install component):
#   games/thumpit, games/thumpit-hall  launchers (shell scripts)      Game
#   libexec/thumpit/                   the programs they start        Game
#   share/man/man6/                    their manual pages             Game
#   share/games/thumpit/               the read-only game data        Data
#   lib/<triplet>/                     libkive3 and libkivn (SONAME links)  Runtime_<lib>
#   share/applications, metainfo, icons/hicolor   what the desktop shows   Game
#   include/kive3, include/kivn, lib/<triplet>/cmake, .../pkgconfig   Development_<lib>
# Every path between installed folders is relative, so the tree works at any
# prefix and inside a package's staging folder.
include(CMakePackageConfigHelpers)

# The places of a game under the FHS (/usr/games, /usr/share/games/<name>,
# also at /usr/local); `-DTHUMPIT_INSTALL_GAMESDIR=bin
# -DTHUMPIT_INSTALL_GAMEDATADIR=share/thumpit` gives a plain program's layout.
set(THUMPIT_INSTALL_GAMESDIR games CACHE STRING
    "folder of the launchers thumpit and thumpit-hall, relative to the prefix")
set(THUMPIT_INSTALL_GAMEDATADIR share/games/thumpit CACHE STRING
    "folder of the game's read-only data, relative to the prefix")
set(THUMPIT_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/thumpit)
set(THUMPIT_DATA_DIR ${THUMPIT_INSTALL_GAMEDATADIR})

function(thumpit_relative out from to)
  file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

thumpit_relative(LIBEXEC_TO_LIB ${THUMPIT_LIBEXEC_DIR} ${CMAKE_INSTALL_LIBDIR})
thumpit_relative(BIN_TO_LIBEXEC ${THUMPIT_INSTALL_GAMESDIR} ${THUMPIT_LIBEXEC_DIR})
thumpit_relative(BIN_TO_DATA ${THUMPIT_INSTALL_GAMESDIR} ${THUMPIT_DATA_DIR})

# The Windows build ships as a folder of its own (scripts/build-windows); the
# desktop layout below is the Linux one.
if(NOT WIN32)
  # The programs: the game reads its data through paths relative to its working
  # folder, so players start it through a launcher that sets that folder up.
  foreach(program thumpit thumpit-hall)
    if(NOT TARGET ${program})
      continue()
    endif()
    set_target_properties(${program} PROPERTIES INSTALL_RPATH "$ORIGIN/${LIBEXEC_TO_LIB}")
    install(TARGETS ${program} RUNTIME DESTINATION ${THUMPIT_LIBEXEC_DIR} COMPONENT Game)
    set(LAUNCH_PROGRAM ${program})
    configure_file(${CMAKE_SOURCE_DIR}/packaging/launcher.sh.in
                   ${CMAKE_BINARY_DIR}/launchers/${program} @ONLY)
    install(PROGRAMS ${CMAKE_BINARY_DIR}/launchers/${program}
            DESTINATION ${THUMPIT_INSTALL_GAMESDIR} COMPONENT Game)
  endforeach()

  # The manual pages, compressed as man-db and Debian expect them (-n: no
  # name or time in the header, so every build gives the same bytes).
  set(man_pages)
  foreach(page thumpit.6 thumpit-hall.6)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/man/${page} VERBATIM)
    list(APPEND man_pages ${CMAKE_BINARY_DIR}/man/${page}.gz)
  endforeach()
  add_custom_target(thumpit_man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT Game)

  # The data tree as the build staged it, minus what a run from build/stage
  # writes there: its log, crash dumps, the settings the game saved and the
  # lock it saved them under. The settings file comes from the source instead.
  install(DIRECTORY ${STAGE_DIR}/thumpit/ DESTINATION ${THUMPIT_DATA_DIR} COMPONENT Data
    PATTERN "*.log" EXCLUDE
    PATTERN "*.dmp" EXCLUDE
    PATTERN "Kive.cfg" EXCLUDE
    PATTERN "Kive.cfg.lock" EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/data/Config/Kive.cfg
          DESTINATION ${THUMPIT_DATA_DIR}/Config COMPONENT Data)

  # The desktop: menu entry (starts a table with three bots), AppStream
  # metainfo and the icon at every hicolor size.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/thumpit.desktop.in
                 ${CMAKE_BINARY_DIR}/packaging/${THUMPIT_APP_ID}.desktop @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/thumpit.metainfo.xml.in
                 ${CMAKE_BINARY_DIR}/packaging/${THUMPIT_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${THUMPIT_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT Game)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${THUMPIT_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Game)
  if(THUMPIT_ICON_DIR)
    install(DIRECTORY ${THUMPIT_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
            COMPONENT Game)
  endif()
endif()

# find_package(kive3 CONFIG) / find_package(kivn CONFIG) and pkg-config.
thumpit_relative(PC_TO_PREFIX ${CMAKE_INSTALL_LIBDIR}/pkgconfig .)
foreach(lib kive3 kivn)
  if(NOT TARGET ${lib})
    continue()
  endif()
  set(KIVE_PACKAGE ${lib})
  set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${lib})
  # The library with its SONAME links, and the public headers under
  # include/<lib> (subfolders such as Platform/ kept).
  get_target_property(lib_source_dir ${lib} SOURCE_DIR)
  install(TARGETS ${lib} EXPORT ${lib}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime_${lib}
            NAMELINK_COMPONENT Development_${lib}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime_${lib}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development_${lib})
  install(DIRECTORY ${lib_source_dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${lib}
    COMPONENT Development_${lib} FILES_MATCHING PATTERN "*.h")
  install(EXPORT ${lib}Targets NAMESPACE ${lib}:: DESTINATION ${config_dir} COMPONENT Development_${lib})
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake
                ${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
          DESTINATION ${config_dir} COMPONENT Development_${lib})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${lib}.pc.in ${CMAKE_BINARY_DIR}/package/${lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${lib}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development_${lib})
endforeach()

# The examples' sources, for a programmer to copy and start from; they use
# both libraries and travel with the engine's development files.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT Development_kive3)

# The layout above for the scripts that check an installed tree or the
# packages (scripts/check-install, scripts/check-packages).
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/install-layout.sh CONTENT
"# Written by CMake: where an install of this build puts its parts.
GAMES_DIR=${THUMPIT_INSTALL_GAMESDIR}
LIBEXEC_DIR=${THUMPIT_LIBEXEC_DIR}
DATA_DIR=${THUMPIT_DATA_DIR}
LIB_DIR=${CMAKE_INSTALL_LIBDIR}
MAN_DIR=${CMAKE_INSTALL_MANDIR}
")
