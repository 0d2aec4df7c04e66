// The portable MD5 and MD4 compressions fused with the check's NH, as
// versions: MD5's and MD4's steps are one chain of dependent scalar adds
// and rotates, which leaves the vector ports idle for the NH of the same
// 64 bytes. Compiled with the AVX2 flags, so that the vectors are
// VEX-encoded, but on 128-bit registers (check_nh128.h).
#include "digest/check_nh128.h"
#include "digest/md4_rounds.h"
#include "digest/md5_rounds.h"

void md5_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    CheckNh128Run run = check_nh_run_start<Nh128Lanes>(check, blocks);
    md_compress_blocks<md5_rounds, CheckNh128Run, check_nh_run_64<Nh128Lanes>>(state, data, blocks, &run);
    check_nh_run_end(&run);
}

void md4_check_compress_avx2(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    CheckNh128Run run = check_nh_run_start<Nh128Lanes>(check, blocks);
    md_compress_blocks<md4_rounds, CheckNh128Run, check_nh_run_64<Nh128Lanes>>(state, data, blocks, &run);
    check_nh_run_end(&run);
}
