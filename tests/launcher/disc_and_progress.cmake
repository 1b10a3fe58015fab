# Disc image fixtures for the disc check tests: made by xorriso when the
# test program is built, into fixtures/iso beside the tests' working folder.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VD_ISO_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/fixtures/iso)
add_custom_command(
  OUTPUT ${VD_ISO_FIXTURES}/good.iso ${VD_ISO_FIXTURES}/good.paths ${VD_ISO_FIXTURES}/boot.sha256 ${VD_ISO_FIXTURES}/changed.sha256
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_iso_fixtures.py ${VD_ISO_FIXTURES}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make_iso_fixtures.py
  COMMENT "Disc image fixtures (xorriso)")
add_custom_target(launcher_iso_fixtures DEPENDS ${VD_ISO_FIXTURES}/good.iso)
add_dependencies(launcher_test launcher_iso_fixtures)

# Shows the progress window mid-build for the picture in the documentation
# (not a test; see the comment at the top of the source).
add_executable(progress_window_demo progress_window_demo.cpp)
target_link_libraries(progress_window_demo PRIVATE launcher_core launcher_settings_test)
target_link_options(progress_window_demo PRIVATE -mconsole)
add_dependencies(progress_window_demo launcher_iso_fixtures)
