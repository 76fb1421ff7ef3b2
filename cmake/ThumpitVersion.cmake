# The version every program, library and log names: the project's version
# and the commit it was built from, in the generated header
# thumpit_version.h (THUMPIT_VERSION, THUMPIT_COMMIT, THUMPIT_VERSION_TEXT).
# `git describe` runs on every build; a tree without .git (a source archive)
# names THUMPIT_BUILD_COMMIT instead. thumpit_version_header(target) gives a
# target the header; on Windows thumpit_version_resource(target description)
# also gives its file a version resource (file and product version, commit).
set(THUMPIT_BUILD_COMMIT "unknown" CACHE STRING
    "the commit named by --version when the source tree has no .git")
set(THUMPIT_VERSION_DIR ${CMAKE_BINARY_DIR}/version)
add_custom_target(thumpit_version
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DOUTPUT=${THUMPIT_VERSION_DIR}/thumpit_version.h -DVERSION=${PROJECT_VERSION}
          -DFALLBACK_COMMIT=${THUMPIT_BUILD_COMMIT} -P ${CMAKE_SOURCE_DIR}/cmake/WriteVersion.cmake
  BYPRODUCTS ${THUMPIT_VERSION_DIR}/thumpit_version.h
  COMMENT "" VERBATIM)

function(thumpit_version_header target)
  add_dependencies(${target} thumpit_version)
  target_include_directories(${target} PRIVATE ${THUMPIT_VERSION_DIR})
endfunction()

function(thumpit_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(THUMPIT_FILE_TYPE VFT_APP)
    set(THUMPIT_FILE_NAME ${target}.exe)
  else()
    set(THUMPIT_FILE_TYPE VFT_DLL)
    set(THUMPIT_FILE_NAME ${target}.dll)
  endif()
  set(THUMPIT_FILE_DESCRIPTION "${description}")
  set(rc ${THUMPIT_VERSION_DIR}/${target}.rc)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${THUMPIT_VERSION_DIR}/thumpit_version.h)
  thumpit_version_header(${target})
endfunction()
