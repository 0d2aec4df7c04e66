// MD4 message digest (RFC 1320).
#include "digest/md4_rounds.h"

// Plugs MD4's rounds into the shared block loop, update and final, reading this pointer afresh at
// each call.
CompressFn MD4_IN_USE = md4_compress_portable;

void md4_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    md_compress_blocks<md4_rounds>(state, data, blocks);
}

void md4_update(MdContext *context, const unsigned char *input, uint32_t length)
{
    md_update(context, MD4_IN_USE, input, length);
}

// md_final zeroes the context, chaining words included, so md_init must run before another
// message.
void md4_final(MdDigest *digest, MdContext *context)
{
    md_final(digest, context, MD4_IN_USE);
}
