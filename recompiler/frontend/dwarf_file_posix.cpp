#ifndef _WIN32
#include "frontend/dwarf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openDwarfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Only a regular file is read: a FIFO or a device could block or never end.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void closeDwarfFile(int descriptor) {
    if (descriptor >= 0) ::close(descriptor);
}
#endif
