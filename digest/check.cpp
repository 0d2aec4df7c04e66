// The check's update and final around its NH level, the portable NH, and
// the polynomial level (check.h).
#include "digest/check.h"

#include <cstring>

#include "digest/byte_order.h"

CheckKey CHECK_KEY;
CompressFn CHECK_IN_USE = check_compress_portable;

namespace {

// a * b, all 128 bits of it.
void multiply_64(uint64_t a, uint64_t b, uint64_t *high, uint64_t *low)
{
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    Wide product = Wide(a) * b;
    *high = static_cast<uint64_t>(product >> 64);
    *low = static_cast<uint64_t>(product);
#else
    // Four 32-bit products where the compiler has no 128-bit type (32-bit
    // processors).
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    *low = (middle << 32) | (p00 & 0xFFFFFFFF);
    *high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32);
#endif
}

constexpr uint64_t LOW_63 = (uint64_t(1) << 63) - 1;

// t2:t1:t0 (below 2^192) reduced modulo 2^127 - 1 to below 2^127, into
// sum (high word first): 2^127 is 1 there, so the bits from 127 up are
// added to those below, twice.
void reduce(uint64_t t2, uint64_t t1, uint64_t t0, uint64_t sum[2])
{
    const uint64_t over_low = (t1 >> 63) | (t2 << 1), over_high = t2 >> 63;
    uint64_t low = t0 + over_low;
    uint64_t high = (t1 & LOW_63) + over_high + (low < over_low);
    // Below 2^127 + 2^66 now: what is left above bit 126 is at most a few.
    const uint64_t again = high >> 63;
    high &= LOW_63;
    low += again;
    high += low < again;
    sum[0] = high;
    sum[1] = low;
}

// sum = (sum + e) * r modulo 2^127 - 1: one step of Horner's rule.
void absorb(uint64_t sum[2], uint64_t e)
{
    const uint64_t low = sum[1] + e;
    const uint64_t high = sum[0] + (low < e);
    uint64_t p1_high, p1_low, p2_high, p2_low;
    multiply_64(low, CHECK_KEY.r, &p1_high, &p1_low);
    multiply_64(high, CHECK_KEY.r, &p2_high, &p2_low);
    const uint64_t t1 = p1_high + p2_low;
    reduce(p2_high + (t1 < p2_low), t1, p1_low, sum);
}

// Blocks that reach no further than their chunk's end, and the chunk ended
// if they reach it.
void run_blocks(CheckContext *context, const unsigned char *data, size_t blocks)
{
    CHECK_IN_USE(context->state, data, blocks);
    if (context->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK == 0)
        check_end_chunk(context);
}

} // namespace

void check_end_chunk(CheckContext *context)
{
    absorb(context->sum, check_lane(context->state, CHECK_LANE_A));
    absorb(context->sum, check_lane(context->state, CHECK_LANE_B));
    for (size_t word = CHECK_LANE_A; word < CHECK_BLOCK_INDEX; word++)
        context->state[word] = 0;
}

void check_set_key(const unsigned char bytes[CHECK_KEY_BYTES])
{
    for (size_t i = 0; i < CHECK_NH_KEY_WORDS; i++)
        CHECK_KEY.nh[i] = load_le32(bytes + 4 * i);
    for (size_t i = 0; i < CHECK_CHUNK / 4; i++)
        CHECK_KEY.nh_shifted[i] = CHECK_KEY.nh[i + 4];
    const unsigned char *r = bytes + 4 * CHECK_NH_KEY_WORDS;
    CHECK_KEY.r = uint64_t(load_le32(r)) | uint64_t(load_le32(r + 4)) << 32;
}

void check_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint64_t a = 0, b = 0;
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    for (; blocks != 0; blocks--, data += CHECK_BLOCK) {
        const uint32_t *k = CHECK_KEY.nh + 8 * index;
        for (int i = 0; i < 8; i += 2) {
            const uint32_t m0 = load_le32(data + 4 * i), m1 = load_le32(data + 4 * i + 4);
            a += uint64_t(uint32_t(m0 + k[i])) * uint32_t(m1 + k[i + 1]);
            // The second lane: the key 16 bytes on.
            b += uint64_t(uint32_t(m0 + k[i + 4])) * uint32_t(m1 + k[i + 5]);
        }
        index = (index + 1) % CHECK_BLOCKS_PER_CHUNK;
    }
    check_end_run(state, a, b, index);
}

void check_init(CheckContext *context)
{
    std::memset(context, 0, sizeof *context);
}

void check_update(CheckContext *context, const unsigned char *input, size_t length)
{
    const size_t index = context->length % CHECK_BLOCK;
    context->length += length;
    if (index != 0) {
        const size_t part = CHECK_BLOCK - index;
        if (length < part) {
            std::memcpy(context->buffer + index, input, length);
            return;
        }
        std::memcpy(context->buffer + index, input, part);
        run_blocks(context, context->buffer, 1);
        input += part;
        length -= part;
    }
    // Whole blocks where they lie, a chunk's end at a time.
    while (length >= CHECK_BLOCK) {
        const size_t to_end = CHECK_BLOCKS_PER_CHUNK - context->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
        const size_t blocks = length / CHECK_BLOCK < to_end ? length / CHECK_BLOCK : to_end;
        run_blocks(context, input, blocks);
        input += blocks * CHECK_BLOCK;
        length -= blocks * CHECK_BLOCK;
    }
    std::memcpy(context->buffer, input, length);
}

void check_final(unsigned char out[CHECK_BYTES], CheckContext *context)
{
    const size_t rest = context->length % CHECK_BLOCK;
    if (rest != 0) {
        std::memset(context->buffer + rest, 0, CHECK_BLOCK - rest);
        run_blocks(context, context->buffer, 1);
    }
    if (context->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK != 0)
        check_end_chunk(context);
    // The length last, a term of its own; then the one value of the sum
    // that is not below p.
    uint64_t *sum = context->sum;
    const uint64_t low = sum[1] + context->length;
    reduce(0, sum[0] + (low < context->length), low, sum);
    if (sum[0] == LOW_63 && sum[1] == ~uint64_t(0))
        sum[0] = sum[1] = 0;
    for (int i = 0; i < 8; i++) {
        out[i] = static_cast<unsigned char>(sum[0] >> (56 - 8 * i));
        out[8 + i] = static_cast<unsigned char>(sum[1] >> (56 - 8 * i));
    }
}
