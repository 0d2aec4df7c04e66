// SHA-1 compression with the ARMv8 SHA-1 instructions, a version of
// sha_compress_portable (digest/compress.h). Compiled for them function by
// function and run only where the processor reports them; alone, and fused
// with the check's NH on NEON, which runs on other ports than SHA1C and
// friends.
#include <arm_neon.h>

#include <bit>

#include "digest/arm64_target.h"
#include "digest/check_nh_neon.h"
#include "digest/sha1.h"

namespace {

constexpr uint32_t K_00_19 = SHA_K[0];
constexpr uint32_t K_20_39 = SHA_K[1];
constexpr uint32_t K_40_59 = SHA_K[2];
constexpr uint32_t K_60_79 = SHA_K[3];

// W[t..t+3] from W[t-16..t-13] in m0, then m1, m2, and W[t-4..t-1] in m3.
QUILK_TARGET_ARM_SHA1 inline uint32x4_t next_words(uint32x4_t m0, uint32x4_t m1, uint32x4_t m2, uint32x4_t m3)
{
    return vsha1su1q_u32(vsha1su0q_u32(m0, m1, m2), m3);
}

// One block, W[0..15] in m[0..3] (A in lane 0 of abcd, W[t] in lane 0 of its
// group). Each SHA1C, SHA1P or SHA1M does four rounds; the E of the next four
// is the A of these, rotated (SHA1H), taken before they run.
QUILK_TARGET_ARM_SHA1 inline void compress(uint32x4_t &abcd, uint32_t &e, uint32x4_t m0, uint32x4_t m1, uint32x4_t m2, uint32x4_t m3)
{
    const uint32x4_t k0 = vdupq_n_u32(K_00_19);
    const uint32x4_t k1 = vdupq_n_u32(K_20_39);
    const uint32x4_t k2 = vdupq_n_u32(K_40_59);
    const uint32x4_t k3 = vdupq_n_u32(K_60_79);
    uint32x4_t start = abcd;
    uint32_t start_e = e;
    uint32x4_t w[4] = {m0, m1, m2, m3};

#pragma GCC unroll 20
    for (int group = 0; group < 20; group++) {
        if (group >= 4)
            w[group & 3] = next_words(w[group & 3], w[(group + 1) & 3], w[(group + 2) & 3], w[(group + 3) & 3]);
        uint32x4_t k = group < 5 ? k0 : group < 10 ? k1 : group < 15 ? k2 : k3;
        uint32x4_t wk = vaddq_u32(w[group & 3], k);
        uint32_t next_e = vsha1h_u32(vgetq_lane_u32(abcd, 0));
        if (group < 5)
            abcd = vsha1cq_u32(abcd, e, wk);
        else if (group < 10 || group >= 15)
            abcd = vsha1pq_u32(abcd, e, wk);
        else
            abcd = vsha1mq_u32(abcd, e, wk);
        e = next_e;
    }
    abcd = vaddq_u32(abcd, start);
    e += start_e;
}

// Sixteen message bytes as four big-endian words.
QUILK_TARGET_ARM_SHA1 inline uint32x4_t load_message(const unsigned char *p)
{
    uint8x16_t bytes = vld1q_u8(p);
    if constexpr (std::endian::native == std::endian::little)
        bytes = vrev32q_u8(bytes);
    return vreinterpretq_u32_u8(bytes);
}

} // namespace

QUILK_TARGET_ARM_SHA1 void sha_compress_armv8(uint32_t *state, const unsigned char *data, size_t blocks)
{
    uint32x4_t abcd = vld1q_u32(state);
    uint32_t e = state[4];
    for (; blocks != 0; blocks--, data += 64)
        compress(abcd, e, load_message(data), load_message(data + 16), load_message(data + 32),
                 load_message(data + 48));
    vst1q_u32(state, abcd);
    state[4] = e;
}

QUILK_TARGET_ARM_SHA1 void sha_check_compress_armv8(uint32_t *state, CheckContext *check, const unsigned char *data,
                                                    size_t blocks)
{
    CheckNhRun<NhNeonLanes> run = check_nh_run_start<NhNeonLanes>(check, blocks);
    uint32x4_t abcd = vld1q_u32(state);
    uint32_t e = state[4];
    for (; blocks != 0; blocks--, data += 64) {
        check_nh_run_64(&run, data);
        compress(abcd, e, load_message(data), load_message(data + 16), load_message(data + 32),
                 load_message(data + 48));
    }
    vst1q_u32(state, abcd);
    state[4] = e;
    check_nh_run_end(&run);
}
