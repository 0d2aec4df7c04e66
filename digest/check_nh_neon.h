// The check's NH on NEON (Advanced SIMD), for the NEON version and the fused
// ARMv8 ones: each 32-byte block's words taken apart, even and odd (UZP1,
// UZP2), so that UMLAL and UMLAL2 multiply each pair's two words and add
// the products, two pairs an instruction; the key's words apart the same
// way, by LD2. Included by ARM64 versions only; NEON is in every ARMv8-A
// processor that runs a general-purpose system, so no target is named.
#pragma once

#include <arm_neon.h>

#include <bit>

#include "digest/check_nh_run.h"

static_assert(std::endian::native == std::endian::little, "the check's NEON code takes the words as they lie");

namespace {

struct NhNeonLanes {
    // A block's eight words: even (0, 2, 4, 6) and odd.
    struct V {
        uint32x4_t even;
        uint32x4_t odd;
    };
    using S = uint64x2_t;
    static S zero() { return vdupq_n_u64(0); }
    static V load(const unsigned char *p)
    {
        const uint32x4_t low = vreinterpretq_u32_u8(vld1q_u8(p)), high = vreinterpretq_u32_u8(vld1q_u8(p + 16));
        return {vuzp1q_u32(low, high), vuzp2q_u32(low, high)};
    }
    static S pairs(S sum, V m, const uint32_t *key)
    {
        const uint32x4x2_t k = vld2q_u32(key);
        const uint32x4_t even = vaddq_u32(m.even, k.val[0]), odd = vaddq_u32(m.odd, k.val[1]);
        return vmlal_high_u32(vmlal_u32(sum, vget_low_u32(even), vget_low_u32(odd)), even, odd);
    }
    static uint64_t sum(S s) { return vgetq_lane_u64(s, 0) + vgetq_lane_u64(s, 1); }
};
static_assert(sizeof(NhNeonLanes::V) == 32, "a block a load");

} // namespace
