# The launcher's network tests: a test program run while two local HTTP
# servers (net/http_fixture_server.py, Python's standard library) serve
# net-www on 127.0.0.1, with the tests' own tar.exe and the tool archives
# made by net/make_tool_archives.py.
set(VD_NET_DIR ${CMAKE_CURRENT_SOURCE_DIR}/net)
set(VD_NET_WWW ${CMAKE_CURRENT_BINARY_DIR}/net-www)

add_executable(tar_fixture ${VD_NET_DIR}/tar_fixture.cpp)
target_link_options(tar_fixture PRIVATE -municode -mconsole)
set_target_properties(tar_fixture PROPERTIES OUTPUT_NAME tar RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fixtures/net)

add_custom_command(
  OUTPUT ${VD_NET_WWW}/tools/digests.txt
  COMMAND ${Python3_EXECUTABLE} ${VD_NET_DIR}/make_tool_archives.py ${VD_NET_WWW}/tools
  DEPENDS ${VD_NET_DIR}/make_tool_archives.py
  COMMENT "Tool archives of the network tests")
add_custom_target(launcher_net_fixtures DEPENDS ${VD_NET_WWW}/tools/digests.txt)

file(GLOB VD_LAUNCHER_NET_TESTS CONFIGURE_DEPENDS ${VD_NET_DIR}/*_test.cpp)
add_executable(launcher_net_test ${VD_LAUNCHER_NET_TESTS})
target_link_libraries(launcher_net_test PRIVATE launcher_core launcher_settings_test GTest::gtest_main GTest::gmock ws2_32)
target_include_directories(launcher_net_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${VD_NET_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/gui)
add_dependencies(launcher_net_test launcher_net_fixtures tar_fixture fake_child)

# The servers live exactly as long as the test program: the wrapper starts
# them, runs the program under Wine and stops them.
add_test(NAME launcher_net_test
  COMMAND ${Python3_EXECUTABLE} ${VD_NET_DIR}/http_fixture_server.py --root ${VD_NET_WWW}
          -- ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:launcher_net_test>
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set_tests_properties(launcher_net_test PROPERTIES RUN_SERIAL TRUE)

# Signed copies of the fake installer (openssl, osslsigncode).
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/fixtures/net/signed/signed.exe
  COMMAND ${Python3_EXECUTABLE} ${VD_NET_DIR}/make_signed_installers.py $<TARGET_FILE:fake_child>
          ${CMAKE_CURRENT_BINARY_DIR}/fixtures/net/signed
  DEPENDS ${VD_NET_DIR}/make_signed_installers.py fake_child
  COMMENT "Signed installers of the update tests")
add_custom_target(launcher_signed_installers DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/fixtures/net/signed/signed.exe)
add_dependencies(launcher_net_test launcher_signed_installers)

# A release configure refuses the placeholders that this build carries.
include(${PROJECT_SOURCE_DIR}/launcher/release_settings.cmake)
set(VD_RELEASE_ARGS)
foreach(key ${VD_LAUNCHER_SETTING_KEYS})
  list(APPEND VD_RELEASE_ARGS "-DVD_RELEASE_${key}=${VD_RELEASE_${key}}")
endforeach()
list(JOIN VD_RELEASE_ARGS "|" VD_RELEASE_ARGS)
add_test(NAME launcher_release_settings
  COMMAND ${CMAKE_COMMAND} "-DRELEASE_ARGS=${VD_RELEASE_ARGS}"
          -DMODULE=${PROJECT_SOURCE_DIR}/launcher/release_settings.cmake
          -P ${CMAKE_CURRENT_SOURCE_DIR}/release_settings_test.cmake)

# The program itself, for the test of its "--check-updates".
if(TARGET vantor_deveda)
  add_dependencies(launcher_net_test vantor_deveda)
  target_compile_definitions(launcher_net_test PRIVATE VD_PROGRAM_PATH="$<TARGET_FILE:vantor_deveda>")
else()
  set_source_files_properties(${VD_NET_DIR}/program_update_test.cpp PROPERTIES HEADER_FILE_ONLY TRUE)
endif()
