// What the MD5 and MD4 engines share: the context set-up and the byte routines.
#include "digest/md.h"

#include <cstring>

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

void md_encode(unsigned char *output, const uint32_t *input, uint32_t length)
{
    for (uint32_t j = 0; 4 * j < length; j++) {
        output[4 * j] = static_cast<unsigned char>(input[j]);
        output[4 * j + 1] = static_cast<unsigned char>(input[j] >> 8);
        output[4 * j + 2] = static_cast<unsigned char>(input[j] >> 16);
        output[4 * j + 3] = static_cast<unsigned char>(input[j] >> 24);
    }
}

void md_decode(uint32_t *output, const unsigned char *input, uint32_t length)
{
    for (uint32_t j = 0; 4 * j < length; j++)
        output[j] = uint32_t(input[4 * j]) | uint32_t(input[4 * j + 1]) << 8 |
                    uint32_t(input[4 * j + 2]) << 16 | uint32_t(input[4 * j + 3]) << 24;
}

void md_memcpy(unsigned char *output, const unsigned char *input, uint32_t length)
{
    // memcpy must not see a null pointer, even with a length of 0.
    if (length != 0)
        std::memcpy(output, input, length);
}

void md_memset(unsigned char *output, int value, uint32_t length)
{
    auto byte = static_cast<unsigned char>(value);
    uint32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        output[i] = byte;
        output[i + 1] = byte;
        output[i + 2] = byte;
        output[i + 3] = byte;
    }
    for (; i < length; i++)
        output[i] = byte;
}
