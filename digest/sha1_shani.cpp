// SHA-1 compression with the x86 SHA extensions, a version of
// sha_compress_portable (digest/compress.h), alone and fused with the
// check's NH. Compiled with -msha -msse4.1 and run only where the processor
// has them.
#include <immintrin.h>

#include "digest/check_nh128.h"
#include "digest/sha1.h"

namespace {

// W[t..t+3] from the four groups before it: W[t-16..t-13] in m0, then m1,
// m2 and W[t-4..t-1] in m3.
inline __m128i next_words(__m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m0, m1), m2), m3);
}

// Four rounds, with the function and constant of the 20 rounds numbered f
// (0 to 3), on the message words in words. Their E comes from A as it was
// before the four rounds before them, which before holds (SHA1NEXTE
// rotates it and adds the words).
template <int f>
inline void four_rounds(__m128i &abcd, __m128i &before, __m128i words)
{
    const __m128i e = _mm_sha1nexte_epu32(before, words);
    before = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, f);
}

// Sixteen rounds, the words of each four made from the four groups before
// them: W[t-16..t-13] in m0 on entry, W[t-4..t-1] in m3.
template <int f0, int f1, int f2, int f3>
inline void sixteen_rounds(__m128i &abcd, __m128i &before, __m128i &m0, __m128i &m1, __m128i &m2, __m128i &m3)
{
    m0 = next_words(m0, m1, m2, m3);
    four_rounds<f0>(abcd, before, m0);
    m1 = next_words(m1, m2, m3, m0);
    four_rounds<f1>(abcd, before, m1);
    m2 = next_words(m2, m3, m0, m1);
    four_rounds<f2>(abcd, before, m2);
    m3 = next_words(m3, m0, m1, m2);
    four_rounds<f3>(abcd, before, m3);
}

// One block, W[0..15] in m0..m3. abcd holds A..D (A in the top lane), e holds
// E in its top lane and zeros below.
inline void compress(__m128i &abcd, __m128i &e, __m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    const __m128i abcd_in = abcd;
    const __m128i e_in = e;

    // Rounds 0-3 take E as it came in.
    __m128i before = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e_in, m0), 0);
    four_rounds<0>(abcd, before, m1);
    four_rounds<0>(abcd, before, m2);
    four_rounds<0>(abcd, before, m3);
    sixteen_rounds<0, 1, 1, 1>(abcd, before, m0, m1, m2, m3);  // rounds 16-31
    sixteen_rounds<1, 1, 2, 2>(abcd, before, m0, m1, m2, m3);  // 32-47
    sixteen_rounds<2, 2, 2, 3>(abcd, before, m0, m1, m2, m3);  // 48-63
    sixteen_rounds<3, 3, 3, 3>(abcd, before, m0, m1, m2, m3);  // 64-79

    // E after the last rounds is A from before them, rotated, plus E's input.
    e = _mm_sha1nexte_epu32(before, e_in);
    abcd = _mm_add_epi32(abcd, abcd_in);
}

inline void load_state(const uint32_t *state, __m128i &abcd, __m128i &e)
{
    abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
    e = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
}

inline void store_state(uint32_t *state, __m128i abcd, __m128i e)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e, 3));
}

// Sixteen message bytes as four big-endian words, the first in the top lane:
// reversing all sixteen bytes does both at once.
inline __m128i load_message(const unsigned char *p)
{
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607, 0x08090a0b0c0d0e0f);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse);
}

} // namespace

void sha_compress_shani(uint32_t *state, const unsigned char *data, size_t blocks)
{
    __m128i abcd, e;
    load_state(state, abcd, e);
    for (; blocks != 0; blocks--, data += 64)
        compress(abcd, e, load_message(data), load_message(data + 16), load_message(data + 32),
                 load_message(data + 48));
    store_state(state, abcd, e);
}

// Each SHA1RNDS4 waits on the one before: the NH of the same 64 bytes fills
// the vector ports meanwhile.
void sha_check_compress_shani(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks)
{
    __m128i abcd, e;
    load_state(state, abcd, e);
    CheckNh128Run run = check_nh_run_start<Nh128Lanes>(check, blocks);
    for (; blocks != 0; blocks--, data += 64) {
        check_nh_run_64(&run, data);
        compress(abcd, e, load_message(data), load_message(data + 16), load_message(data + 32),
                 load_message(data + 48));
    }
    store_state(state, abcd, e);
    check_nh_run_end(&run);
}
