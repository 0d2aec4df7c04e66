// The CRC-32 pass over a file, and the step that prints its line.
#include "digest/byte_order.h"
#include "passes/passes.h"
#include "output/print.h"

int crc32_file(const char *name, uint32_t *crc, const FirstPass *first)
{
    // The engine takes each read whole, having no piece size of its own,
    // but cut to RACE_PIECE while its race is open.
    unsigned char digest[MAX_DIGEST_BYTES];
    const PassEnd end = first != nullptr ? pass_later(name, ENGINE_CRC32, PASS_READ_SIZE, first, digest)
                                         : pass_alone(name, ENGINE_CRC32, PASS_READ_SIZE, digest);
    // An open that failed too is reported as perror would.
    if (end.status != PASS_OK) {
        report_pass_failure(name, end);
        return end.status;
    }
    // The record's byte form: the value big-endian.
    *crc = load_be32(digest);
    return PASS_OK;
}

int crc32_step(const char *name, const FirstPass *first)
{
    uint32_t crc = 0;
    const int status = crc32_file(name, &crc, first);
    if (status == PASS_OK)
        print_crc_line(name, crc);
    return status;
}
