// A test-only LD_PRELOAD library that gives quilk the faults no ordinary file
// shows. It watches the file named by QUILK_FAULT_FILE (whatever descriptor
// quilk opens on it) and counts its opens and closes; each pass opens it once.
//
//   QUILK_FAULT_OPEN=K            the K-th open of the file gets the read fault
//   QUILK_FAULT_READ_AFTER=N      ...which delivers N bytes, then fails with EIO...
//   QUILK_FAULT_ERRNO=E           ...or with errno E; 0: then ends, as if the file ended there
//   QUILK_FAULT_EINTR_OPEN=K      the first read of the K-th open fails with EINTR, once
//   QUILK_FAULT_LEASE=N           the first N opens of the file that may not wait (O_NONBLOCK) fail
//                                 with EWOULDBLOCK, as while another process's lease is being broken;
//                                 an open of it that waits (neither O_NONBLOCK nor O_PATH) while some
//                                 are left waits 10 ms for each, as for a holder that lets go then...
//   QUILK_FAULT_LEASE_BROKEN_MS=M ...or M ms at most, as the kernel breaks the lease at its break time
//   QUILK_FAULT_NO_PROC_FD=1      no /proc/self/fd/N opens (ENOENT), as where /proc is not mounted
//   QUILK_FAULT_LEASE_FIFO=1      ...and the last of them puts a FIFO that nobody writes in the file's
//                                 place, as the lease's holder, told of the break, may
//   QUILK_FAULT_REMOVE_AFTER=K    the file is removed once its K-th close is done
//   QUILK_FAULT_APPEND_OPEN=K     bytes are appended to the file while the K-th open reads it...
//   QUILK_FAULT_APPEND_AFTER=N    ...once it has delivered N bytes (0: as it is opened; -1: at its
//                                 first read, after quilk has described the file)
//   QUILK_FAULT_REPLACE_AFTER=K   after the K-th close, a copy is renamed over the file
//   QUILK_FAULT_REWRITE_AFTER=K   after the K-th close, its first byte is changed in place
//   QUILK_FAULT_DURING=rewrite    the change during the APPEND_OPEN-th open is that rewrite, not an append
//   QUILK_FAULT_FIFO_AFTER=K      after the K-th close, the file is replaced by a FIFO that nobody writes
//   QUILK_FAULT_SYMLINK_AFTER=K   after the K-th close, the file is replaced by a symbolic link...
//   QUILK_FAULT_SYMLINK_TO=PATH   ...to PATH (a device)
//   QUILK_FAULT_READ_LOG=PATH     every read of the file adds a line to PATH: the open's number, the
//                                 bytes asked for and the bytes given
//   QUILK_FAULT_KEEP_TIMES=1      every change puts the access and modification times back as they were
//                                 (as cp -p, tar -x and rsync -t do): only the change time moves
//   QUILK_FAULT_PAUSE_AFTER=K     after the K-th close, quilk writes its pid to PATH.paused and waits until
//   QUILK_FAULT_PAUSE_AT=PATH     PATH.resume exists (at most a minute): the test acts between passes
//   QUILK_FAULT_CLOSE_DELAY_MS=N  after each close of the file, quilk waits N ms: a lease holder can act
//   QUILK_FAULT_SIZE_SHORT_BY=N   every description of the file gives a size N bytes short of its own
//   QUILK_FAULT_CLOCK_STEP_MS=N   the monotonic clock moves N milliseconds at each read, and only then
//                                 (0 with QUILK_FAULT_CLOCK_FROZEN=1: it never moves)
//   QUILK_FAULT_SHORT_READS=N     every read of the file gives at most N bytes, as over NFS or FUSE
//   QUILK_FAULT_GETRANDOM_ERRNO=E getrandom fails with errno E, as a sandbox that refuses it
//   QUILK_FAULT_URANDOM=missing   /dev/urandom does not open (ENOENT); =zeros: it gives only zeros;
//                                 =short: it gives 10 bytes, then ends
//   QUILK_FAULT_NO_AT_RANDOM=1    getauxval finds no AT_RANDOM, as if the kernel had given none
//   QUILK_FAULT_LEASE_REMOVE=1    ...and the last of them removes the file
//   QUILK_FAULT_LEASE_BREAK=TEXT  /proc/sys/fs/lease-break-time reads TEXT (missing: it does not open)
//   QUILK_FAULT_WRITE_EINTR=1     every write to standard output is interrupted (EINTR) before it is
//                                 let through
//   QUILK_FAULT_SHORT_WRITES=N    every write to standard output takes at most N bytes
//   QUILK_FAULT_WRITE_FAIL=K      the K-th write to standard output fails with EIO; the others go through
// The hooks take the C library's own names, open and open64 both: without
// the build's 64-bit offsets, under which the headers make open stand for
// open64.
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
    const char *file = nullptr;
    long open_number = 0;
    long read_after = -1;
    long remove_after = 0;
    long append_open = 0;
    long append_after = 0;
    long replace_after = 0;
    long rewrite_after = 0;
    bool rewrite_during = false;
    long fifo_after = 0;
    bool keep_times = false;
    int read_errno = EIO;
    long eintr_open = 0;
    long lease = 0;  // opens a lease still refuses
    long lease_broken_ms = -1;
    bool no_proc_fd = false;
    bool lease_fifo = false;
    bool lease_remove = false;
    const char *lease_break = nullptr;
    long symlink_after = 0;
    const char *symlink_to = nullptr;
    const char *read_log = nullptr;
    long pause_after = 0;
    const char *pause_at = nullptr;
    long size_short_by = 0;
    long close_delay_ms = 0;
    long clock_step_ms = 0;
    bool clock_frozen = false;
    long short_reads = 0;
    int getrandom_errno = 0;
    const char *urandom = nullptr;
    bool no_at_random = false;
    bool write_eintr = false;
    long short_writes = 0;
    long write_fail = 0;
    long writes = 0;              // writes to standard output so far
    bool write_interrupted = false;  // the write under way was interrupted
    int interrupting = -1;  // the descriptor whose first read is interrupted

    long closes = 0;
    int appending = -1;  // the descriptor during whose reads the file changes
    long appending_read = 0;
    int closing = -1;    // the descriptor whose close removes the file

    long opens = 0;
    int faulty = -1;  // the descriptor that gets the read fault
    long delivered = 0;
    bool failed = false;
};

Fault fault;

long env_number(const char *name, long otherwise)
{
    const char *text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : otherwise;
}

template <typename F>
F next(const char *symbol)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

__attribute__((constructor)) void configure()
{
    fault.file = std::getenv("QUILK_FAULT_FILE");
    fault.open_number = env_number("QUILK_FAULT_OPEN", 0);
    fault.read_after = env_number("QUILK_FAULT_READ_AFTER", -1);
    fault.remove_after = env_number("QUILK_FAULT_REMOVE_AFTER", 0);
    fault.append_open = env_number("QUILK_FAULT_APPEND_OPEN", 0);
    fault.append_after = env_number("QUILK_FAULT_APPEND_AFTER", 0);
    fault.replace_after = env_number("QUILK_FAULT_REPLACE_AFTER", 0);
    fault.rewrite_after = env_number("QUILK_FAULT_REWRITE_AFTER", 0);
    const char *during = std::getenv("QUILK_FAULT_DURING");
    fault.rewrite_during = during != nullptr && std::strcmp(during, "rewrite") == 0;
    fault.fifo_after = env_number("QUILK_FAULT_FIFO_AFTER", 0);
    fault.keep_times = env_number("QUILK_FAULT_KEEP_TIMES", 0) != 0;
    fault.read_errno = static_cast<int>(env_number("QUILK_FAULT_ERRNO", EIO));
    fault.eintr_open = env_number("QUILK_FAULT_EINTR_OPEN", 0);
    fault.lease = env_number("QUILK_FAULT_LEASE", 0);
    fault.lease_fifo = env_number("QUILK_FAULT_LEASE_FIFO", 0) != 0;
    fault.lease_remove = env_number("QUILK_FAULT_LEASE_REMOVE", 0) != 0;
    fault.lease_break = std::getenv("QUILK_FAULT_LEASE_BREAK");
    fault.lease_broken_ms = env_number("QUILK_FAULT_LEASE_BROKEN_MS", -1);
    fault.no_proc_fd = env_number("QUILK_FAULT_NO_PROC_FD", 0) != 0;
    fault.symlink_after = env_number("QUILK_FAULT_SYMLINK_AFTER", 0);
    fault.symlink_to = std::getenv("QUILK_FAULT_SYMLINK_TO");
    fault.read_log = std::getenv("QUILK_FAULT_READ_LOG");
    fault.pause_after = env_number("QUILK_FAULT_PAUSE_AFTER", 0);
    fault.pause_at = std::getenv("QUILK_FAULT_PAUSE_AT");
    fault.size_short_by = env_number("QUILK_FAULT_SIZE_SHORT_BY", 0);
    fault.close_delay_ms = env_number("QUILK_FAULT_CLOSE_DELAY_MS", 0);
    fault.clock_step_ms = env_number("QUILK_FAULT_CLOCK_STEP_MS", 0);
    fault.clock_frozen = env_number("QUILK_FAULT_CLOCK_FROZEN", 0) != 0;
    fault.short_reads = env_number("QUILK_FAULT_SHORT_READS", 0);
    fault.getrandom_errno = static_cast<int>(env_number("QUILK_FAULT_GETRANDOM_ERRNO", 0));
    fault.urandom = std::getenv("QUILK_FAULT_URANDOM");
    fault.no_at_random = env_number("QUILK_FAULT_NO_AT_RANDOM", 0) != 0;
    fault.write_eintr = env_number("QUILK_FAULT_WRITE_EINTR", 0) != 0;
    fault.short_writes = env_number("QUILK_FAULT_SHORT_WRITES", 0);
    fault.write_fail = env_number("QUILK_FAULT_WRITE_FAIL", 0);
}

// The times a change is to put back.
struct timespec KEPT[2];

void note_times()
{
    struct stat st;
    if (stat(fault.file, &st) == 0) {
        KEPT[0] = st.st_atim;
        KEPT[1] = st.st_mtim;
    }
}

void put_times_back(const char *path)
{
    if (fault.keep_times && utimensat(AT_FDCWD, path, KEPT, 0) != 0)
        std::abort();
}

void append_to_file()
{
    note_times();
    int fd = open(fault.file, O_WRONLY | O_APPEND);
    if (fd >= 0) {
        if (write(fd, "appended", 8) != 8)
            std::abort();
        close(fd);
    }
    put_times_back(fault.file);
}

// A copy of the file, with the same bytes and size, renamed over it: a new inode.
void replace_file()
{
    note_times();
    std::string copy = std::string(fault.file) + ".replacement";
    int in = open(fault.file, O_RDONLY);
    int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buffer[65536];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = read(in, buffer, sizeof buffer)) > 0)
        if (write(out, buffer, static_cast<size_t>(n)) != n)
            std::abort();
    close(in);
    close(out);
    put_times_back(copy.c_str());
    rename(copy.c_str(), fault.file);
}

// The same size and inode, other bytes.
void rewrite_file()
{
    note_times();
    int fd = open(fault.file, O_RDWR);
    unsigned char byte = 0;
    if (fd >= 0 && pread(fd, &byte, 1, 0) == 1) {
        byte = static_cast<unsigned char>(byte ^ 0xFF);
        if (pwrite(fd, &byte, 1, 0) != 1)
            std::abort();
    }
    close(fd);
    put_times_back(fault.file);
}

void change_during_read()
{
    if (fault.rewrite_during)
        rewrite_file();
    else
        append_to_file();
}

// A FIFO where the file was, which nobody opens for writing.
void fifo_in_its_place()
{
    if (unlink(fault.file) != 0 || mkfifo(fault.file, 0600) != 0)
        std::abort();
}

// A symbolic link to symlink_to where the file was.
void symlink_in_its_place()
{
    if (fault.symlink_to == nullptr || unlink(fault.file) != 0 || symlink(fault.symlink_to, fault.file) != 0)
        std::abort();
}

// Says that quilk has paused, and waits for the word to go on.
void pause_between_passes()
{
    if (fault.pause_at == nullptr)
        std::abort();
    std::string paused = std::string(fault.pause_at) + ".paused";
    std::string resume = std::string(fault.pause_at) + ".resume";
    // The process id in it, for a test that looks at the process meanwhile.
    const std::string pid = std::to_string(getpid());
    std::string partial = paused + ".partial";
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, pid.data(), pid.size()) != ssize_t(pid.size()))
        std::abort();
    close(fd);
    rename(partial.c_str(), paused.c_str());
    for (int i = 0; i < 60000 && access(resume.c_str(), F_OK) != 0; i++)
        usleep(1000);
}

// Whether fd has the watched file open.
void sleep_ms(long ms)
{
    struct timespec pause = {ms / 1000, ms % 1000 * 1000000};
    nanosleep(&pause, nullptr);
}

// An O_PATH descriptor, which reads nothing, is no pass's.
bool is_watched(int fd)
{
    struct stat a, b;
    return fault.file != nullptr && (fcntl(fd, F_GETFL) & O_PATH) == 0 && fstat(fd, &a) == 0 &&
           stat(fault.file, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// quilk opens its inputs with open and reads them with read. The hooks
// below stand aside while the fault itself touches the file.
bool BUSY = false;

// Counts an open of the watched file and arms the faults due at it; gives fd back.
int note_open(int fd)
{
    if (fd < 0 || BUSY || !is_watched(fd))
        return fd;
    fault.opens++;
    if (fault.opens == fault.open_number && fault.read_after >= 0) {
        fault.faulty = fd;
        fault.delivered = 0;
        fault.failed = false;
    }
    if (fault.opens == fault.remove_after)
        fault.closing = fd;
    if (fault.opens == fault.eintr_open)
        fault.interrupting = fd;
    if (fault.opens == fault.append_open) {
        if (fault.append_after == 0) {
            BUSY = true;
            change_during_read();
            BUSY = false;
        } else {
            fault.appending = fd;
        }
        fault.appending_read = 0;
    }
    return fd;
}

ssize_t changed_read(ssize_t (*real)(int, void *, size_t), int fd, void *buffer, size_t count)
{
    if (fd == fault.interrupting) {
        fault.interrupting = -1;
        errno = EINTR;
        return -1;
    }
    if (fd == fault.appending) {
        if (fault.append_after < 0) {
            BUSY = true;
            change_during_read();
            BUSY = false;
            fault.appending = -1;
            return real(fd, buffer, count);
        }
        ssize_t got = real(fd, buffer, count);
        fault.appending_read += got > 0 ? got : 0;
        if (fault.appending_read >= fault.append_after) {
            BUSY = true;
            change_during_read();
            BUSY = false;
            fault.appending = -1;
        }
        return got;
    }
    if (fd != fault.faulty)
        return real(fd, buffer, count);
    // N bytes, then the error (or the end).
    long room = fault.read_after - fault.delivered;
    if (fault.failed || room <= 0) {
        fault.failed = true;
        if (fault.read_errno == 0)
            return 0;
        errno = fault.read_errno;
        return -1;
    }
    size_t asked = count < static_cast<size_t>(room) ? count : static_cast<size_t>(room);
    ssize_t got = real(fd, buffer, asked);
    fault.delivered += got > 0 ? got : 0;
    return got;
}

ssize_t faulty_read(ssize_t (*real)(int, void *, size_t), int fd, void *buffer, size_t count)
{
    if (BUSY)
        return real(fd, buffer, count);
    if (fault.short_reads > 0 && count > size_t(fault.short_reads)) {
        BUSY = true;
        if (is_watched(fd))
            count = size_t(fault.short_reads);
        BUSY = false;
    }
    ssize_t got = changed_read(real, fd, buffer, count);
    if (fault.read_log != nullptr) {
        BUSY = true;
        if (is_watched(fd)) {
            int saved = errno;
            if (FILE *log = std::fopen(fault.read_log, "a")) {
                std::fprintf(log, "%ld %zu %zd\n", fault.opens, count, got);
                std::fclose(log);
            }
            errno = saved;
        }
        BUSY = false;
    }
    return got;
}

// Whether an open of name that may not wait is one a lease refuses; an
// open of the leased file that waits, waits here until the holder lets go
// or the lease is broken.
bool leased(const char *name, int flags)
{
    if (fault.no_proc_fd && std::strncmp(name, "/proc/self/fd/", 14) == 0) {
        errno = ENOENT;
        return true;
    }
    struct stat a, b;
    if (fault.lease <= 0 || fault.file == nullptr || stat(name, &a) != 0 || stat(fault.file, &b) != 0 ||
        a.st_dev != b.st_dev || a.st_ino != b.st_ino)
        return false;
    if (!(flags & O_NONBLOCK)) {
        // The lease is taken after the first pass.
        if (!(flags & O_PATH) && fault.opens > 0) {
            long ms = 10 * fault.lease;
            if (fault.lease_broken_ms >= 0 && ms > fault.lease_broken_ms)
                ms = fault.lease_broken_ms;
            sleep_ms(ms);
            fault.lease = 0;
        }
        return false;
    }
    fault.lease--;
    if (fault.lease == 0 && fault.lease_fifo) {
        BUSY = true;
        fifo_in_its_place();
        BUSY = false;
    }
    if (fault.lease == 0 && fault.lease_remove)
        unlink(fault.file);
    errno = EWOULDBLOCK;
    return true;
}

// An open of /dev/urandom as the fault has it: refused, or /dev/zero's
// instead; -2 where the fault leaves it alone.
// The system files whose contents a fault sets: -2 for any other.
int system_file_open(const char *name, int flags, int (*real)(const char *, int, ...))
{
    if (fault.lease_break != nullptr && std::strcmp(name, "/proc/sys/fs/lease-break-time") == 0) {
        if (std::strcmp(fault.lease_break, "missing") == 0) {
            errno = ENOENT;
            return -1;
        }
        int fd = memfd_create("lease-break-time", 0);
        const size_t length = std::strlen(fault.lease_break);
        if (fd < 0 || write(fd, fault.lease_break, length) != ssize_t(length) || lseek(fd, 0, SEEK_SET) != 0)
            std::abort();
        return fd;
    }
    if (fault.urandom == nullptr || std::strcmp(name, "/dev/urandom") != 0)
        return -2;
    if (std::strcmp(fault.urandom, "zeros") == 0)
        return real("/dev/zero", flags);
    if (std::strcmp(fault.urandom, "short") == 0) {
        int fd = memfd_create("urandom", 0);
        const char some[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        if (fd < 0 || write(fd, some, sizeof some) != ssize_t(sizeof some) || lseek(fd, 0, SEEK_SET) != 0)
            std::abort();
        return fd;
    }
    errno = ENOENT;
    return -1;
}

} // namespace

// open and open64 take a mode only with O_CREAT.
static mode_t mode_of(int flags, va_list args)
{
    return (flags & O_CREAT) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

extern "C" int open(const char *name, int flags, ...)
{
    static auto real = next<int (*)(const char *, int, ...)>("open");
    if (int fd = system_file_open(name, flags, real); fd != -2)
        return fd;
    if (!BUSY && leased(name, flags))
        return -1;
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return note_open(real(name, flags, mode));
}

extern "C" int open64(const char *name, int flags, ...)
{
    static auto real = next<int (*)(const char *, int, ...)>("open64");
    if (int fd = system_file_open(name, flags, real); fd != -2)
        return fd;
    if (!BUSY && leased(name, flags))
        return -1;
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_of(flags, args);
    va_end(args);
    return note_open(real(name, flags, mode));
}

// What a fortified build calls when the flags are not known at compile time.
extern "C" int __open_2(const char *name, int flags)
{
    static auto real = next<int (*)(const char *, int)>("__open_2");
    if (!BUSY && leased(name, flags))
        return -1;
    return note_open(real(name, flags));
}

extern "C" int __open64_2(const char *name, int flags)
{
    static auto real = next<int (*)(const char *, int)>("__open64_2");
    if (!BUSY && leased(name, flags))
        return -1;
    return note_open(real(name, flags));
}

extern "C" ssize_t read(int fd, void *buffer, size_t count)
{
    static auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    return faulty_read(real, fd, buffer, count);
}

// A fortified build's read into a buffer of known size.
extern "C" ssize_t __read_chk(int fd, void *buffer, size_t count, size_t)
{
    static auto real = next<ssize_t (*)(int, void *, size_t)>("read");
    return faulty_read(real, fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void *buffer, size_t count)
{
    static auto real = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (fd != 1)
        return real(fd, buffer, count);
    if (fault.write_eintr && !fault.write_interrupted) {
        fault.write_interrupted = true;
        errno = EINTR;
        return -1;
    }
    fault.write_interrupted = false;
    if (++fault.writes == fault.write_fail) {
        errno = EIO;
        return -1;
    }
    if (fault.short_writes > 0 && count > size_t(fault.short_writes))
        count = size_t(fault.short_writes);
    return real(fd, buffer, count);
}

extern "C" int close(int fd)
{
    static auto real = next<int (*)(int)>("close");
    if (BUSY)
        return real(fd);
    if (fd == fault.faulty)
        fault.faulty = -1;
    if (fd == fault.appending)
        fault.appending = -1;
    bool watched = is_watched(fd);
    bool removing = fd == fault.closing;
    int result = real(fd);
    BUSY = true;
    if (watched) {
        fault.closes++;
        if (fault.closes == fault.replace_after)
            replace_file();
        if (fault.closes == fault.rewrite_after)
            rewrite_file();
        if (fault.closes == fault.fifo_after)
            fifo_in_its_place();
        if (fault.closes == fault.symlink_after)
            symlink_in_its_place();
        if (fault.closes == fault.pause_after)
            pause_between_passes();
        if (fault.close_delay_ms > 0)
            sleep_ms(fault.close_delay_ms);
    }
    if (removing) {
        fault.closing = -1;
        unlink(fault.file);
    }
    BUSY = false;
    return result;
}

template <typename Stat>
int short_described(int (*real)(int, Stat *), int fd, Stat *st)
{
    int result = real(fd, st);
    if (result != 0 || fault.size_short_by == 0 || BUSY)
        return result;
    // is_watched describes the file itself: through this hook, standing aside.
    BUSY = true;
    bool watched = is_watched(fd);
    BUSY = false;
    if (watched && st->st_size >= fault.size_short_by)
        st->st_size -= fault.size_short_by;
    return result;
}

extern "C" int fstat(int fd, struct stat *st)
{
    static auto real = next<int (*)(int, struct stat *)>("fstat");
    return short_described(real, fd, st);
}

extern "C" int fstat64(int fd, struct stat64 *st)
{
    static auto real = next<int (*)(int, struct stat64 *)>("fstat64");
    return short_described(real, fd, st);
}

extern "C" int clock_gettime(clockid_t clock, struct timespec *now)
{
    static auto real = next<int (*)(clockid_t, struct timespec *)>("clock_gettime");
    if ((fault.clock_step_ms == 0 && !fault.clock_frozen) || clock != CLOCK_MONOTONIC)
        return real(clock, now);
    static long long ms = 1000000;
    ms += fault.clock_step_ms;
    now->tv_sec = static_cast<time_t>(ms / 1000);
    now->tv_nsec = static_cast<long>(ms % 1000 * 1000000);
    return 0;
}

extern "C" ssize_t getrandom(void *buffer, size_t length, unsigned int flags)
{
    static auto real = next<ssize_t (*)(void *, size_t, unsigned int)>("getrandom");
    if (fault.getrandom_errno != 0) {
        errno = fault.getrandom_errno;
        return -1;
    }
    return real(buffer, length, flags);
}

extern "C" unsigned long getauxval(unsigned long type)
{
    static auto real = next<unsigned long (*)(unsigned long)>("getauxval");
    if (fault.no_at_random && type == AT_RANDOM) {
        errno = ENOENT;
        return 0;
    }
    return real(type);
}
