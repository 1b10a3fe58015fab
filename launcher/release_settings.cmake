# Release builds of the launcher must not ship placeholder build settings:
# with the placeholder boot-program digest every user's disc would be
# refused, and with placeholder tool digests no download would pass.
#
# vd_release_setting_problems(PREFIX OUT) lists the settings PREFIX_<key>
# that are still placeholders or malformed; vd_require_release_settings
# stops the configure with that list.

set(VD_LAUNCHER_SETTING_KEYS BOOT_PROGRAM_SHA256 LLVM_MINGW_URL LLVM_MINGW_SHA256 CMAKE_URL CMAKE_SHA256
    NINJA_URL NINJA_SHA256 PYTHON_URL PYTHON_SHA256 RELEASES_HOST RELEASES_OWNER RELEASES_REPOSITORY
    DOWNLOAD_PREFIX RELEASE_PAGE INSTALLER_SIGNER)

function(vd_release_setting_problems prefix out)
  set(problems)
  foreach(key ${VD_LAUNCHER_SETTING_KEYS})
    set(value "${${prefix}_${key}}")
    set(name ${prefix}_${key})
    if(value STREQUAL "")
      list(APPEND problems "${name} is empty")
    elseif(value MATCHES "UNSET")
      list(APPEND problems "${name} is a placeholder (${value})")
    elseif(key MATCHES "SHA256$")
      string(LENGTH "${value}" length)
      if(NOT length EQUAL 64 OR NOT value MATCHES "^[0-9a-f]+$")
        list(APPEND problems "${name} is not 64 lower-case hexadecimal digits (${value})")
      endif()
    elseif(key MATCHES "_URL$|^DOWNLOAD_PREFIX$")
      if(NOT value MATCHES "^https://[^/]+/")
        list(APPEND problems "${name} is not an https address (${value})")
      elseif(key STREQUAL "DOWNLOAD_PREFIX" AND NOT value MATCHES "/releases/download/$")
        list(APPEND problems "${name} does not end in /releases/download/ (${value})")
      endif()
    endif()
  endforeach()
  set(${out} "${problems}" PARENT_SCOPE)
endfunction()

function(vd_require_release_settings prefix)
  vd_release_setting_problems(${prefix} problems)
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "A release build of the launcher (VD_LAUNCHER_RELEASE=ON) needs real build settings; "
                        "set these with -D<name>=<value>:\n  ${text}")
  endif()
endfunction()
