// The CRC-32 pass over a file, and the step that prints its line.
#include <cerrno>

#include "digest/crc32.h"
#include "passes/passes.h"
#include "passes/print.h"

int crc32_file(const char *name, uint32_t *crc, const PassExpected *expected)
{
    // The engine takes each read whole, having no piece size of its own,
    // but cut to RACE_PIECE while its race is open.
    PassState state;
    pass_start(&state, FEED_CRC32);
    int status = PASS_OK;
    if (expected != nullptr) {
        status = pass_again(name, PASS_READ_SIZE, &state, expected);
    } else {
        bool fed_all = false;
        PassExpected first;
        status = pass_first(name, PASS_READ_SIZE, &state, &fed_all, &first);
    }
    if (status == PASS_CANT_OPEN)
        report_error(name, errno);
    if (status != PASS_OK)
        return status;
    *crc = ~state.crc;
    return PASS_OK;
}

int crc32_step(const char *name, const FirstPass *first)
{
    uint32_t crc = 0;
    int status = PASS_OK;
    if (first->has_every_digest) {
        for (int i = 0; i < 4; i++)
            crc = crc << 8 | first->digest[ENGINE_CRC32][i];
    } else {
        status = crc32_file(name, &crc, &first->expected);
    }
    if (status == PASS_OK)
        print_crc_line(name, crc);
    return status;
}
