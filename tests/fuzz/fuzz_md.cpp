// Built twice: with QUILK_FUZZ_MD=5 for MD5 and with QUILK_FUZZ_MD=4 for MD4.
#include "tests/fuzz/fuzz_engine.h"

namespace {

#if QUILK_FUZZ_MD == 5
// The same condition picks the functions here and the engine in the entry point, so the version
// put in use belongs to the functions being called.
constexpr auto engine_update = md5_update;
constexpr auto engine_final = md5_final;
constexpr auto oracle = MD5;
#else
constexpr auto engine_update = md4_update;
constexpr auto engine_final = md4_final;
constexpr auto oracle = MD4;
#endif

// Takes the splitter by value, so next() advances a copy and each version sees the same pieces.
// Lengths are bytes, and the context is new for each digest.
void md_digest(const uint8_t *data, size_t size, Splitter splitter, bool split, MdDigest *out)
{
    MdContext context;
    md_init(&context);
    if (split)
        feed_split(data, size, splitter,
                   [&](const uint8_t *p, size_t n) { engine_update(&context, p, static_cast<uint32_t>(n)); });
    else
        engine_update(&context, data, static_cast<uint32_t>(size));
    engine_final(out, &context);

    // The final leaves the context all zero.
    static const MdContext zero = {};
    FUZZ_CHECK(std::memcmp(&context, &zero, sizeof context) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Splitter splitter;
    if (!take_splitter(data, size, &splitter))
        return 0;

    // Each version's whole digest is compared with its own split digest first, which shows up
    // errors in buffering, and then with libcrypto's, which shows up errors common to both.
    for_each_version(QUILK_FUZZ_MD == 5 ? ENGINE_MD5 : ENGINE_MD4, [&] {
        MdDigest whole, split;
        md_digest(data, size, splitter, false, &whole);
        md_digest(data, size, splitter, true, &split);
        FUZZ_CHECK(std::memcmp(whole.bytes, split.bytes, 16) == 0);

        unsigned char expected[16];
        oracle(data, size, expected);
        FUZZ_CHECK(std::memcmp(whole.bytes, expected, 16) == 0);
    });
    return 0;
}
