# What `cmake --install` lays out under the prefix:
#   bin/thumpit, bin/thumpit-hall      launchers (shell scripts)
#   libexec/thumpit/                   the programs they start
#   lib/                               libkive3 and libkivn with their SONAME links
#   share/thumpit/                     the read-only game data
#   share/applications, metainfo, icons/hicolor   what the desktop shows
#   include/kive3, include/kivn, lib/cmake, lib/pkgconfig   for other programs
# Every path between installed folders is relative, so the tree works at any
# prefix and inside a package's staging folder.
include(CMakePackageConfigHelpers)

set(THUMPIT_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/thumpit)
set(THUMPIT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/thumpit)

function(thumpit_relative out from to)
  file(RELATIVE_PATH rel /prefix/${from} /prefix/${to})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

thumpit_relative(LIBEXEC_TO_LIB ${THUMPIT_LIBEXEC_DIR} ${CMAKE_INSTALL_LIBDIR})
thumpit_relative(BIN_TO_LIBEXEC ${CMAKE_INSTALL_BINDIR} ${THUMPIT_LIBEXEC_DIR})
thumpit_relative(BIN_TO_DATA ${CMAKE_INSTALL_BINDIR} ${THUMPIT_DATA_DIR})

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
            DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Game)
  endforeach()

  # The data tree as the build staged it, minus what a run from build/stage
  # writes there: its log, crash dumps, the settings the game saved and the
  # lock it saved them under. The settings file comes from the source instead.
  install(DIRECTORY ${STAGE_DIR}/thumpit/ DESTINATION ${THUMPIT_DATA_DIR} COMPONENT Game
    PATTERN "*.log" EXCLUDE
    PATTERN "*.dmp" EXCLUDE
    PATTERN "Kive.cfg" EXCLUDE
    PATTERN "Kive.cfg.lock" EXCLUDE)
  install(FILES ${CMAKE_SOURCE_DIR}/data/Config/Kive.cfg
          DESTINATION ${THUMPIT_DATA_DIR}/Config COMPONENT Game)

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
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  install(DIRECTORY ${lib_source_dir}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${lib}
    COMPONENT Development FILES_MATCHING PATTERN "*.h")
  install(EXPORT ${lib}Targets NAMESPACE ${lib}:: DESTINATION ${config_dir} COMPONENT Development)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake INSTALL_DESTINATION ${config_dir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/${lib}Config.cmake
                ${CMAKE_BINARY_DIR}/package/${lib}ConfigVersion.cmake
          DESTINATION ${config_dir} COMPONENT Development)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${lib}.pc.in ${CMAKE_BINARY_DIR}/package/${lib}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/${lib}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
endforeach()

# The examples' sources, for a programmer to copy and start from.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT Development)
