// MD5 and MD4 of a file, each printing its own line.
#include <cerrno>
#include <cstring>

#include "output/print.h"
#include "passes/passes.h"

namespace {

// The engines take each read whole, as the CRC-32 pass does: no digest
// depends on how its bytes are split, and one call a read runs the
// engine's loop without a return every 1 KiB. A read is cut to RACE_PIECE
// while the engine's race is open (versions/feed.h).
constexpr size_t MD_PIECE = PASS_READ_SIZE;

// The two passes differ only in the engine, ENGINE_MD5 or ENGINE_MD4.
int md_file(const char *name, Engine engine, const FirstPass *first)
{
    unsigned char digest[MAX_DIGEST_BYTES];
    const PassEnd end = first != nullptr ? pass_later(name, engine, MD_PIECE, first, digest)
                                         : pass_alone(name, engine, MD_PIECE, digest);
    if (end.status == PASS_OK) {
        MdDigest md;
        std::memcpy(md.bytes, digest, sizeof md.bytes);
        print_md_line(engine, name, &md);
    } else if (end.status == PASS_CANT_OPEN) {
        print_md_cant_open_line(name);
    }
    // A file that could not be opened has its line; a lease that was never
    // let go is said too, on standard error.
    if (end.status != PASS_OK && (end.status != PASS_CANT_OPEN || end.error == EWOULDBLOCK))
        report_pass_failure(name, end);
    return end.status;
}

} // namespace

int md5_file(const char *name, const FirstPass *first)
{
    return md_file(name, ENGINE_MD5, first);
}

int md4_file(const char *name, const FirstPass *first)
{
    return md_file(name, ENGINE_MD4, first);
}
