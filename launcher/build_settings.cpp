// Compiled once per settings set; the generated header comes from the CMake
// cache values of that set.
#include "build_settings.h"

#include "build_settings_values.h"

const BuildSettings& buildSettings() {
  static const BuildSettings settings = {
      VD_BOOT_PROGRAM_SHA256,
      {VD_LLVM_MINGW_URL, VD_LLVM_MINGW_SHA256},
      {VD_CMAKE_URL, VD_CMAKE_SHA256},
      {VD_NINJA_URL, VD_NINJA_SHA256},
      {VD_PYTHON_URL, VD_PYTHON_SHA256},
      VD_RELEASES_HOST,
      VD_RELEASES_OWNER,
      VD_RELEASES_REPOSITORY,
      VD_DOWNLOAD_PREFIX,
      VD_RELEASE_PAGE,
      VD_INSTALLER_SIGNER,
  };
  return settings;
}
