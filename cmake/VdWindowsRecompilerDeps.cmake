# What trnsp.exe needs in the Windows tree, where Debian's native packages
# cannot be linked:
#  - fmt and toml11 are header-only: a build-local include folder exposes
#    just their headers (never the whole /usr/include) to the mingw compiler;
#    fmt runs in its header-only mode.
#  - libdwarf is built once with the mingw compiler from Debian's source
#    package (scripts/build-libdwarf-mingw.sh) and kept in the build folder.
set(vd_header_only ${CMAKE_BINARY_DIR}/deps/header-only/include)
file(MAKE_DIRECTORY ${vd_header_only})
foreach(entry fmt toml toml.hpp)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "/usr/include/${entry} is missing: run scripts/install-deps.sh")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${vd_header_only}/${entry} SYMBOLIC)
endforeach()

if(NOT TARGET fmt::fmt)
  add_library(fmt::fmt INTERFACE IMPORTED)
  set_target_properties(fmt::fmt PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${vd_header_only}
    INTERFACE_COMPILE_DEFINITIONS FMT_HEADER_ONLY=1)
endif()
if(NOT TARGET toml11::toml11)
  add_library(toml11::toml11 INTERFACE IMPORTED)
  set_target_properties(toml11::toml11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${vd_header_only})
endif()

set(vd_libdwarf_work ${CMAKE_BINARY_DIR}/deps/libdwarf)
if(NOT EXISTS ${vd_libdwarf_work}/install/lib/libdwarf.a)
  message(STATUS "Building libdwarf for mingw-w64 (once) in ${vd_libdwarf_work}")
endif()
execute_process(
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-libdwarf-mingw.sh ${vd_libdwarf_work}
          ${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
  RESULT_VARIABLE vd_libdwarf_result)
if(NOT vd_libdwarf_result EQUAL 0)
  message(FATAL_ERROR "libdwarf for mingw-w64 could not be built")
endif()
set(LIBDWARF_LIBRARY ${vd_libdwarf_work}/install/lib/libdwarf.a CACHE FILEPATH "" FORCE)
set(LIBDWARF_INCLUDE_DIR ${vd_libdwarf_work}/install/include CACHE PATH "" FORCE)
