// quilk: SHA-1, MD5, MD4 and CRC-32 of files, SHA-1 of a string, and the
// SHA-1 self-test and time trial.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/trial.h"
#ifdef _WIN32
#include "cli/windows_startup.h"
#endif
#include "passes/passes.h"

namespace {

// The CRC-32 line has no line end of its own: the next SHA-1 line, which
// starts with one, closes it.
int crc32_step(const char *name)
{
    uint32_t crc;
    int status = crc32_file(name, &crc);
    if (status == PASS_OK)
        std::printf("(CRC)  %15s:   %" PRIx32, name, crc);
    return status;
}

// All four passes of one file. When the SHA-1 pass cannot open or read it,
// the other three do not run. Returns nonzero when any pass failed.
int digest_file(const char *name)
{
    ShaDigest digest;
    int status = sha_file(name, &digest);
    if (status == PASS_CANT_OPEN)
        std::printf("Can't open \"%s\"\n", name);
    if (status != PASS_OK)
        return 1;

    std::printf("\n(SHA)  %15s:   ", name);
    print_sha_digest(digest.word);
    std::printf("\n");

    int failed = md5_file(name) != PASS_OK;
    failed |= md4_file(name) != PASS_OK;
    failed |= crc32_step(name) != PASS_OK;
    return failed;
}

void digest_string(const char *text)
{
    ShaDigest digest;
    sha_string(text, &digest);
    std::printf("\n(SHA) %15s:", text);
    print_sha_digest(digest.word);
    std::printf("\n");
}

// Output that could not be written must not end in a status of 0. The last
// flush is the one that fails for a full device or a closed descriptor.
int finish(int status)
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "quilk: write error: %s\n", std::strerror(errno));
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef _WIN32
    // No shell expands patterns here: the program does, before the walk.
    windows_build_arguments(&argc, &argv);
#endif
    if (argc == 1) {
        std::printf("Usage:  quilk [-v] [-t] [-s [string]] [filename(s)...]\n");
        std::exit(finish(1));
    }

    int failed = 0;
    for (int i = 1; i < argc; i++) {
        const char *word = argv[i];
        // -s is known by its first two bytes alone (-sfoo, -string).
        if (word[0] == '-' && word[1] == 's') {
            // A trailing -s has no string after it: digest the empty one.
            digest_string(i + 1 < argc ? argv[i + 1] : "");
            i++;
        } else if (std::strcmp(word, "-t") == 0) {
            time_trial_command();
        } else if (std::strcmp(word, "-v") == 0) {
            sha_self_test();
        } else {
            failed |= digest_file(word);
        }
    }
    return finish(failed ? 1 : 0);
}
