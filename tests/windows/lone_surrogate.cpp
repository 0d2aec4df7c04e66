// Runs the quilk.exe named by its first argument with a command line that
// holds a lone surrogate (U+D800 with no partner), which Windows allows but
// which has no UTF-8 form, and exits with quilk's status. Built for the
// Wine tests only.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    static wchar_t line[1024];
    // quilk -s a<U+D800>b   or   quilk a<U+D800>b.txt
    std::swprintf(line, 1024, L"\"%hs\" %hs a\xD800%hs", argv[1], argv[2], argc > 3 ? argv[3] : "b");
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
        return 3;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 4;
    GetExitCodeProcess(process.hProcess, &status);
    return static_cast<int>(status);
}
