/*
 * Digests the input with SHA-1 whole and in pieces, under each version the processor runs, and
 * aborts unless the state words agree with each other and with libcrypto's digest bytes.
 */
#include "tests/fuzz/fuzz_engine.h"

namespace {

void sha_digest(const uint8_t *data, size_t size, Splitter splitter, bool split, uint32_t out[5])
{
    ShaContext context;
    sha_init(&context);
    if (split)
        feed_split(data, size, splitter, [&](const uint8_t *p, size_t n) {
            // sha_update counts bits, so the piece size in bytes is multiplied by 8.
            sha_update(&context, p, static_cast<uint32_t>(n * 8));
        });
    else
        sha_update(&context, data, static_cast<uint32_t>(size * 8));
    sha_final(&context);
    std::memcpy(out, context.state, 20);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Splitter splitter;
    if (!take_splitter(data, size, &splitter))
        return 0;

    for_each_version(ENGINE_SHA1, [&] {
        uint32_t whole[5], split[5];
        sha_digest(data, size, splitter, false, whole);
        sha_digest(data, size, splitter, true, split);
        FUZZ_CHECK(std::memcmp(whole, split, sizeof whole) == 0);

        unsigned char expected[SHA_DIGEST_LENGTH];
        SHA1(data, size, expected);
        // The state is five native words while libcrypto writes big-endian bytes, so four bytes
        // are joined with the first one highest: a9 99 3e 36 becomes 0xa9993e36.
        for (int i = 0; i < 5; i++)
            FUZZ_CHECK(whole[i] == (uint32_t(expected[4 * i]) << 24 | uint32_t(expected[4 * i + 1]) << 16 |
                                    uint32_t(expected[4 * i + 2]) << 8 | expected[4 * i + 3]));
    });
    return 0;
}
