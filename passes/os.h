// What the passes need of the operating system (files, their descriptions,
// a clock), behind one small interface with one file per platform:
// os_posix.cpp and os_windows.cpp. The command line's own start-up is
// cli/main.cpp on POSIX systems and cli/windows_main.cpp on Windows, and
// the processor's features are asked of the system where they are decoded
// (passes/cpu_features.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// What an open file says about itself: enough to tell whether a later
// open, or the end of a read, still sees the same file with the same bytes.
// Every write moves the change time, and so does every call that sets the
// times, so a file rewritten with its modification time put back still
// differs. A write through a shared memory map may move no time at all:
// that no description can see.
struct FileIdentity {
    bool regular;  // a regular file, which can be read again
    bool directory;
    uint64_t device;   // Windows: the volume's serial number
    uint64_t inode;    // Windows: the 64-bit file index
    uint64_t size;
    int64_t modified;  // nanoseconds (Windows: 100 ns units) since the system's epoch
    int64_t changed;
};

// An open file is a descriptor of the C library's (POSIX open, Windows
// _wopen): the passes read into their own buffer, so a stream's buffer
// would only add a copy, and making a stream from a descriptor costs a
// system call of its own.

// Opens a file read-only in binary mode. With no_wait, an open that would
// wait (a FIFO that nobody writes) does not: for a pass that expects the
// regular file an earlier pass saw. -1 when the file cannot be opened,
// errno saying why.
int os_open_read(const char *name, bool no_wait);

// Reads up to size bytes: the count, 0 at the end, -1 on an error (errno).
// A read the system interrupted is asked again.
long os_read(int fd, unsigned char *buffer, size_t size);

// Back to the first byte; false when the file cannot seek.
bool os_rewind(int fd);

void os_close(int fd);

// A clock that never steps back, in nanoseconds from any start: for the
// engines' trials and the time trial. CLOCK_MONOTONIC, or the performance
// counter on Windows. Not std::chrono, whose steady_clock would be all that
// quilk needs of the C++ runtime library, which a program then loads at
// every start.
int64_t os_clock_ns();

// Hands standard output a buffer of quilk's own. The C library would
// allocate one at the first line, and over one small file, where starting
// up is most of the time, starting its allocator costs more than the
// digests. POSIX: line by line on a terminal, whole buffers elsewhere, as
// the C library would have chosen; Windows keeps the C library's own
// buffering, which treats a console otherwise. Gives whether standard
// output is a terminal.
bool os_buffer_output(char *buffer, size_t size);

// Watches the regular file that the first pass has open under name for any
// write, truncation, change of attributes or times, rename or removal from
// now on, replacing the watch of the file before (name null: no file is
// watched), where identity says that its last change is recent: within
// WATCH_RECENT_SECONDS of now, or later than now. A write moves a file's
// times as it begins, so a write under way when the file was opened, which
// no description can then tell from the file at rest, has moved them at
// most that long ago (short of one write call running longer); and a
// rewrite within the same tick of a coarse clock (a second on some file
// systems, two on FAT) as the last change is one within it too. An older
// file is left to the descriptions, which see every change that moves its
// times: a watch costs about two microseconds, several percent of a small
// file's time, and a process that took any waits about 0.2 ms at exit for
// the system to tear them down. Linux's inotify, by name: were the name another file's by
// now, the next pass's open would find another inode and report the
// change. No watch where the system gives none (other systems, a watch
// limit reached): the descriptions alone then tell.
constexpr int64_t WATCH_RECENT_SECONDS = 60;
void os_watch(const char *name, const FileIdentity *identity);

// Whether the watched file has changed since os_watch. Costs no system call
// while nothing has happened to a watched file: the watch raises a signal.
bool os_watch_changed();

// Describes an open file; all zero when the system tells nothing (then it
// is read once, as a stream).
void os_describe(int fd, FileIdentity *identity);

// Sets how the files named next open, until the next call (it opens
// nothing): for the walk, before each file's passes. A name the directory
// search gave (Windows, a pattern's match; length >= 0, the length of its
// directory part) names a file that exists as it is spelled: it opens
// exactly, without the rewriting Win32 does to other names (trailing dots
// and blanks, device names). -1: as the name stands, as every name opens on
// POSIX.
void os_set_match_directory_length(int length);

#if defined(_WIN32)
// Windows: the \\?\ form of name into out: the full path of its first
// directory_length bytes (its directory part), then the rest as it stands,
// which Win32 then takes as spelled (aux.* is a pattern of files, not the
// device AUX; x. keeps its dot). False when name has no such form.
constexpr size_t OS_EXACT_PATH_SIZE = 32768 + 8;
bool os_exact_wide_path(const char *name, size_t directory_length, wchar_t *out);
#endif
