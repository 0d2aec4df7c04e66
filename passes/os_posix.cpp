// The operating-system interface on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#if defined(__linux__)
#include <sys/inotify.h>
#endif

#include "passes/os.h"

int os_open_read(const char *name, bool no_wait)
{
    // O_NONBLOCK is left on: it changes nothing for the reads of a regular
    // file, which always has its bytes at hand, and what was opened is
    // compared with the regular file expected before any read; anything else
    // is closed unread. Clearing it would cost a system call a pass.
    int fd = open(name, O_RDONLY | (no_wait ? O_NONBLOCK : 0));
    // A lease another process holds on the file (Samba's oplocks, the NFS
    // server's delegations) refuses an open that may not wait until the
    // lease is broken: wait for it, as the first pass's open does. An open
    // for reading of a FIFO never gives EWOULDBLOCK, so this cannot hang on
    // one.
    if (fd < 0 && no_wait && errno == EWOULDBLOCK)
        fd = open(name, O_RDONLY);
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

bool os_buffer_output(char *buffer, size_t size)
{
    const bool terminal = isatty(STDOUT_FILENO);
    std::setvbuf(stdout, buffer, terminal ? _IOLBF : _IOFBF, size);
    return terminal;
}

int64_t os_clock_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

#if defined(__linux__)
namespace {

// One inotify descriptor for the run, raising SIGIO at each event, so that
// a pass learns that nothing happened without a system call. A file's watch
// is never removed (removing it queues an event of its own, which would cost
// a signal and a read per file): the descriptor is closed and made anew
// every WATCH_BATCH files instead, and whenever the system's limit refuses
// a watch.
constexpr int WATCH_BATCH = 256;
constexpr uint32_t WATCH_EVENTS = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

struct Watch {
    int fd = -1;
    int watches = 0;   // held on fd
    int current = -1;  // the watch descriptor of the file watched, or -1
    bool changed = false;
    bool failed = false;  // the system gives no inotify: never asked again
};
Watch WATCH;
volatile sig_atomic_t WATCH_EVENT = 0;

void note_watch_event(int)
{
    WATCH_EVENT = 1;
}

bool open_watch()
{
    if (WATCH.fd >= 0) {
        close(WATCH.fd);
        WATCH.fd = -1;
    }
    WATCH.watches = 0;
    // The handler first: SIGIO's default action ends the process. Calls it
    // interrupts are restarted.
    static bool handled = false;
    if (!handled) {
        struct sigaction action = {};
        action.sa_handler = note_watch_event;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (sigaction(SIGIO, &action, nullptr) != 0)
            return false;
        handled = true;
    }
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return false;
    if (fcntl(fd, F_SETOWN, getpid()) != 0 || fcntl(fd, F_SETFL, O_ASYNC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    WATCH.fd = fd;
    return true;
}

// Reads every event queued, noting whether one is the current file's. A
// lost event (the queue overflowed) may have been its.
void read_watch_events()
{
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
        ssize_t n = read(WATCH.fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            if ((event->wd == WATCH.current && WATCH.current >= 0) || (event->mask & IN_Q_OVERFLOW))
                WATCH.changed = true;
            at += ssize_t(sizeof(struct inotify_event) + event->len);
        }
    }
}

} // namespace

void os_watch(const char *name, const FileIdentity *identity)
{
    WATCH.current = -1;
    WATCH.changed = false;
    if (name == nullptr || WATCH.failed)
        return;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (identity->changed < (int64_t(now.tv_sec) - WATCH_RECENT_SECONDS) * 1000000000)
        return;
    if ((WATCH.fd < 0 || WATCH.watches >= WATCH_BATCH) && !open_watch()) {
        WATCH.failed = true;
        return;
    }
    // Events of the files before are no concern of this one's.
    if (WATCH_EVENT) {
        WATCH_EVENT = 0;
        read_watch_events();
        WATCH.changed = false;
    }
    int wd = inotify_add_watch(WATCH.fd, name, WATCH_EVENTS);
    if (wd < 0 && errno == ENOSPC && WATCH.watches > 0 && open_watch())
        wd = inotify_add_watch(WATCH.fd, name, WATCH_EVENTS);
    if (wd < 0)
        return;
    WATCH.watches++;
    WATCH.current = wd;
}

bool os_watch_changed()
{
    if (WATCH.current < 0)
        return false;
    if (WATCH_EVENT) {
        WATCH_EVENT = 0;
        read_watch_events();
    }
    return WATCH.changed;
}
#else
// kqueue's EVFILT_VNODE could watch an open file on macOS and the BSDs;
// until it is written and tested there, the descriptions tell alone.
void os_watch(const char *, const FileIdentity *) {}

bool os_watch_changed()
{
    return false;
}
#endif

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
