#ifndef _WIN32
#include "frontend/input_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/vfs.h>
#endif

namespace {

// What a file of the kernel's own file systems is, from the file system's
// magic number (linux/magic.h); empty for any other file system. Their files
// say they are regular, but their contents are made by the kernel as they
// are read: some never end or block the reader (/proc/kmsg, tracing's
// trace_pipe), some describe the reading process itself.
std::string kernelFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0x9fa0: return "a file of the proc file system";         // PROC_SUPER_MAGIC
    case 0x62656572: return "a file of the sys file system";      // SYSFS_MAGIC
    case 0x64626720: return "a file of the debug file system";    // DEBUGFS_MAGIC
    case 0x74726163: return "a file of the tracing file system";  // TRACEFS_MAGIC
    default: return {};
  }
}

#ifdef __linux__
std::string specialByPath(const std::string& path) {
  struct statfs fs;
  return ::statfs(path.c_str(), &fs) == 0 ? kernelFileSystem(fs.f_type) : std::string();
}
std::string specialByDescriptor(int fd) {
  struct statfs fs;
  return ::fstatfs(fd, &fs) == 0 ? kernelFileSystem(fs.f_type) : std::string();
}
#else
std::string specialByPath(const std::string&) { return {}; }
std::string specialByDescriptor(int) { return {}; }
#endif

}  // namespace

OpenedInput openInputFile(const std::string& path) {
  // Asked by path first: opening a device or a kernel file can itself act
  // (a tape rewinds, a port is taken), and needs no permission to be refused.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return {InputOpen::NotRegular};
    if (std::string special = specialByPath(path); !special.empty())
      return {InputOpen::Special, -1, std::move(special)};
  }
  // Without O_NONBLOCK a FIFO put in place meanwhile would hold the open
  // until a writer came; the checks below see what was really opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {InputOpen::Unopenable};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {InputOpen::NotRegular};
  }
  if (std::string special = specialByDescriptor(fd); !special.empty()) {
    ::close(fd);
    return {InputOpen::Special, -1, std::move(special)};
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return {InputOpen::Opened, fd, {}, st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0};
}

void closeInputFile(int descriptor) {
  if (descriptor >= 0) ::close(descriptor);
}

long long readInputBytes(int descriptor, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, capacity);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}
#endif
