// MD5 and MD4 of a file, each printing its own line.
#include <cerrno>
#include <cstring>

#include "output/print.h"
#include "passes/passes.h"

namespace {

// The pieces the passes cut each read into for the engines, one update call
// each: 1024 bytes, whose edges the tests' splits keep. No digest depends on
// them; see SHA_PIECE.
constexpr size_t MD_PIECE = 1024;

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
