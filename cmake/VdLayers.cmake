# Libraries in layers that the build enforces: one library per source
# folder, each of which may include and link only the layers it names below
# it. Three checks, each failing the configure or the build with a message
# that names the file or target:
#  - configure time: a layer links (target_link_libraries) only layers it
#    may use;
#  - build time, before a layer compiles: every quoted include with a folder
#    in its sources and headers names a header of the layer itself or of a
#    layer it may use (VdCheckIncludes.cmake); "../" is refused;
#  - build time: the layer's objects, with those of the layers it may use
#    and nothing else, link into a shared object without an undefined
#    symbol, so a call into a higher layer (or into nothing) does not link.
#
#   vd_layer(NAME target DIR folder [USES layer...] SOURCES files...)
#     An object library `target` of `files` (the folder's own sources;
#     DIR relative to the project's source folder), compiled as position-
#     independent code. USES names the layers directly below that it may
#     use; their own layers below may be used as well.
#   vd_check_layers(layer...)
#     After all layers: the link and symbol checks.
set(VD_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/VdCheckIncludes.cmake)

function(vd_layer)
  cmake_parse_arguments(L "" "NAME;DIR" "USES;SOURCES" ${ARGN})
  add_library(${L_NAME} OBJECT ${L_SOURCES})
  set_target_properties(${L_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # Everything this layer may use, below it.
  set(below)
  foreach(used IN LISTS L_USES)
    get_target_property(used_below ${used} VD_LAYER_BELOW)
    list(APPEND below ${used} ${used_below})
  endforeach()
  list(REMOVE_DUPLICATES below)
  list(REMOVE_ITEM below "")
  set(dirs ${L_DIR})
  foreach(layer IN LISTS below)
    get_target_property(dir ${layer} VD_LAYER_DIR)
    list(APPEND dirs ${dir})
  endforeach()
  set_target_properties(${L_NAME} PROPERTIES
    VD_LAYER_DIR ${L_DIR} VD_LAYER_BELOW "${below}" VD_LAYER_DIRS "${dirs}")
  set_property(GLOBAL APPEND PROPERTY VD_LAYER_ALL_DIRS ${L_DIR})
  if(L_USES)
    target_link_libraries(${L_NAME} PUBLIC ${L_USES})
  endif()

  # The include check of the folder's sources and headers, before it
  # compiles.
  file(GLOB headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${L_DIR}/*.h)
  file(GLOB all_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${L_DIR}/*.cpp)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${L_NAME}_includes.stamp)
  string(REPLACE ";" ":" allowed "${dirs}")
  set(layer_dirs "$<JOIN:$<TARGET_PROPERTY:${L_NAME},VD_LAYER_ALL_DIRS_SEEN>,:>")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLAYER=${L_NAME} -DROOT=${PROJECT_SOURCE_DIR}
            -DALLOWED=${allowed} -DLAYER_DIRS=${layer_dirs} -DSTAMP=${stamp}
            -P ${VD_CHECK_INCLUDES} -- ${all_sources} ${headers}
    DEPENDS ${all_sources} ${headers} ${VD_CHECK_INCLUDES}
    COMMENT "Checking the includes of layer ${L_NAME} (${L_DIR}/)"
    VERBATIM)
  add_custom_target(${L_NAME}_includes DEPENDS ${stamp})
  add_dependencies(${L_NAME} ${L_NAME}_includes)
endfunction()

function(vd_check_layers)
  get_property(all_dirs GLOBAL PROPERTY VD_LAYER_ALL_DIRS)
  foreach(layer IN LISTS ARGN)
    # The include check knows every layer's folder (a folder that belongs to
    # no layer is refused as well).
    set_target_properties(${layer} PROPERTIES VD_LAYER_ALL_DIRS_SEEN "${all_dirs}")

    # Links: only layers below.
    get_target_property(below ${layer} VD_LAYER_BELOW)
    get_target_property(links ${layer} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(link_dir ${link} VD_LAYER_DIR)
      if(link_dir AND NOT link IN_LIST below)
        get_target_property(dir ${layer} VD_LAYER_DIR)
        message(FATAL_ERROR "layer ${layer} (${dir}/) links ${link} (${link_dir}/), "
                            "which is not below it")
      endif()
    endforeach()

    # Symbols: the layer with what lies below it links on its own (its own
    # objects come with linking it, those below as sources).
    set(objects)
    foreach(used IN LISTS below)
      list(APPEND objects $<TARGET_OBJECTS:${used}>)
    endforeach()
    add_library(${layer}_closed SHARED ${objects})
    target_link_libraries(${layer}_closed PRIVATE ${layer})
    if(NOT WIN32)
      target_link_options(${layer}_closed PRIVATE -Wl,--no-undefined)
    endif()
    set_target_properties(${layer}_closed PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layers
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/layers)
  endforeach()
endfunction()
