/*
 * Turns Windows error codes and C++ error codes into one-line UTF-8 text, empty when Windows has
 * no message.
 */
#include "system_message.h"

#include "text_utf.h"

#include <windows.h>

std::string systemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // Windows allocates the text itself and stores its address in `buffer`, hence the cast and the
  // LocalFree. Inserts stay unexpanded because no arguments are supplied.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  // The text ends in "\r\n"; inside a sentence that break would split it.
  return trim(toUtf8(text));
}

std::string systemMessage(const std::error_code& error) {
  if (error.category() == std::system_category()) return systemMessage(static_cast<unsigned long>(error.value()));
  return trim(error.message());
}
