/*
 * Loads a whole file into memory under a size limit: open, compare the reported size, then read in
 * chunks until the end and close. The limit is tested again on the bytes that really arrive.
 */
#include "frontend/input_file.h"

#include <algorithm>

InputFileBytes readInputFile(const std::string& path, std::uintmax_t maxBytes) {
  InputFileBytes file;
  OpenedInput input = openInputFile(path);
  switch (input.result) {
    case InputOpen::Opened: break;
    case InputOpen::Unopenable: file.result = InputRead::Unopenable; return file;
    case InputOpen::NotRegular: file.result = InputRead::NotRegular; return file;
    case InputOpen::Special:
      file.result = InputRead::Special;
      file.special = std::move(input.special);
      return file;
  }
  file.size = input.size;
  if (input.size > maxBytes) {
    closeInputFile(input.descriptor);
    file.result = InputRead::TooLarge;
    return file;
  }
  // Comes after the size test, so the size asked for here never exceeds maxBytes.
  file.bytes.reserve(static_cast<std::size_t>(input.size));
  // The reported size is only a hint: the file may change while it is read.
  constexpr std::size_t kChunk = std::size_t(1) << 20;
  std::string chunk(kChunk, '\0');
  file.result = InputRead::Read;
  for (;;) {
    const long long n = readInputBytes(input.descriptor, chunk.data(), chunk.size());
    if (n < 0) {
      file.result = InputRead::ReadError;
      break;
    }
    if (n == 0) break;
    // Tested before the append, so a growing file stops at the limit instead of filling memory.
    if (file.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      file.result = InputRead::TooLarge;
      file.size = 0;
      break;
    }
    file.bytes.append(chunk.data(), static_cast<std::size_t>(n));
  }
  closeInputFile(input.descriptor);
  // A partial read is dropped: bytes holds content only together with Read.
  if (file.result != InputRead::Read) file.bytes.clear();
  return file;
}

std::string refusalReason(InputRead result, const std::string& special) {
  if (result == InputRead::Special) return special + ", not an ordinary file";
  return "not a regular file";
}
