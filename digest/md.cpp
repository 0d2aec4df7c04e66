// What the MD5 and MD4 engines share: the context set-up, and the update
// and final around a compression (RFC 1321 section 3 and RFC 1320 section
// 3 pad and count alike). The byte routines are inline, in md.h.
#include "digest/md.h"

namespace {

const unsigned char MD_PADDING[64] = {0x80};

} // namespace

void md_init(MdContext *context)
{
    // RFC 1321 section 3.3; RFC 1320 uses the same words.
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = 0;
    context->count[1] = 0;
}

namespace {

void count_bytes(MdContext *context, uint32_t length)
{
    context->count[0] += length << 3;
    if (context->count[0] < (length << 3))
        context->count[1]++;
    context->count[1] += length >> 29;
}

} // namespace

void md_update(MdContext *context, CompressFn compress, const unsigned char *input, uint32_t length)
{
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    count_bytes(context, length);

    uint32_t part = 64 - index;
    uint32_t i = 0;
    if (index != 0 && length >= part) {
        md_memcpy(&context->buffer[index], input, part);
        compress(context->state, context->buffer, 1);
        i = part;
        index = 0;
    }
    if (index == 0) {
        // Whole blocks of the caller's input are compressed where they lie,
        // all in one call.
        uint32_t blocks = (length - i) / 64;
        compress(context->state, &input[i], blocks);
        i += 64 * blocks;
    }
    md_memcpy(&context->buffer[index], &input[i], length - i);
}

void md_update_beside(MdContext *context, CheckContext *check, FusedFn fused, const unsigned char *input,
                      uint32_t blocks)
{
    count_bytes(context, 64 * blocks);
    fused(context->state, check, input, blocks);
}

void md_final(MdDigest *digest, MdContext *context, CompressFn compress)
{
    unsigned char bits[8];
    md_encode(bits, context->count, 8);

    // Pad to 56 bytes mod 64, then append the 64-bit length in bits.
    uint32_t index = (context->count[0] >> 3) & 0x3F;
    uint32_t pad_length = index < 56 ? 56 - index : 120 - index;
    md_update(context, compress, MD_PADDING, pad_length);
    md_update(context, compress, bits, 8);

    md_encode(digest->bytes, context->state, 16);
    md_memset(reinterpret_cast<unsigned char *>(context), 0, sizeof *context);
}
