// What quilk needs of the operating system (files, their descriptions, a
// clock, random bytes, standard output and error), behind one small
// interface with one file per platform: os_posix.cpp and os_windows.cpp.
// The processor's features are asked of the system where they are decoded
// (cpu_features.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// What an open file says about itself: enough to tell whether a later
// pass still sees the same file. Another file renamed over the name has
// another inode; most writes move the change time, and so does every call
// that sets the times. Some change bytes and move nothing (a store through a
// shared map, a write through a loop device, one within the tick of a coarse
// clock): the check of the bytes read (digest/check.h) sees those.
struct FileIdentity {
    bool regular;  // a regular file (the passes read one of size 0, or whose reads give other than its size, once)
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

// Opens a file read-only in binary mode, never as a controlling terminal.
// With no_wait, no open waits for a FIFO's writer or a device: for a pass
// that expects the regular file an earlier pass saw. Linux: a regular file
// that a lease refuses is opened again as a blocking open would, waiting
// for the lease to go; where that cannot be done (no /proc), the open is
// tried again, without waiting, as long as a blocking open would wait, and
// gives EWOULDBLOCK when the lease is still held after that. -1 when the
// file cannot be opened, errno saying why.
int os_open_read(const char *name, bool no_wait);

// Reads up to size bytes: the count, 0 at the end, -1 on an error (errno).
// A read the system interrupted is asked again.
long os_read(int fd, unsigned char *buffer, size_t size);

// Back to the first byte; false when the file cannot seek.
bool os_rewind(int fd);

void os_close(int fd);

// A clock that never steps back, in nanoseconds from any start: for the
// engines' races and the time trial. CLOCK_MONOTONIC, or the performance
// counter on Windows. Not std::chrono, whose steady_clock would be all that
// quilk needs of the C++ runtime library, which a program then loads at
// every start.
int64_t os_clock_ns();

// What standard output is, for how its lines are written out: a terminal,
// a regular file, or anything else (a pipe, a socket, a device).
enum OutputKind { OUTPUT_TERMINAL, OUTPUT_FILE, OUTPUT_OTHER };
OutputKind os_output_kind();

// Whether a line end is written as CR LF: Windows text is. The output adds
// the CRs itself, so that what it counts is what it writes.
#if defined(_WIN32)
inline constexpr bool OS_LINE_END_CR = true;
#else
inline constexpr bool OS_LINE_END_CR = false;
#endif

// Where os_write writes: standard output, or standard error.
enum OsStream { OS_STANDARD_OUTPUT, OS_STANDARD_ERROR };

// Writes length bytes to the stream, all of them, in one call where the
// system takes them whole; 0, or the errno of the write that failed. A
// write the system interrupted or took in part goes on with the rest, and
// one that would block (a descriptor the parent made non-blocking) waits in
// poll until the stream takes more.
//
// POSIX: write(2) on descriptor 1 or 2. Into a pipe, a FIFO or a socket,
// the bytes go out under a POSIX record lock of the whole stream (fcntl
// F_SETLKW), which each process holds for itself: the writes of two quilk
// that share the stream then never interleave, though the system keeps
// whole only a write of at most PIPE_BUF bytes. Where the system refuses
// the lock, they go out without it.
//
// Windows: WriteFile on the standard handle, the bytes as they stand; on a
// console, the text as the characters its UTF-8 encodes (WriteConsoleW).
// No lock: a pipe there keeps one WriteFile of another's apart from the
// next only as the pipe does.
int os_write(OsStream stream, const char *bytes, size_t length);

// The secrets the system hands this process, for the key of the check: on
// Linux the 16 bytes the kernel gives every program at its start
// (AT_RANDOM), then 32 from getrandom or, where that is refused, from
// /dev/urandom; arc4random_buf on macOS and the BSDs;
// rand_s on Windows. Writes each source's bytes one after the other and
// gives their count; a source that fails, or gives only zeros, adds none.
constexpr size_t OS_SECRET_BYTES = 48;
size_t os_secrets(unsigned char buffer[OS_SECRET_BYTES]);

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
