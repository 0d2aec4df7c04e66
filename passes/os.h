// What differs from one operating system to another, behind one small
// interface with one file per platform: os_posix.cpp and os_windows.cpp.
// The passes are the lowest layer that touches the system, so it sits here;
// the command line's own start-up is cli/main.cpp on POSIX systems and
// cli/windows_main.cpp on Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// What an open stream says about its file: enough to tell whether a later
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

// Opens a file read-only in binary mode. With no_wait, an open that would
// wait (a FIFO that nobody writes) does not: for a pass that expects the
// regular file an earlier pass saw. Null when the file cannot be opened,
// errno saying why.
std::FILE *os_open_read(const char *name, bool no_wait);

// Describes an open stream's file; all zero when the system tells nothing
// (then it is read once, as a stream).
void os_describe(std::FILE *stream, FileIdentity *identity);

// Windows: names the directory search gave, which name files that exist as
// they are spelled: opened exactly, without the rewriting Win32 does to other
// names (trailing dots and blanks, device names). directory_length is the
// length of the pattern's directory part in front of the found name.
void os_name_is_exact(const char *name, size_t directory_length);
