// SHA-1 (FIPS 180-1), computed by the standard's alternate method: a 16-word
// circular message schedule updated in place instead of an 80-word expansion.
#include "digest/byte_order.h"
#include "digest/sha1.h"

#include <bit>
#include <cstring>

namespace {

// The message schedule W of the portable compression, which writes all 16
// words before reading any, so nothing carries over between blocks; being
// static, it makes the engine non-reentrant.
uint32_t SHA_SCHEDULE[16];

constexpr uint32_t K_00_19 = SHA_K[0];
constexpr uint32_t K_20_39 = SHA_K[1];
constexpr uint32_t K_40_59 = SHA_K[2];
constexpr uint32_t K_60_79 = SHA_K[3];

// Choice and majority in forms that need one operation fewer than the
// textbook ones.
inline uint32_t sha_choice(uint32_t b, uint32_t c, uint32_t d) { return ((c ^ d) & b) ^ d; }
inline uint32_t sha_parity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
inline uint32_t sha_majority(uint32_t b, uint32_t c, uint32_t d) { return ((c ^ d) & b) ^ (c & d); }

// W[t] for t >= 16, from W[t-3], W[t-8], W[t-14] and W[t-16], into slot t mod 16.
inline uint32_t sha_expand(int s)
{
    uint32_t w = SHA_SCHEDULE[(s + 13) & 15] ^ SHA_SCHEDULE[(s + 8) & 15] ^
                 SHA_SCHEDULE[(s + 2) & 15] ^ SHA_SCHEDULE[s];
    SHA_SCHEDULE[s] = std::rotl(w, 1);
    return SHA_SCHEDULE[s];
}

// One step. Instead of moving a..e down one place per step, the callers
// rotate the names, so only e (the new a) and b (the new c) change here.
inline void sha_step(uint32_t f, uint32_t k, uint32_t w, uint32_t a, uint32_t &b, uint32_t &e)
{
    e += std::rotl(a, 5) + f + k + w;
    b = std::rotl(b, 30);
}

// The block's bytes, copied in as they come, as the standard's big-endian
// words: a little-endian host reverses each word; a big-endian one already
// holds them so. Decided by the compiler. The same reversal turns the words
// back into the bytes.
inline void host_to_big_endian(uint32_t words[16])
{
    if constexpr (std::endian::native == std::endian::little)
        byte_reverse(words, 64);
}

inline void count_blocks(ShaContext *context, uint32_t blocks)
{
    if ((context->blocks_lo += blocks) < blocks)
        context->blocks_hi++;
}

} // namespace

CompressFn SHA1_IN_USE = sha_compress_portable;

void byte_reverse(uint32_t *words, uint32_t byte_count)
{
    for (uint32_t i = 0; i < byte_count / 4; i++)
        words[i] = __builtin_bswap32(words[i]);
}

void sha_init(ShaContext *context)
{
    context->bit_count = 0;
    context->blocks_hi = 0;
    context->blocks_lo = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
    std::memcpy(context->state, SHA_INITIAL, sizeof context->state);
}

void sha_transform(ShaContext *context)
{
    // The compressions take message bytes: the words go back to the bytes
    // they stand for, in a copy, so that the buffer still holds the words.
    uint32_t block[16];
    std::memcpy(block, context->buffer, sizeof block);
    host_to_big_endian(block);
    SHA1_IN_USE(context->state, reinterpret_cast<const unsigned char *>(block), 1);
}

namespace {

// The portable compression of one block.
void sha_compress_block(uint32_t *state, const unsigned char *block)
{
    for (int i = 0; i < 16; i++)
        SHA_SCHEDULE[i] = load_be32(block + 4 * i);

    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    uint32_t e = state[4];

    sha_step(sha_choice(b, c, d), K_00_19, SHA_SCHEDULE[0], a, b, e);
    sha_step(sha_choice(a, b, c), K_00_19, SHA_SCHEDULE[1], e, a, d);
    sha_step(sha_choice(e, a, b), K_00_19, SHA_SCHEDULE[2], d, e, c);
    sha_step(sha_choice(d, e, a), K_00_19, SHA_SCHEDULE[3], c, d, b);
    sha_step(sha_choice(c, d, e), K_00_19, SHA_SCHEDULE[4], b, c, a);
    sha_step(sha_choice(b, c, d), K_00_19, SHA_SCHEDULE[5], a, b, e);
    sha_step(sha_choice(a, b, c), K_00_19, SHA_SCHEDULE[6], e, a, d);
    sha_step(sha_choice(e, a, b), K_00_19, SHA_SCHEDULE[7], d, e, c);
    sha_step(sha_choice(d, e, a), K_00_19, SHA_SCHEDULE[8], c, d, b);
    sha_step(sha_choice(c, d, e), K_00_19, SHA_SCHEDULE[9], b, c, a);
    sha_step(sha_choice(b, c, d), K_00_19, SHA_SCHEDULE[10], a, b, e);
    sha_step(sha_choice(a, b, c), K_00_19, SHA_SCHEDULE[11], e, a, d);
    sha_step(sha_choice(e, a, b), K_00_19, SHA_SCHEDULE[12], d, e, c);
    sha_step(sha_choice(d, e, a), K_00_19, SHA_SCHEDULE[13], c, d, b);
    sha_step(sha_choice(c, d, e), K_00_19, SHA_SCHEDULE[14], b, c, a);
    sha_step(sha_choice(b, c, d), K_00_19, SHA_SCHEDULE[15], a, b, e);
    sha_step(sha_choice(a, b, c), K_00_19, sha_expand(0), e, a, d);
    sha_step(sha_choice(e, a, b), K_00_19, sha_expand(1), d, e, c);
    sha_step(sha_choice(d, e, a), K_00_19, sha_expand(2), c, d, b);
    sha_step(sha_choice(c, d, e), K_00_19, sha_expand(3), b, c, a);

    sha_step(sha_parity(b, c, d), K_20_39, sha_expand(4), a, b, e);
    sha_step(sha_parity(a, b, c), K_20_39, sha_expand(5), e, a, d);
    sha_step(sha_parity(e, a, b), K_20_39, sha_expand(6), d, e, c);
    sha_step(sha_parity(d, e, a), K_20_39, sha_expand(7), c, d, b);
    sha_step(sha_parity(c, d, e), K_20_39, sha_expand(8), b, c, a);
    sha_step(sha_parity(b, c, d), K_20_39, sha_expand(9), a, b, e);
    sha_step(sha_parity(a, b, c), K_20_39, sha_expand(10), e, a, d);
    sha_step(sha_parity(e, a, b), K_20_39, sha_expand(11), d, e, c);
    sha_step(sha_parity(d, e, a), K_20_39, sha_expand(12), c, d, b);
    sha_step(sha_parity(c, d, e), K_20_39, sha_expand(13), b, c, a);
    sha_step(sha_parity(b, c, d), K_20_39, sha_expand(14), a, b, e);
    sha_step(sha_parity(a, b, c), K_20_39, sha_expand(15), e, a, d);
    sha_step(sha_parity(e, a, b), K_20_39, sha_expand(0), d, e, c);
    sha_step(sha_parity(d, e, a), K_20_39, sha_expand(1), c, d, b);
    sha_step(sha_parity(c, d, e), K_20_39, sha_expand(2), b, c, a);
    sha_step(sha_parity(b, c, d), K_20_39, sha_expand(3), a, b, e);
    sha_step(sha_parity(a, b, c), K_20_39, sha_expand(4), e, a, d);
    sha_step(sha_parity(e, a, b), K_20_39, sha_expand(5), d, e, c);
    sha_step(sha_parity(d, e, a), K_20_39, sha_expand(6), c, d, b);
    sha_step(sha_parity(c, d, e), K_20_39, sha_expand(7), b, c, a);

    sha_step(sha_majority(b, c, d), K_40_59, sha_expand(8), a, b, e);
    sha_step(sha_majority(a, b, c), K_40_59, sha_expand(9), e, a, d);
    sha_step(sha_majority(e, a, b), K_40_59, sha_expand(10), d, e, c);
    sha_step(sha_majority(d, e, a), K_40_59, sha_expand(11), c, d, b);
    sha_step(sha_majority(c, d, e), K_40_59, sha_expand(12), b, c, a);
    sha_step(sha_majority(b, c, d), K_40_59, sha_expand(13), a, b, e);
    sha_step(sha_majority(a, b, c), K_40_59, sha_expand(14), e, a, d);
    sha_step(sha_majority(e, a, b), K_40_59, sha_expand(15), d, e, c);
    sha_step(sha_majority(d, e, a), K_40_59, sha_expand(0), c, d, b);
    sha_step(sha_majority(c, d, e), K_40_59, sha_expand(1), b, c, a);
    sha_step(sha_majority(b, c, d), K_40_59, sha_expand(2), a, b, e);
    sha_step(sha_majority(a, b, c), K_40_59, sha_expand(3), e, a, d);
    sha_step(sha_majority(e, a, b), K_40_59, sha_expand(4), d, e, c);
    sha_step(sha_majority(d, e, a), K_40_59, sha_expand(5), c, d, b);
    sha_step(sha_majority(c, d, e), K_40_59, sha_expand(6), b, c, a);
    sha_step(sha_majority(b, c, d), K_40_59, sha_expand(7), a, b, e);
    sha_step(sha_majority(a, b, c), K_40_59, sha_expand(8), e, a, d);
    sha_step(sha_majority(e, a, b), K_40_59, sha_expand(9), d, e, c);
    sha_step(sha_majority(d, e, a), K_40_59, sha_expand(10), c, d, b);
    sha_step(sha_majority(c, d, e), K_40_59, sha_expand(11), b, c, a);

    sha_step(sha_parity(b, c, d), K_60_79, sha_expand(12), a, b, e);
    sha_step(sha_parity(a, b, c), K_60_79, sha_expand(13), e, a, d);
    sha_step(sha_parity(e, a, b), K_60_79, sha_expand(14), d, e, c);
    sha_step(sha_parity(d, e, a), K_60_79, sha_expand(15), c, d, b);
    sha_step(sha_parity(c, d, e), K_60_79, sha_expand(0), b, c, a);
    sha_step(sha_parity(b, c, d), K_60_79, sha_expand(1), a, b, e);
    sha_step(sha_parity(a, b, c), K_60_79, sha_expand(2), e, a, d);
    sha_step(sha_parity(e, a, b), K_60_79, sha_expand(3), d, e, c);
    sha_step(sha_parity(d, e, a), K_60_79, sha_expand(4), c, d, b);
    sha_step(sha_parity(c, d, e), K_60_79, sha_expand(5), b, c, a);
    sha_step(sha_parity(b, c, d), K_60_79, sha_expand(6), a, b, e);
    sha_step(sha_parity(a, b, c), K_60_79, sha_expand(7), e, a, d);
    sha_step(sha_parity(e, a, b), K_60_79, sha_expand(8), d, e, c);
    sha_step(sha_parity(d, e, a), K_60_79, sha_expand(9), c, d, b);
    sha_step(sha_parity(c, d, e), K_60_79, sha_expand(10), b, c, a);
    sha_step(sha_parity(b, c, d), K_60_79, sha_expand(11), a, b, e);
    sha_step(sha_parity(a, b, c), K_60_79, sha_expand(12), e, a, d);
    sha_step(sha_parity(e, a, b), K_60_79, sha_expand(13), d, e, c);
    sha_step(sha_parity(d, e, a), K_60_79, sha_expand(14), c, d, b);
    sha_step(sha_parity(c, d, e), K_60_79, sha_expand(15), b, c, a);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

} // namespace

void sha_compress_portable(uint32_t *state, const unsigned char *data, size_t blocks)
{
    for (; blocks != 0; blocks--, data += 64)
        sha_compress_block(state, data);
}

int sha_update(ShaContext *context, const unsigned char *data, uint32_t nbits)
{
    auto *bytes = reinterpret_cast<unsigned char *>(context->buffer);
    uint32_t have = context->bit_count / 8;

    // In 64 bits: with up to 504 bits held, the longest call the 32-bit
    // count allows would wrap a 32-bit sum.
    if (uint64_t(context->bit_count) + nbits >= 512) {
        // The held bytes completed to a block, then whole blocks compressed
        // where they lie, all in one call.
        if (have != 0) {
            uint32_t need = 64 - have;
            std::memcpy(bytes + have, data, need);
            SHA1_IN_USE(context->state, bytes, 1);
            count_blocks(context, 1);
            data += need;
            nbits -= 8 * need;
            have = 0;
        }
        uint32_t blocks = nbits / 512;
        if (blocks != 0) {
            SHA1_IN_USE(context->state, data, blocks);
            count_blocks(context, blocks);
            data += 64 * size_t(blocks);
            nbits -= 512 * blocks;
        }
        context->bit_count = 0;
    }
    if (nbits == 0)
        return 0;
    std::memcpy(bytes + have, data, (nbits + 7) / 8);
    context->bit_count += nbits;
    return 0;
}

void sha_update_beside(ShaContext *context, CheckContext *check, FusedFn fused, const unsigned char *data,
                       uint32_t blocks)
{
    fused(context->state, check, data, blocks);
    count_blocks(context, blocks);
}

int sha_final(ShaContext *context)
{
    uint32_t n = context->bit_count;
    uint32_t i = n / 32;
    uint32_t r = n % 32;

    // The held bytes made big-endian words; the mask sets the terminating 1
    // bit and clears whatever stale bytes follow it.
    host_to_big_endian(context->buffer);
    context->buffer[i] = (context->buffer[i] | (0x80000000u >> r)) & (0xFFFFFFFFu << (31 - r));
    for (uint32_t j = i + 1; j < 16; j++)
        context->buffer[j] = 0;

    // No room for the 64-bit length: it goes into a block of its own.
    if (i >= 14) {
        sha_transform(context);
        for (int j = 0; j < 14; j++)
            context->buffer[j] = 0;
    }
    context->buffer[14] = (context->blocks_hi << 9) | (context->blocks_lo >> 23);
    context->buffer[15] = (context->blocks_lo << 9) + n;
    sha_transform(context);
    return 0;
}
