// The Windows writer (platform/os_windows.cpp's os_write) against stand-ins
// for the system's calls, run under Wine: a console that takes UTF-16, a
// WriteFile that takes part of what it is given or fails as a closed pipe
// does. Built by tests/windows/run with the file itself included, its calls
// renamed to the stand-ins below.
#define _CRT_RAND_S  // as platform/os_windows.cpp asks, before the first header
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

HANDLE const OUT_HANDLE = reinterpret_cast<HANDLE>(0x100);
HANDLE const ERR_HANDLE = reinterpret_cast<HANDLE>(0x200);

struct Fake {
    bool console = false;         // GetConsoleMode succeeds
    DWORD most = 0xFFFFFFFF;      // the most one WriteFile takes
    DWORD fail_with = 0;          // WriteFile fails with this error
    int file_calls = 0;
    HANDLE last_handle = nullptr;
    std::string file;             // what WriteFile took
    std::wstring shown;           // what WriteConsoleW showed
};
Fake FAKE;

HANDLE fake_GetStdHandle(DWORD which)
{
    return which == STD_OUTPUT_HANDLE ? OUT_HANDLE : ERR_HANDLE;
}

BOOL fake_GetConsoleMode(HANDLE, LPDWORD mode)
{
    *mode = 3;
    return FAKE.console;
}

BOOL fake_WriteConsoleW(HANDLE handle, const VOID *text, DWORD count, LPDWORD written, LPVOID)
{
    FAKE.last_handle = handle;
    FAKE.shown.append(static_cast<const wchar_t *>(text), count);
    *written = count;
    return TRUE;
}

BOOL fake_WriteFile(HANDLE handle, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED)
{
    FAKE.file_calls++;
    FAKE.last_handle = handle;
    if (FAKE.fail_with != 0) {
        SetLastError(FAKE.fail_with);
        return FALSE;
    }
    const DWORD n = count < FAKE.most ? count : FAKE.most;
    FAKE.file.append(static_cast<const char *>(bytes), n);
    *written = n;
    return TRUE;
}

} // namespace

#define GetStdHandle fake_GetStdHandle
#define GetConsoleMode fake_GetConsoleMode
#define WriteConsoleW fake_WriteConsoleW
#define WriteFile fake_WriteFile
#include "platform/os_windows.cpp"
#undef GetStdHandle
#undef GetConsoleMode
#undef WriteConsoleW
#undef WriteFile

namespace {

int FAILURES = 0;

void check(bool ok, const char *what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    FAILURES += !ok;
}

std::wstring wide(const std::string &utf8)
{
    std::wstring out(utf8.size() + 1, L'\0');
    out.resize(size_t(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], int(out.size()))));
    return out;
}

} // namespace

int main()
{
    // Into a file or a pipe: the bytes as they stand, 8 KiB in one call.
    const std::string packed(8192, 'x');
    FAKE = Fake{};
    check(os_write(OS_STANDARD_OUTPUT, packed.data(), packed.size()) == 0 && FAKE.file == packed &&
              FAKE.file_calls == 1 && FAKE.last_handle == OUT_HANDLE,
          "a write of 8 KiB into a file is one WriteFile call, on standard output's handle");

    // A WriteFile that takes part goes on from where it stopped.
    std::string text;
    for (int i = 0; i < 1000; i++)
        text += char('a' + i % 26);
    FAKE = Fake{};
    FAKE.most = 7;
    check(os_write(OS_STANDARD_ERROR, text.data(), text.size()) == 0 && FAKE.file == text &&
              FAKE.last_handle == ERR_HANDLE,
          "short WriteFile calls on standard error's handle: every byte once, in order");

    // A reader that has gone: EPIPE, as POSIX says it.
    FAKE = Fake{};
    FAKE.fail_with = ERROR_BROKEN_PIPE;
    check(os_write(OS_STANDARD_OUTPUT, "abc", 3) == EPIPE, "ERROR_BROKEN_PIPE is EPIPE");
    FAKE.fail_with = ERROR_NO_DATA;
    check(os_write(OS_STANDARD_OUTPUT, "abc", 3) == EPIPE, "ERROR_NO_DATA is EPIPE");
    FAKE.fail_with = ERROR_DISK_FULL;
    check(os_write(OS_STANDARD_OUTPUT, "abc", 3) == ENOSPC, "ERROR_DISK_FULL is ENOSPC");

    // A console is written its characters, never its bytes; a character of
    // four bytes (a surrogate pair) or of three across the boundary of a
    // piece of the conversion comes whole.
    for (size_t before : {size_t(4093), size_t(4094), size_t(4095), size_t(4096)}) {
        for (const char *character : {"\xF0\x9F\x98\x80", "\xE6\x97\xA5"}) {
            const std::string line = std::string(before, 'a') + character + "b\xD0\x9F\n" + std::string(5000, 'c');
            FAKE = Fake{};
            FAKE.console = true;
            const int error = os_write(OS_STANDARD_ERROR, line.data(), line.size());
            char what[128];
            std::snprintf(what, sizeof what, "a console shows the characters: %zu bytes, then a %zu-byte character",
                          before, std::strlen(character));
            check(error == 0 && FAKE.file_calls == 0 && FAKE.shown == wide(line) && FAKE.last_handle == ERR_HANDLE,
                  what);
        }
    }
    std::printf("%d failed\n", FAILURES);
    return FAILURES == 0 ? 0 : 1;
}
