/*
 * Hands out C runtime descriptors for regular files only, using the Microsoft runtime's calls.
 */
#ifdef _WIN32
#include "frontend/dwarf_file.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

int openDwarfFile(const std::string& path) {
    int fd = -1;
    // Text mode would translate line ends and stop at a Ctrl-Z byte.
    if (_sopen_s(&fd, path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYNO, _S_IREAD) != 0) return -1;
    struct _stat64 st;
    if (_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        return -1;
    }
    return fd;
}

void closeDwarfFile(int descriptor) {
    if (descriptor >= 0) _close(descriptor);
}
#endif
