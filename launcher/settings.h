// "settings.ini": lines of key=value (UTF-8). The launcher writes only the
// "iso=" line and keeps every other line as it is. A leading UTF-8 byte
// order mark and any of the three line ends (LF, CR LF, CR) are accepted.
#pragma once

#include <string>

inline const std::string kIsoSettingKey = "iso=";

// The value of the first line that, trimmed, begins with key (exact case),
// trimmed; found is cleared when no line does.
std::string settingValue(const std::string& fileBytes, const std::string& key, bool* found = nullptr);

// The file rewritten with exactly one "iso=" line holding the path, in the
// place of the first one (or appended), every line ending in "\r\n".
std::string withIsoSetting(const std::string& fileBytes, const std::string& pathUtf8);

// settings_file.cpp: the file in the launcher folder.
std::wstring readIsoSetting();  // empty when there is none
void saveIsoSetting(const std::wstring& path);
