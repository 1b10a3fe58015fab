// "settings.ini": lines of key=value (UTF-8). The launcher writes only the
// "iso=" line and keeps every other line as it is.
#pragma once

#include <string>

// The value of the first line that, trimmed, begins with key (exact case),
// trimmed; found is cleared when no line does.
std::string settingValue(const std::string& fileBytes, const std::string& key, bool* found = nullptr);

// The file rewritten with exactly one "iso=" line holding the path, in the
// place of the first one (or appended), every line ending in "\r\n".
std::string withIsoSetting(const std::string& fileBytes, const std::string& pathUtf8);

std::wstring readIsoSetting();  // empty when there is none
void saveIsoSetting(const std::wstring& path);
