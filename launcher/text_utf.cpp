#include "text_utf.h"

#include <cwchar>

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
