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
