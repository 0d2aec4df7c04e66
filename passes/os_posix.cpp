// The operating-system interface on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "passes/os.h"

std::FILE *os_open_read(const char *name, bool no_wait)
{
    // fdopen asks the descriptor for its flags: a system call that fopen
    // spares the first pass.
    if (!no_wait)
        return std::fopen(name, "rb");
    // O_NONBLOCK is left on: it changes nothing for the reads of a regular
    // file, which always has its bytes at hand, and what was opened is
    // compared with the regular file expected before any read; anything else
    // is closed unread. Clearing it would cost a system call a pass.
    int fd = open(name, O_RDONLY | (no_wait ? O_NONBLOCK : 0));
    if (fd < 0)
        return nullptr;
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
