# libFuzzer targets. They exist only in the fuzz tree that scripts/fuzz.sh
# configures (clang, VD_FUZZ=ON, the whole tree compiled with
# -fsanitize=fuzzer-no-link,address,undefined); elsewhere vd_add_fuzzer does
# nothing, so an area adds a target with one line beside its tests:
#
#   vd_add_fuzzer(NAME SOURCES a.cpp LIBS lib [SEEDS file-or-folder...]
#                 [SEED_DEPENDS target...] [MAX_LEN bytes])
#
# SEEDS are copied into build/fuzz/seeds/NAME when the target is built
# (SEED_DEPENDS names the targets that make generated ones); scripts/fuzz.sh
# reads what it needs from build/fuzz/fuzz-targets/NAME.txt.
option(VD_FUZZ "Build the libFuzzer targets (clang only)" OFF)

function(vd_add_fuzzer name)
  if(NOT VD_FUZZ OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  cmake_parse_arguments(F "" "MAX_LEN" "SOURCES;LIBS;SEEDS;SEED_DEPENDS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)

  set(seeds ${CMAKE_BINARY_DIR}/seeds/${name})
  set(copies)
  foreach(seed IN LISTS F_SEEDS)
    cmake_path(ABSOLUTE_PATH seed BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -DFROM=${seed} -DTO=${seeds}
                       -P ${VD_FUZZ_COPY_SEEDS})
  endforeach()
  add_custom_target(${name}_seeds
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${seeds}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${seeds}
    ${copies}
    COMMENT "Seeds of ${name}")
  if(F_SEED_DEPENDS)
    add_dependencies(${name}_seeds ${F_SEED_DEPENDS})
  endif()
  add_dependencies(${name} ${name}_seeds)

  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz-targets/${name}.txt
    CONTENT "binary=$<TARGET_FILE:${name}>\nseeds=${seeds}\nmax_len=${F_MAX_LEN}\n")
endfunction()

set(VD_FUZZ_COPY_SEEDS ${CMAKE_CURRENT_LIST_DIR}/VdFuzzCopySeeds.cmake)
