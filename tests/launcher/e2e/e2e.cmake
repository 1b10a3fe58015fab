# The whole launcher end to end: a copy of "Vantor Deveda.exe" built with
# settings that point at this test's local server, started under Wine on the
# display by launcher_e2e_test, with fakes for every program it starts.
set(VD_E2E_DIR ${CMAKE_CURRENT_SOURCE_DIR}/e2e)
set(VD_E2E_BIN ${CMAKE_CURRENT_BINARY_DIR}/e2e)
set(VD_E2E_PORT 47613 CACHE STRING "Port of the end-to-end test's HTTP server on 127.0.0.1")
set(VD_E2E_SETTINGS ${VD_E2E_BIN}/settings/build_settings_values.h)

add_custom_command(
  OUTPUT ${VD_E2E_BIN}/www/releases.json ${VD_E2E_SETTINGS}
  COMMAND ${Python3_EXECUTABLE} ${VD_E2E_DIR}/make_e2e_fixtures.py $<TARGET_FILE:fake_child> ${VD_E2E_PORT}
          ${VD_TEST_BOOT_PROGRAM_SHA256} ${PROJECT_SOURCE_DIR}/launcher/build_settings_values.h.in
          ${VD_E2E_BIN}/www ${VD_E2E_SETTINGS}
  DEPENDS ${VD_E2E_DIR}/make_e2e_fixtures.py ${CMAKE_CURRENT_SOURCE_DIR}/net/make_tool_archives.py fake_child ${PROJECT_SOURCE_DIR}/launcher/build_settings_values.h.in
  COMMENT "End-to-end test files and settings")
add_custom_target(launcher_e2e_fixtures DEPENDS ${VD_E2E_BIN}/www/releases.json ${VD_E2E_SETTINGS})

add_library(launcher_settings_e2e STATIC ${PROJECT_SOURCE_DIR}/launcher/build_settings.cpp)
target_include_directories(launcher_settings_e2e PRIVATE ${VD_E2E_BIN}/settings ${PROJECT_SOURCE_DIR}/launcher)
add_dependencies(launcher_settings_e2e launcher_e2e_fixtures)

add_executable(vantor_deveda_e2e WIN32 ${PROJECT_SOURCE_DIR}/launcher/launcher_main.cpp
               ${PROJECT_SOURCE_DIR}/launcher/launcher.rc)
set_target_properties(vantor_deveda_e2e PROPERTIES OUTPUT_NAME "Vantor Deveda"
                      RUNTIME_OUTPUT_DIRECTORY ${VD_E2E_BIN}/program)
target_link_options(vantor_deveda_e2e PRIVATE -municode -mwindows)
target_link_libraries(vantor_deveda_e2e PRIVATE launcher_core launcher_settings_e2e)
target_include_directories(vantor_deveda_e2e PRIVATE ${PROJECT_SOURCE_DIR}/launcher)

add_executable(launcher_e2e_test ${VD_E2E_DIR}/launcher_e2e_test.cpp)
target_link_libraries(launcher_e2e_test PRIVATE launcher_core launcher_settings_test GTest::gtest_main)
target_include_directories(launcher_e2e_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/gui)
add_dependencies(launcher_e2e_test vantor_deveda_e2e launcher_e2e_fixtures fake_child fake_steam tar_fixture
                 launcher_iso_fixtures)

add_test(NAME launcher_e2e_test
  COMMAND ${Python3_EXECUTABLE} ${VD_E2E_DIR}/run_e2e.py --www ${VD_E2E_BIN}/www --port ${VD_E2E_PORT}
          --shots ${VD_E2E_BIN}/shots -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:launcher_e2e_test>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(launcher_e2e_test PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
