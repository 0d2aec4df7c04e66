// The check's NH (digest/check.h) over a fused version's run of 64-byte
// blocks, which may cross the check's chunk ends, on the vectors that Lanes
// gives (check_nh128.h: 128-bit, check_nh_neon.h: NEON, crc32_vpclmul.cpp:
// 512-bit): the two lanes' sums, and the index of the check's next block.
// Each chunk's sums go into the check as its end passes (so that no loop
// need stop there: CRC-32's folding cannot), and the check counts the run's
// bytes at its start.
//
// Lanes has S, the sums' type, and V, the message's; zero(), sums of 0;
// load(p), the message words at p, sizeof(V) bytes of them; pairs(sum, m,
// key), sum plus the products of each pair of words of m + key's; and
// sum(s), its 64-bit sums added.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/check.h"

// Each file that includes this has its own copy: each is built for its own
// instruction set, and one copy that the linker kept for all could hold
// instructions that another's processor lacks.
namespace {

template <typename Lanes>
struct CheckNhRun {
    typename Lanes::S a;
    typename Lanes::S b;
    uint32_t index;
    CheckContext *check;
};

template <typename Lanes>
inline CheckNhRun<Lanes> check_nh_run_start(CheckContext *check, size_t blocks)
{
    check->length += 64 * uint64_t(blocks);
    return {Lanes::zero(), Lanes::zero(), static_cast<uint32_t>(check->state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK),
            check};
}

// The run's sums into the check's state.
template <typename Lanes>
inline void check_nh_run_end(CheckNhRun<Lanes> *run)
{
    check_end_run(run->check->state, Lanes::sum(run->a), Lanes::sum(run->b), run->index % CHECK_BLOCKS_PER_CHUNK);
}

// The 64 bytes at data, two of the check's blocks, into both lanes: the
// keys of the two blocks lie side by side.
template <typename Lanes>
inline void check_nh_run_64(CheckNhRun<Lanes> *run, const unsigned char *data)
{
    constexpr size_t width = sizeof(typename Lanes::V);
    const uint32_t *k = CHECK_KEY.nh + 8 * run->index, *kb = CHECK_KEY.nh_shifted + 8 * run->index;
#pragma GCC unroll 4
    for (size_t i = 0; i < 64 / width; i++) {
        const typename Lanes::V m = Lanes::load(data + width * i);
        run->a = Lanes::pairs(run->a, m, k + width / 4 * i);
        run->b = Lanes::pairs(run->b, m, kb + width / 4 * i);
    }
    run->index += 2;
    if (run->index == CHECK_BLOCKS_PER_CHUNK) {
        check_nh_run_end(run);
        check_end_chunk(run->check);
        run->a = run->b = Lanes::zero();
        run->index = 0;
    }
}

} // namespace
