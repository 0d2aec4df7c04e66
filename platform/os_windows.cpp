// The operating-system interface on Windows. Names are UTF-8 inside quilk
// (cli/windows_main.cpp); files are opened by their wide names, so that
// any name the file system holds opens, not only the code page's.
#define _CRT_RAND_S  // rand_s, before the first header that reads it
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/os.h"

namespace {

// The directory part of the names opened now, when the search gave them;
// -1: as they stand.
int MATCH_DIRECTORY_LENGTH = -1;

wchar_t WIDE[32768];
wchar_t FULL[32768];
wchar_t EXACT_PATH[OS_EXACT_PATH_SIZE];

bool wide_name(const char *name, wchar_t *wide, int size)
{
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide, size) != 0;
}

} // namespace

// \\?\ and the full path of the directory part as the user typed it (Win32's
// meaning), then the found name exactly as the search spelled it.
bool os_exact_wide_path(const char *name, size_t directory, wchar_t *out)
{
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, static_cast<int>(directory), WIDE, 32767);
    if (directory == 0) {
        WIDE[0] = L'.';
        length = 1;
    } else if (length == 0) {
        return false;
    }
    WIDE[length] = L'\0';
    DWORD full = GetFullPathNameW(WIDE, 32768, FULL, nullptr);
    if (full == 0 || full >= 32768)
        return false;
    const wchar_t *prefix = L"\\\\?\\";
    const wchar_t *rest = FULL;
    if (std::wcsncmp(FULL, L"\\\\?\\", 4) == 0 || std::wcsncmp(FULL, L"\\\\.\\", 4) == 0)
        prefix = L"";
    else if (std::wcsncmp(FULL, L"\\\\", 2) == 0) {
        prefix = L"\\\\?\\UNC\\";
        rest = FULL + 2;
    }
    size_t at = 0;
    for (const wchar_t *p = prefix; *p != L'\0'; p++)
        out[at++] = *p;
    for (const wchar_t *p = rest; *p != L'\0'; p++)
        out[at++] = *p;
    if (at > 0 && out[at - 1] != L'\\')
        out[at++] = L'\\';
    return wide_name(name + directory, out + at, static_cast<int>(OS_EXACT_PATH_SIZE - at));
}

namespace {

int64_t filetime(FILETIME t)
{
    return static_cast<int64_t>(uint64_t(t.dwHighDateTime) << 32 | t.dwLowDateTime);
}

} // namespace

void os_set_match_directory_length(int length)
{
    MATCH_DIRECTORY_LENGTH = length;
}

int os_open_read(const char *name, bool)
{
    // Windows has no FIFO that an open waits for.
    bool named = MATCH_DIRECTORY_LENGTH >= 0
                     ? os_exact_wide_path(name, size_t(MATCH_DIRECTORY_LENGTH), EXACT_PATH)
                     : wide_name(name, EXACT_PATH, 32768);
    if (!named) {
        errno = ENOENT;
        return -1;
    }
    return _wopen(EXACT_PATH, _O_RDONLY | _O_BINARY);
}

long os_read(int fd, unsigned char *buffer, size_t size)
{
    return _read(fd, buffer, static_cast<unsigned>(size));
}

bool os_rewind(int fd)
{
    return _lseeki64(fd, 0, SEEK_SET) == 0;
}

void os_close(int fd)
{
    _close(fd);
}

OutputKind os_output_kind()
{
    if (_isatty(_fileno(stdout)))
        return OUTPUT_TERMINAL;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK ? OUTPUT_FILE : OUTPUT_OTHER;
}

namespace {

// The errno for what WriteFile or WriteConsoleW failed with.
int write_errno(DWORD error)
{
    switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

// A console shows UTF-16: the UTF-8 is turned into it in pieces that end
// between two characters, so that none is cut.
int write_console(HANDLE out, const char *bytes, size_t length)
{
    static wchar_t text[4096];
    while (length > 0) {
        size_t n = length < 4096 ? length : 4096;
        // Ends at the first byte of a character that the piece would cut,
        // when one of the three bytes before the cut begins it.
        size_t end = n;
        auto continues = [&](size_t at) { return (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
        if (n < length) {
            while (end > n - 3 && continues(end))
                end--;
            if (continues(end))
                end = n;
        }
        int wide = MultiByteToWideChar(CP_UTF8, 0, bytes, int(end), text, int(sizeof text / sizeof *text));
        DWORD written = 0;
        if (wide > 0 && !WriteConsoleW(out, text, DWORD(wide), &written, nullptr))
            return write_errno(GetLastError());
        bytes += end;
        length -= end;
    }
    return 0;
}

} // namespace

int os_write(OsStream stream, const char *bytes, size_t length)
{
    HANDLE out = GetStdHandle(stream == OS_STANDARD_OUTPUT ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return EBADF;
    DWORD mode;
    if (GetConsoleMode(out, &mode))
        return write_console(out, bytes, length);
    // The bytes as they stand (binary): the output has its CRs already.
    while (length > 0) {
        DWORD ask = length < 0x40000000 ? DWORD(length) : 0x40000000;
        DWORD written = 0;
        if (!WriteFile(out, bytes, ask, &written, nullptr))
            return write_errno(GetLastError());
        if (written == 0)
            return EIO;
        bytes += written;
        length -= written;
    }
    return 0;
}

size_t os_secrets(unsigned char buffer[OS_SECRET_BYTES])
{
    // rand_s is the C runtime's (msvcrt.dll), over the system's generator
    // (RtlGenRandom): no DLL beyond the two quilk already loads.
    unsigned char any = 0;
    for (size_t at = 0; at < 32; at += 4) {
        unsigned int word;
        if (rand_s(&word) != 0)
            return 0;
        for (size_t i = 0; i < 4; i++)
            any |= buffer[at + i] = static_cast<unsigned char>(word >> (8 * i));
    }
    return any != 0 ? 32 : 0;
}

int64_t os_clock_ns()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Seconds and the rest apart, so that the product cannot overflow.
    int64_t seconds = now.QuadPart / frequency.QuadPart;
    int64_t rest = now.QuadPart % frequency.QuadPart;
    return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}

void os_describe(int fd, FileIdentity *identity)
{
    *identity = FileIdentity{};
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    BY_HANDLE_FILE_INFORMATION info;
    // A pipe or a console tells nothing: read once, as a stream.
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(handle, &info))
        return;
    identity->directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    identity->regular = !identity->directory && (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) == 0;
    identity->device = info.dwVolumeSerialNumber;
    identity->inode = uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    identity->size = uint64_t(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
    identity->modified = filetime(info.ftLastWriteTime);
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        identity->changed = basic.ChangeTime.QuadPart;
}
