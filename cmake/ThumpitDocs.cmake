# `cmake --build build --target docs` writes the API reference of kive3 and
# kivn (HTML) to build/docs/html, from the public headers and the getting
# started page. Not part of the default build: it needs doxygen.
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(DOCS_OUT ${CMAKE_BINARY_DIR}/docs)
  configure_file(${CMAKE_SOURCE_DIR}/docs/Doxyfile.in ${DOCS_OUT}/Doxyfile @ONLY)
  add_custom_target(docs
    COMMAND ${DOXYGEN_EXECUTABLE} ${DOCS_OUT}/Doxyfile
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    COMMENT "Writing the API reference to ${DOCS_OUT}/html"
    VERBATIM)
else()
  add_custom_target(docs
    COMMAND ${CMAKE_COMMAND} -E echo "docs: doxygen is not installed (scripts/install-deps)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
