#include "text_utf.h"

#include <windows.h>

#include <cctype>
#include <cwchar>

std::string toUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int units = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
  std::string out(bytes > 0 ? static_cast<size_t>(bytes) : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::wstring fromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int bytes = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
  std::wstring out(units > 0 ? static_cast<size_t>(units) : 0, L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, out.data(), units);
  return out;
}

std::string trim(std::string text) {
  while (!text.empty()) {
    const char c = text.back();
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') break;
    text.pop_back();
  }
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  return text.substr(lead);
}

std::string toLower(std::string text) {
  // Only A-Z change; std::tolower in the "C" locale would do the same, but
  // this does not depend on whatever locale the process runs in.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::wstring formatMinutes(double seconds) {
  const int whole = static_cast<int>(seconds + 0.5);
  wchar_t buffer[32];
  std::swprintf(buffer, 32, L"%d:%02d", whole / 60, whole % 60);
  return buffer;
}
