// The operating-system interface on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__linux__)
#include <sys/auxv.h>
#include <sys/random.h>
#endif

#include "platform/os.h"

namespace {

#if defined(__linux__)
// How long the kernel gives a lease's holder to let go before it breaks
// the lease itself: /proc/sys/fs/lease-break-time, in seconds (45 unless
// set otherwise). -1 where it never breaks one: at 0, and where the file
// cannot be read.
int64_t lease_break_ns()
{
    int64_t seconds = -1;
    int fd = open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd >= 0) {
        unsigned char text[24];
        long n = os_read(fd, text, sizeof text);
        close(fd);
        if (n > 0 && text[0] >= '0' && text[0] <= '9') {
            seconds = 0;
            for (long i = 0; i < n && text[i] >= '0' && text[i] <= '9' && seconds < 1000000; i++)
                seconds = seconds * 10 + (text[i] - '0');
        }
    }
    return seconds > 0 ? seconds * 1000000000 : -1;
}

// The file a lease holder refused, opened as a blocking open would: it
// waits, keeping its place, until the holder lets go or the kernel breaks
// the lease (a holder that takes the lease again at once then cannot shut
// it out). What is opened is the inode an O_PATH descriptor holds, through
// /proc/self/fd, and only once it is known to be a regular file: a FIFO put
// under the name meanwhile is opened as the pass asked, without waiting.
// -1 with errno ENOENT for a name that no longer opens, and -2 where the
// system has no such reopen (no /proc): the caller tries again as before.
int open_waiting_for_lease(const char *name, int flags)
{
    int path = open(name, O_PATH | O_CLOEXEC | O_NOCTTY);
    if (path < 0)
        return -1;
    struct stat st;
    int fd = -1;
    if (fstat(path, &st) == 0) {
        char proc[40];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", path);
        fd = open(proc, S_ISREG(st.st_mode) ? flags & ~O_NONBLOCK : flags);
        // The descriptor is open: its link is missing only where /proc is.
        if (fd < 0 && errno == ENOENT)
            fd = -2;
    }
    const int saved = errno;
    close(path);
    errno = saved;
    return fd;
}
#endif

} // namespace

int os_open_read(const char *name, bool no_wait)
{
    // O_NOCTTY: a terminal opened by a process that has none (a service,
    // setsid) would otherwise become its controlling terminal, whose ^C
    // would then stop the run. O_NONBLOCK is left on: it changes nothing
    // for the reads of a regular file, which always has its bytes at hand,
    // and keeps a FIFO's or a device's reads from waiting; the pass reads no
    // more than the expected file's size and compares what it read. Clearing
    // it would cost a system call a pass.
    const int flags = O_RDONLY | O_NOCTTY | (no_wait ? O_NONBLOCK : 0);
    int fd = open(name, flags);
#if defined(__linux__)
    if (fd >= 0 || !no_wait || errno != EWOULDBLOCK)
        return fd;
    // A lease another process holds on the file (Samba's oplocks, the NFS
    // server's delegations) refuses an open that may not wait while it is
    // broken. Leases are Linux's: elsewhere the refusal stands.
    fd = open_waiting_for_lease(name, flags);
    if (fd != -2)
        return fd;
    // Where the file cannot be reopened so, the open is tried again, never
    // waiting, every 10 ms, as long as a blocking open would wait: until
    // the holder lets go, or the kernel breaks the lease after its
    // lease-break time (a second more, for the kernel's own delay); where
    // the kernel never breaks it, until the holder lets go. Any other error
    // ends the tries. An open that waited here could wait forever: the
    // holder may have put a FIFO under the name meanwhile.
    const int64_t wait = lease_break_ns();
    const int64_t end = wait < 0 ? INT64_MAX : os_clock_ns() + wait + 1000000000;
    do {
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
        fd = open(name, flags);
    } while (fd < 0 && errno == EWOULDBLOCK && os_clock_ns() < end);
#endif
    return fd;
}

long os_read(int fd, unsigned char *buffer, size_t size)
{
    ssize_t n;
    do
        n = read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

bool os_rewind(int fd)
{
    return lseek(fd, 0, SEEK_SET) == 0;
}

void os_close(int fd)
{
    close(fd);
}

namespace {

// What each stream is, once its kind has been asked: whether its writes go
// out under the lock (a pipe, a FIFO, a socket). -1 until then.
int SHARED_STREAM[2] = {-1, -1};

bool is_shared(const struct stat &st)
{
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool shared_stream(OsStream stream)
{
    if (SHARED_STREAM[stream] < 0) {
        struct stat st;
        const int fd = stream == OS_STANDARD_OUTPUT ? STDOUT_FILENO : STDERR_FILENO;
        SHARED_STREAM[stream] = fstat(fd, &st) == 0 && is_shared(st);
    }
    return SHARED_STREAM[stream] != 0;
}

// Takes (F_WRLCK) or lets go of (F_UNLCK) the lock of the whole stream; a
// take waits while another process holds it. False where the system
// refuses it.
bool lock_stream(int fd, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, type == F_UNLCK ? F_SETLK : F_SETLKW, &lock);
    while (result < 0 && errno == EINTR);
    return result == 0;
}

// Writes all of the bytes to fd: 0, or the errno of the write that failed.
int write_all(int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Whatever poll says, the next write tells: a reader that has
            // gone gives EPIPE there.
            struct pollfd out = {fd, POLLOUT, 0};
            poll(&out, 1, -1);
            continue;
        }
        if (n < 0)
            return errno != 0 ? errno : EIO;
        if (n == 0)
            return EIO;
        bytes += n;
        length -= size_t(n);
    }
    return 0;
}

} // namespace

OutputKind os_output_kind()
{
    if (isatty(STDOUT_FILENO)) {
        SHARED_STREAM[OS_STANDARD_OUTPUT] = 0;
        return OUTPUT_TERMINAL;
    }
    struct stat st;
    if (fstat(STDOUT_FILENO, &st) != 0)
        return OUTPUT_OTHER;
    SHARED_STREAM[OS_STANDARD_OUTPUT] = is_shared(st);
    return S_ISREG(st.st_mode) ? OUTPUT_FILE : OUTPUT_OTHER;
}

int os_write(OsStream stream, const char *bytes, size_t length)
{
    const int fd = stream == OS_STANDARD_OUTPUT ? STDOUT_FILENO : STDERR_FILENO;
    const bool locked = shared_stream(stream) && lock_stream(fd, F_WRLCK);
    const int error = write_all(fd, bytes, length);
    if (locked) {
        // errno as the write left it: the lock's release says nothing.
        const int saved = errno;
        lock_stream(fd, F_UNLCK);
        errno = saved;
    }
    return error;
}

int64_t os_clock_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

namespace {

// Whether a source gave something: a failed one may leave zeros, and a
// broken one (a /dev/urandom that is /dev/zero) gives them.
bool any_set(const unsigned char *bytes, size_t size)
{
    unsigned char any = 0;
    for (size_t i = 0; i < size; i++)
        any |= bytes[i];
    return any != 0;
}

#if defined(__linux__)
// Reads exactly size bytes of the file at path; false otherwise.
bool read_whole(const char *path, unsigned char *buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    size_t at = 0;
    for (long n; at < size && (n = os_read(fd, buffer + at, size - at)) > 0;)
        at += size_t(n);
    close(fd);
    return at == size;
}
#endif

} // namespace

size_t os_secrets(unsigned char buffer[OS_SECRET_BYTES])
{
    size_t length = 0;
    // Each source adds its bytes where it gave any.
    auto keep = [&](size_t size, bool given) {
        if (given && any_set(buffer + length, size))
            length += size;
    };
#if defined(__linux__)
    // Given by the kernel to every program since Linux 2.6.29, before any
    // sandbox can refuse a call.
    const void *start = reinterpret_cast<const void *>(getauxval(AT_RANDOM));
    if (start != nullptr)
        std::memcpy(buffer, start, 16);
    keep(16, start != nullptr);
    // getrandom (Linux 3.17): no descriptor, and it waits only until the
    // system's generator is first seeded, early in boot. An older kernel,
    // or a sandbox that refuses the call (ENOSYS, EPERM): /dev/urandom.
    ssize_t n;
    do
        n = getrandom(buffer + length, 32, 0);
    while (n < 0 && errno == EINTR);
    bool drawn = n == 32;
    if (!drawn)
        drawn = read_whole("/dev/urandom", buffer + length, 32);
    keep(32, drawn);
#else
    // Every POSIX system but Linux that quilk builds for (macOS, the BSDs):
    // arc4random_buf never fails.
    arc4random_buf(buffer, 32);
    keep(32, true);
#endif
    return length;
}

namespace {

// A time of struct stat in nanoseconds since the epoch.
int64_t nanoseconds(const struct timespec &time)
{
    return int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

} // namespace

void os_describe(int fd, FileIdentity *identity)
{
    *identity = FileIdentity{};
    struct stat st;
    if (fstat(fd, &st) != 0)
        return;
    identity->regular = S_ISREG(st.st_mode);
    identity->directory = S_ISDIR(st.st_mode);
    identity->device = static_cast<uint64_t>(st.st_dev);
    identity->inode = static_cast<uint64_t>(st.st_ino);
    identity->size = static_cast<uint64_t>(st.st_size);
    // The times to the nanosecond are st_mtim and st_ctim in POSIX.1-2008
    // (Linux, the BSDs) and st_mtimespec and st_ctimespec on macOS; the build
    // checks which this system has.
#if QUILK_STAT_HAS_MTIM
    identity->modified = nanoseconds(st.st_mtim);
    identity->changed = nanoseconds(st.st_ctim);
#else
    identity->modified = nanoseconds(st.st_mtimespec);
    identity->changed = nanoseconds(st.st_ctimespec);
#endif
}

// The shell has expanded every pattern: a name opens as it stands.
void os_set_match_directory_length(int) {}
