# The include check of one layer (see VdLayers.cmake), in script mode:
#
#   cmake -DLAYER=name -DROOT=source-root -DALLOWED=dir:dir -DLAYER_DIRS=dir:dir
#         [-DSTAMP=file] -P VdCheckIncludes.cmake -- file...
#
# Every quoted include with a folder (#include "vu/vu_context.h") must name
# a header of a folder in ALLOWED (the layer's own and those of the layers it
# may use). A folder that is another layer's, or no layer's, is refused, and
# so is a path with "..". Includes without a folder name a header beside the
# file. All refusals are listed, then the script fails; otherwise it writes
# STAMP.
cmake_minimum_required(VERSION 3.25)
string(REPLACE ":" ";" allowed "${ALLOWED}")
string(REPLACE ":" ";" layer_dirs "${LAYER_DIRS}")

set(files)
set(after_dashes FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_dashes)
    list(APPEND files "${CMAKE_ARGV${i}}")
  elseif("${CMAKE_ARGV${i}}" STREQUAL "--")
    set(after_dashes TRUE)
  endif()
endforeach()

set(refusals)
foreach(file IN LISTS files)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  file(RELATIVE_PATH shown "${ROOT}" "${file}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      list(APPEND refusals "${shown} includes \"${header}\": a path with \"..\"")
      continue()
    endif()
    get_filename_component(folder "${header}" DIRECTORY)
    if(folder STREQUAL "" OR folder IN_LIST allowed)
      continue()
    endif()
    if(folder IN_LIST layer_dirs)
      string(REPLACE ";" "/, " may "${allowed}")
      list(APPEND refusals
           "${shown} includes \"${header}\": layer ${LAYER} may include only ${may}/")
    else()
      list(APPEND refusals "${shown} includes \"${header}\": ${folder}/ belongs to no layer")
    endif()
  endforeach()
endforeach()

if(refusals)
  list(JOIN refusals "\n  " text)
  message(FATAL_ERROR "upward or outside includes:\n  ${text}")
endif()
if(STAMP)
  file(WRITE "${STAMP}" "")
endif()
