/*
 * Digests the input after its two splitter bytes with MD4, once whole and once in pieces, and
 * aborts unless the two agree with each other and with libcrypto. It selects no engine version
 * itself, so one input gives one comparison.
 */
#include "tests/fuzz/fuzz_engine.h"

namespace {

void md4_digest(const uint8_t *data, size_t size, Splitter splitter, bool split, MdDigest *out)
{
    MdContext context;
    md_init(&context);
    if (split)
        feed_split(data, size, splitter, [&](const uint8_t *p, size_t n) {
            md4_update(&context, p, static_cast<uint32_t>(n));
        });
    else
        md4_update(&context, data, static_cast<uint32_t>(size));
    md4_final(out, &context);

    // The final leaves the context all zero.
    static const MdContext zero = {};
    FUZZ_CHECK(std::memcmp(&context, &zero, sizeof context) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Must come before the reads of data[0] and data[1]; with a shorter input, size -= 2 would
    // also wrap to a huge length.
    if (size < 2)
        return 0;
    Splitter splitter{data[0], data[1]};
    data += 2;
    size -= 2;

    MdDigest whole, split;
    md4_digest(data, size, splitter, false, &whole);
    md4_digest(data, size, splitter, true, &split);
    FUZZ_CHECK(std::memcmp(whole.bytes, split.bytes, 16) == 0);

    unsigned char expected[16];
    MD4(data, size, expected);
    FUZZ_CHECK(std::memcmp(whole.bytes, expected, 16) == 0);
    return 0;
}
