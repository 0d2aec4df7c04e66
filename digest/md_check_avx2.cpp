// The portable MD5 and MD4 compressions fused with the check's NH, as
// versions: MD5's and MD4's steps are one chain of dependent scalar adds
// and rotates, which leaves the vector ports idle for the NH of the same
// 64 bytes. Compiled with the AVX2 flags, so that the vectors are
// VEX-encoded, but on 128-bit registers (check_nh128.h).
#include "digest/check_nh128.h"
#include "digest/md4_rounds.h"
#include "digest/md5_rounds.h"

namespace {

// The NH sums of the run, and the index of the check's next block.
struct NhBeside {
    CheckNh128 nh;
    uint32_t index;
};

inline void nh_beside(NhBeside *with, const unsigned char *block)
{
    check_nh128_64(with->nh, block, with->index);
    with->index += 2;
}

template <void (*rounds)(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d, const uint32_t x[16])>
void md_check_loop(uint32_t *state, uint32_t *check_state, const unsigned char *data, size_t blocks)
{
    NhBeside with = {check_nh128_start(), static_cast<uint32_t>(check_state[CHECK_BLOCK_INDEX] % CHECK_BLOCKS_PER_CHUNK)};
    md_compress_blocks<rounds, NhBeside, nh_beside>(state, data, blocks, &with);
    check_nh128_end(check_state, with.nh, with.index);
}

} // namespace

void md5_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    check_beside<md_check_loop<md5_rounds>>(state, check, data, blocks);
}

void md4_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    check_beside<md_check_loop<md4_rounds>>(state, check, data, blocks);
}
