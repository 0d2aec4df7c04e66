/*
 * Runs the input through the CRC-32 engine whole and in pieces, under each version the processor
 * runs, and aborts unless both results agree with zlib and the bytewise routine.
 */
#include "tests/fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Splitter splitter;
    if (!take_splitter(data, size, &splitter))
        return 0;

    for_each_version(ENGINE_CRC32, [&] {
        uint32_t whole = ~crc32_update(0xFFFFFFFF, data, size);
        // The register starts as all ones and is complemented after the last piece; doing so
        // between pieces would break the chain.
        uint32_t reg = 0xFFFFFFFF;
        feed_split(data, size, splitter, [&](const uint8_t *p, size_t n) { reg = crc32_update(reg, p, n); });
        FUZZ_CHECK(~reg == whole);
        FUZZ_CHECK(whole == crc32(0, data, static_cast<uInt>(size)));
        FUZZ_CHECK(whole == ~crc32_update_bytewise(0xFFFFFFFF, data, size));
    });
    return 0;
}
