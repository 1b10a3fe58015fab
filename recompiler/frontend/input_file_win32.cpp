#ifdef _WIN32
#include "frontend/input_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>

#include "codegen/unique_file_names.h"

namespace {

constexpr const char* kDevice = "a device";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "\\.\" opens the device namespace: disks, volumes, ports and pipes.
bool namesDeviceNamespace(const std::string& path) {
  return path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && path[2] == '.' && isSeparator(path[3]);
}

// CON, NUL, COM1 and the others name a device in every folder, also with
// an extension; opening one may wait for it (a console, a port).
bool namesReservedDevice(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\/:");
  return isWindowsDeviceName(cut == std::string::npos ? path : path.substr(cut + 1));
}

}  // namespace

OpenedInput openInputFile(const std::string& path) {
  if (namesDeviceNamespace(path) || namesReservedDevice(path)) return {InputOpen::Special, -1, kDevice};
  struct _stat64 st;
  if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFMT) != _S_IFREG) return {InputOpen::NotRegular};
  int fd = -1;
  if (_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD) != 0) return {InputOpen::Unopenable};
  // What was opened decides: a console, a port or a pipe is no disk file.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
    _close(fd);
    return {InputOpen::Special, -1, kDevice};
  }
  if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
    _close(fd);
    return {InputOpen::NotRegular};
  }
  return {InputOpen::Opened, fd, {}, st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0};
}

void closeInputFile(int descriptor) {
  if (descriptor >= 0) _close(descriptor);
}

long long readInputBytes(int descriptor, char* buffer, std::size_t capacity) {
  const unsigned count = capacity > unsigned(INT_MAX) ? unsigned(INT_MAX) : static_cast<unsigned>(capacity);
  return _read(descriptor, buffer, count);
}
#endif
