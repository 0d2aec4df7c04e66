// The check's NH level with NEON, a version of check_compress_portable
// (check_nh_neon.h): two blocks a turn of the loop, into two pairs of sums,
// so that each multiply-accumulate waits on the one two blocks back.
#include "digest/check.h"
#include "digest/check_nh_neon.h"

void check_compress_neon(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32_t index = state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK;
    uint64x2_t a = NhNeonLanes::zero(), b = a, a2 = a, b2 = a;
    while (blocks != 0) {
        // Up to the chunk's end, where the key starts again.
        const size_t run = blocks < CHECK_BLOCKS_PER_CHUNK - index ? blocks : CHECK_BLOCKS_PER_CHUNK - index;
        const uint32_t *k = CHECK_KEY.nh + 8 * index, *kb = CHECK_KEY.nh_shifted + 8 * index;
        size_t i = 0;
        for (; i + 2 <= run; i += 2, data += 2 * CHECK_BLOCK, k += 16, kb += 16) {
            const NhNeonLanes::V m = NhNeonLanes::load(data), m2 = NhNeonLanes::load(data + CHECK_BLOCK);
            a = NhNeonLanes::pairs(a, m, k);
            b = NhNeonLanes::pairs(b, m, kb);
            a2 = NhNeonLanes::pairs(a2, m2, k + 8);
            b2 = NhNeonLanes::pairs(b2, m2, kb + 8);
        }
        if (i < run) {
            const NhNeonLanes::V m = NhNeonLanes::load(data);
            a = NhNeonLanes::pairs(a, m, k);
            b = NhNeonLanes::pairs(b, m, kb);
            data += CHECK_BLOCK;
        }
        index = static_cast<uint32_t>((index + run) % CHECK_BLOCKS_PER_CHUNK);
        blocks -= run;
    }
    check_end_run(state, NhNeonLanes::sum(vaddq_u64(a, a2)), NhNeonLanes::sum(vaddq_u64(b, b2)), index);
}
