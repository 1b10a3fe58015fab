# GoogleTest for both trees. The native tree uses Debian's packaged
# libraries; the Windows tree builds the same sources (/usr/src/googletest)
# with the mingw toolchain.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # googletest's own CMake project already defines the GTest:: aliases.
else()
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()

# vd_add_gtest(name SOURCES a.cpp b.cpp LIBS lib... [LABELS l...])
# Native: one ctest entry per test case. Windows: one entry per executable,
# run under Wine by the cross-compiling emulator (a Wine start per test case
# would cost more than the tests).
function(vd_add_gtest name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${T_WORKING_DIRECTORY}
      PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
