// MD5 and MD4 of a file, each printing its own line.
#include <cstring>

#include "passes/passes.h"
#include "passes/print.h"

namespace {

// The pieces the passes cut each read into for the engines: 1024 bytes, the
// reads of the tool whose output quilk's follows. No digest depends on
// them; see SHA_PIECE.
constexpr size_t MD_PIECE = 1024;

// The two passes differ only in the engine, ENGINE_MD5 or ENGINE_MD4.
int md_file(const char *name, Engine engine, const FirstPass *first)
{
    MdDigest digest;
    if (first != nullptr && first->has_every_digest) {
        std::memcpy(digest.bytes, first->digest[engine], sizeof digest.bytes);
        print_md_line(engine, name, &digest);
        return PASS_OK;
    }
    PassState state;
    pass_start(&state, feed_bit(engine));
    int status = PASS_OK;
    if (first != nullptr) {
        status = pass_again(name, MD_PIECE, &state, &first->expected);
    } else {
        bool fed_all = false;
        PassExpected expected;
        status = pass_first(name, MD_PIECE, &state, &fed_all, &expected);
    }
    if (status == PASS_CANT_OPEN)
        print_md_cant_open_line(name);
    if (status != PASS_OK)
        return status;

    engine_finish(&state, engine, digest.bytes);
    print_md_line(engine, name, &digest);
    return PASS_OK;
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
