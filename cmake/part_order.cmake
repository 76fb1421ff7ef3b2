# A program's parts include one another in one direction only: a file of a
# part may include its own part and the parts before it in PARTS, never a
# later one, so no two parts (and no layer and its scene, no table and its
# seat) can reach back for each other. Serves the game and the hall alike.
# Run as: cmake -DPARTS_DIR=... -DPARTS="a;b" -P part_order.cmake
set(failures "")
foreach(part ${PARTS})
  list(FIND PARTS ${part} own)
  file(GLOB files ${PARTS_DIR}/${part}/*.h ${PARTS_DIR}/${part}/*.cpp)
  if(NOT files)
    string(APPEND failures "\n  part ${part} has no files")
  endif()
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([a-z]+)/.*$" "\\1" target "${line}")
      list(FIND PARTS ${target} index)
      if(index GREATER own)
        file(RELATIVE_PATH name ${PARTS_DIR} ${file})
        string(APPEND failures "\n  ${name} includes ${target}/, a later part")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "parts include against their order:${failures}")
endif()
