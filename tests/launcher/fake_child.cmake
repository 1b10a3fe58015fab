# The fake child program that the launcher tests copy in as Python, CMake,
# the recompiler and the game; built into fixtures beside the tests'
# working folder.
add_executable(fake_child fake_child.cpp)
target_link_options(fake_child PRIVATE -municode -mconsole)
set_target_properties(fake_child PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
add_dependencies(launcher_test fake_child)
if(TARGET launcher_gui_test)
  # The whole-build test reads a disc image fixture too.
  add_dependencies(launcher_gui_test fake_child launcher_iso_fixtures)
endif()

# The fake Steam of the Steam library tests.
add_executable(fake_steam fake_steam.cpp)
target_link_options(fake_steam PRIVATE -municode -mwindows)
set_target_properties(fake_steam PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
add_dependencies(launcher_test fake_steam)
if(TARGET launcher_gui_test)
  add_dependencies(launcher_gui_test fake_steam)
endif()
