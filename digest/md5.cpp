// MD5 message digest (RFC 1321).
#include "digest/md5_rounds.h"

// Runs MD5 updates and finals through one replaceable compression pointer, which starts at the
// portable version.
CompressFn MD5_IN_USE = md5_compress_portable;

void md5_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    md_compress_blocks<md5_rounds>(state, data, blocks);
}

void md5_update(MdContext *context, const unsigned char *input, uint32_t length)
{
    // The pointer is read at each call, so a changed version applies from the next one.
    md_update(context, MD5_IN_USE, input, length);
}

void md5_final(MdDigest *digest, MdContext *context)
{
    md_final(digest, context, MD5_IN_USE);
}
