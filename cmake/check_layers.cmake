# Fails when a file includes a header of a layer above its own. Each folder is
# a layer and may include its own headers and those of every lower layer:
#
#   uefi < base < print < devpath < driver < host < tools < tests, fuzz, bench
#
# Folders of one rank (tests, fuzz, bench) do not include each other. Includes
# name their folder ("base/memory.h"), so a quoted include without one is
# refused too: it would escape the check.
#
# cmake -DSOURCE_DIR=dir [-DSTAMP=file] -P check_layers.cmake
# touches STAMP when every include runs downward.
set(layer_ranks uefi 0 base 1 print 2 devpath 3 driver 4 host 5 tools 6 tests 7 fuzz 7 bench 7)

set(layer_names)
list(LENGTH layer_ranks pair_count)
math(EXPR last "${pair_count} - 1")
foreach(index RANGE 0 ${last} 2)
  math(EXPR rank_index "${index} + 1")
  list(GET layer_ranks ${index} name)
  list(GET layer_ranks ${rank_index} rank)
  set(rank_of_${name} ${rank})
  list(APPEND layer_names ${name})
endforeach()

set(failures)
foreach(layer IN LISTS layer_names)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.hpp ${SOURCE_DIR}/${layer}/*.inc
       ${SOURCE_DIR}/${layer}/*.c ${SOURCE_DIR}/${layer}/*.cc ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(target ${CMAKE_MATCH_1})
        if(NOT target MATCHES "/")
          list(APPEND failures "${file}: #include \"${target}\" names no folder; write it as \"FOLDER/${target}\"")
          continue()
        endif()
      elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        set(target ${CMAKE_MATCH_1})
      else()
        continue()
      endif()
      if(NOT target MATCHES "^([^/]+)/")
        continue()
      endif()
      set(folder ${CMAKE_MATCH_1})
      if(NOT DEFINED rank_of_${folder} OR folder STREQUAL layer)
        continue()
      endif()
      if(NOT rank_of_${folder} LESS rank_of_${layer})
        set(allowed)
        foreach(name IN LISTS layer_names)
          if(rank_of_${name} LESS rank_of_${layer} OR name STREQUAL layer)
            list(APPEND allowed "${name}/")
          endif()
        endforeach()
        list(JOIN allowed ", " allowed_text)
        list(APPEND failures
             "${file}: #include \"${target}\" reaches up from ${layer}/ to ${folder}/; ${layer}/ may include only ${allowed_text}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " failure_text)
  message(FATAL_ERROR "Layer check: an include runs upward\n  ${failure_text}\n")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
