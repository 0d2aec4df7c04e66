// quilk: SHA-1, MD5, MD4 and CRC-32 of files, SHA-1 of a string, and the
// SHA-1 self-test and time trial.
#include <cstdlib>
#include <cstring>

#include "cli/quilk.h"
#include "cli/trial.h"
#include "platform/os.h"
#include "passes/passes.h"
#include "output/print.h"

namespace {

// The walk prints the lines of these engines, each from its pass below; an
// engine whose record gives it a line needs its pass and its call here.
static_assert(FEED_ALL == (FEED_SHA1 | FEED_MD5 | FEED_MD4 | FEED_CRC32),
              "every engine with a line needs its pass in digest_file");

// All four passes of one file, each printing its own line but the SHA-1
// pass, whose line (or Can't open) is the walk's. When the SHA-1 pass
// cannot open or read the file, the other three do not run; once a pass
// finds that the file has changed, neither do the rest, nor once standard
// output has failed (on a terminal, each line is written when done).
// Returns nonzero when any pass failed.
int digest_file(const char *name)
{
    ShaDigest sha;
    FirstPass first;
    int status = sha_file(name, &sha, &first);
    if (status == PASS_CANT_OPEN)
        print_cant_open_line(name);
    if (status != PASS_OK)
        return 1;
    print_sha_line(name, &sha);
    if (output_error() != 0)
        return 1;

    int md5 = md5_file(name, &first);
    if (md5 == PASS_CHANGED || output_error() != 0)
        return 1;
    int md4 = md4_file(name, &first);
    if (md4 == PASS_CHANGED || output_error() != 0)
        return 1;
    int crc32 = crc32_step(name, &first);
    return md5 != PASS_OK || md4 != PASS_OK || crc32 != PASS_OK;
}

void digest_string(const char *text)
{
    ShaDigest digest;
    sha_string(text, &digest);
    print_string_line(text, &digest);
}

// Output that could not be written must not end in a status of 0. The
// reason is the one the first failing write gave.
int finish(int status)
{
    print_flush();
    if (output_error() != 0) {
        report_text("quilk: write error: ", std::strerror(output_error()), "");
        return 1;
    }
    return status;
}

} // namespace

int quilk_main(int argc, char *argv[], const int *match_directory_length)
{
    print_start();
    if (argc == 1) {
        print_text("Usage:  quilk [-v] [-t] [-s [string]] [filename(s)...]\n");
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
            failed |= sha_self_test();
        } else {
            os_set_match_directory_length(match_directory_length != nullptr ? match_directory_length[i] : -1);
            failed |= digest_file(word);
        }
        print_unit_end();
        // Output that cannot be written ends the walk: a reader that has
        // gone, or a full disk, gets no more work done.
        if (output_error() != 0)
            break;
    }
    return finish(failed ? 1 : 0);
}
