// The operating-system interface on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "passes/os.h"

std::FILE *os_open_read(const char *name, bool no_wait)
{
    int fd = open(name, O_RDONLY | (no_wait ? O_NONBLOCK : 0));
    if (fd < 0)
        return nullptr;
    // Blocking again for the reads: what was opened is compared with what
    // is expected before any read, and a FIFO never is.
    if (no_wait)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

void os_describe(std::FILE *stream, FileIdentity *identity)
{
    *identity = FileIdentity{};
    struct stat st;
    if (fstat(fileno(stream), &st) != 0)
        return;
    identity->regular = S_ISREG(st.st_mode);
    identity->directory = S_ISDIR(st.st_mode);
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    identity->size = static_cast<uint64_t>(st.st_size);
    identity->modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    identity->changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// Every name opens as it is spelled here.
void os_name_is_exact(const char *, size_t) {}
