#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Every file trnsp reads (its configuration, the guest ELF, the function
// map) is opened here, so that each platform refuses what only looks like a
// file before a byte is read: a folder, a pipe or a device may block or
// never end, and so may files of the kernel's own file systems (on Linux
// /proc/kmsg blocks a reader for ever, /proc/self/pagemap reads as a file),
// which report themselves as regular files.

enum class InputOpen {
  Opened,
  Unopenable,  // missing, no permission, or the system refused it
  NotRegular,  // a folder, a pipe, a socket or a device node
  Special,     // a regular-looking file that is none (see `special`)
};

struct OpenedInput {
  InputOpen result = InputOpen::Unopenable;
  int descriptor = -1;  // a C runtime descriptor, read-only, binary mode
  // For Special: what the file is, e.g. "a file of the proc file system".
  std::string special;
  std::uintmax_t size = 0;  // the size the system reports for an opened file
};

OpenedInput openInputFile(const std::string& path);
void closeInputFile(int descriptor);
// Reads up to `capacity` bytes: the count read, 0 at the end of the file,
// -1 on a read error.
long long readInputBytes(int descriptor, char* buffer, std::size_t capacity);

// A whole input file of at most maxBytes bytes.
enum class InputRead { Read, Unopenable, NotRegular, Special, TooLarge, ReadError };
struct InputFileBytes {
  InputRead result = InputRead::Unopenable;
  std::string bytes;
  std::string special;      // as in OpenedInput
  std::uintmax_t size = 0;  // the reported size (for TooLarge: 0 when the file grew while read)
};
InputFileBytes readInputFile(const std::string& path, std::uintmax_t maxBytes);

// Why a refused file is refused, for messages: "not a regular file" or
// what it is ("a file of the proc file system, not an ordinary file").
std::string refusalReason(InputRead result, const std::string& special);
