/*
 * Loads and saves the disc image path, rewriting the whole settings file through withIsoSetting on
 * each save.
 */
#include "settings.h"

#include "file_io.h"
#include "launcher_paths.h"
#include "text_utf.h"

std::wstring readIsoSetting() { return fromUtf8(settingValue(readFile(settingsPath()), kIsoSettingKey)); }

void saveIsoSetting(const std::wstring& path) {
  writeFile(settingsPath(), withIsoSetting(readFile(settingsPath()), toUtf8(path)));
}
