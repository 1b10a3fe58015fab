# Run with cmake -P: the release configure's refusal of placeholder build
# settings. RELEASE_ARGS holds this build's own release values (the
# developer placeholders) as -D arguments; MODULE is release_settings.cmake.
include(${MODULE})

function(fail message)
  message(FATAL_ERROR "${message}")
endfunction()

# A configure with this build's own values stops with the list.
set(checker ${CMAKE_CURRENT_LIST_DIR}/release_settings_checker.cmake)
string(REPLACE "|" ";" args "${RELEASE_ARGS}")
execute_process(COMMAND ${CMAKE_COMMAND} ${args} -DMODULE=${MODULE} -P ${checker}
                RESULT_VARIABLE result ERROR_VARIABLE output)
if(result EQUAL 0)
  fail("the placeholders were accepted")
endif()
string(REGEX REPLACE "[ \n]+" " " output "${output}")  # CMake wraps long messages
foreach(text "A release build of the launcher \\(VD_LAUNCHER_RELEASE=ON\\) needs real build settings"
             "VD_RELEASE_BOOT_PROGRAM_SHA256 is a placeholder" "VD_RELEASE_RELEASES_OWNER is a placeholder"
             "VD_RELEASE_INSTALLER_SIGNER is empty")
  string(REGEX MATCH "${text}" found "${output}")
  if(NOT found)
    fail("missing from the refusal: ${text}\n${output}")
  endif()
endforeach()

# Real-looking values pass; each kind of fault is named.
set(digest 0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef)
foreach(key ${VD_LAUNCHER_SETTING_KEYS})
  set(R_${key} "value")
  if(key MATCHES "SHA256$")
    set(R_${key} ${digest})
  elseif(key MATCHES "_URL$")
    set(R_${key} "https://example.org/tool/releases/download/v1/tool.zip")
  endif()
endforeach()
set(R_DOWNLOAD_PREFIX "https://example.org/kit/releases/download/")
vd_release_setting_problems(R problems)
if(problems)
  fail("good values refused: ${problems}")
endif()

set(R_CMAKE_SHA256 "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef")
set(R_NINJA_SHA256 "0123")
set(R_PYTHON_URL "http://example.org/python.tar.gz")
set(R_DOWNLOAD_PREFIX "https://example.org/kit/releases/")
set(R_RELEASE_PAGE "")
vd_release_setting_problems(R problems)
set(expected
    "R_CMAKE_SHA256 is not 64 lower-case hexadecimal digits (0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef)"
    "R_NINJA_SHA256 is not 64 lower-case hexadecimal digits (0123)"
    "R_PYTHON_URL is not an https address (http://example.org/python.tar.gz)"
    "R_DOWNLOAD_PREFIX does not end in /releases/download/ (https://example.org/kit/releases/)"
    "R_RELEASE_PAGE is empty")
if(NOT problems STREQUAL expected)
  fail("faults named as:\n${problems}")
endif()
