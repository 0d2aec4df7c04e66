// One fuzz target for every engine: the first two bytes of the input choose
// how the rest is split into pieces (empty pieces included); with every
// version in the table that this processor runs, the digest of the pieces
// must equal the digest of the whole and the oracle's (libcrypto, zlib, and
// for the check its reference); a fused version's, fed beside the check,
// too, and the check with it.
// Everything goes through the engine's record (engine_feed, engine_finish),
// as the passes, the tests and the benchmark do.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/cpu_features.h"
#include "digest/crc32.h"
#include "passes/crc32_table.h"
#include "versions/versions.h"
#include "passes/pass_io.h"
#include "tests/support/check_reference.h"

namespace {

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition))     \
            std::abort();     \
    } while (0)

// Piece sizes cycle through a small table picked by the split bytes, so that
// block edges (63, 64, 65) and empty calls come up often.
struct Splitter {
    uint8_t choice;
    uint8_t step;
};

size_t next_piece(Splitter *splitter, size_t left)
{
    static const size_t sizes[] = {0, 1, 3, 7, 55, 56, 63, 64, 65, 100, 127, 128, 1000, 1024};
    size_t piece = sizes[(splitter->choice + splitter->step) % (sizeof sizes / sizeof sizes[0])];
    splitter->choice = static_cast<uint8_t>(splitter->choice * 5 + 1);
    return piece < left ? piece : left;
}

// The engine's digest of data, fed whole or in the splitter's pieces (empty
// pieces are real calls), in the engine's standard byte form.
size_t engine_digest(Engine engine, const uint8_t *data, size_t size, const Splitter *split, unsigned char digest[MAX_DIGEST_BYTES])
{
    PassState state;
    pass_start(&state, feed_bit(engine));
    if (split == nullptr) {
        engine_feed(&state, engine, data, size);
    } else {
        Splitter splitter = *split;
        size_t at = 0;
        int empties = 0;
        while (at < size || empties++ < 1) {
            size_t piece = next_piece(&splitter, size - at);
            engine_feed(&state, engine, data + at, piece);
            at += piece;
        }
    }
    size_t length = engine_finish(&state, engine, digest);
    // What each engine's final promises beyond the digest.
    static const MdContext zero = {};
    switch (engine) {
    case ENGINE_MD5: FUZZ_CHECK(std::memcmp(&state.contexts.md5, &zero, sizeof zero) == 0); break;
    case ENGINE_MD4: FUZZ_CHECK(std::memcmp(&state.contexts.md4, &zero, sizeof zero) == 0); break;
    case ENGINE_SHA1:
    case ENGINE_CRC32:
    case ENGINE_CHECK:
    case ENGINE_COUNT: break;
    }
    return length;
}

// The engine's digest and the check of data fed together in the splitter's
// pieces, as a pass of a regular file feeds them: through the fused call of
// the version in use where it has one.
void digest_beside_check(Engine engine, const uint8_t *data, size_t size, const Splitter *split,
                         unsigned char digest[MAX_DIGEST_BYTES], unsigned char check[MAX_DIGEST_BYTES])
{
    PassState state;
    pass_start(&state, feed_bit(engine) | FEED_CHECK);
    Splitter splitter = *split;
    for (size_t at = 0; at < size;) {
        size_t piece = next_piece(&splitter, size - at);
        pass_feed(&state, PASS_READ_SIZE, data + at, piece);
        at += piece;
    }
    engine_finish(&state, engine, digest);
    engine_finish(&state, ENGINE_CHECK, check);
}

// The oracles' digests, in the same byte form, in the order of Engine.
void oracle_sha1(const uint8_t *data, size_t size, unsigned char *digest)
{
    SHA1(data, size, digest);
}

void oracle_md5(const uint8_t *data, size_t size, unsigned char *digest)
{
    MD5(data, size, digest);
}

void oracle_md4(const uint8_t *data, size_t size, unsigned char *digest)
{
    MD4(data, size, digest);
}

void oracle_crc32(const uint8_t *data, size_t size, unsigned char *digest)
{
    uLong crc = crc32(0, data, static_cast<uInt>(size));
    FUZZ_CHECK(crc == ~crc32_update_bytewise(0xFFFFFFFF, data, size));
    for (int i = 0; i < 4; i++)
        digest[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

// The check under the test key, by its reference (hex, turned to bytes).
void oracle_check(const uint8_t *data, size_t size, unsigned char *digest)
{
    std::string hex = check_reference(CHECK_KEY, std::string(reinterpret_cast<const char *>(data), size));
    for (size_t i = 0; i < CHECK_BYTES; i++)
        digest[i] = static_cast<unsigned char>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
}

using OracleFn = void (*)(const uint8_t *data, size_t size, unsigned char *digest);
constexpr OracleFn ORACLES[] = {oracle_sha1, oracle_md5, oracle_md4, oracle_crc32, oracle_check};
static_assert(std::size(ORACLES) == ENGINE_COUNT, "every engine needs its oracle here");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Splitter splitter = {data[0], data[1]};
    data += 2;
    size -= 2;

    static const bool keyed = (use_test_check_key(), true);
    (void)keyed;
    unsigned char expected[ENGINE_COUNT][MAX_DIGEST_BYTES];
    for (int e = 0; e < ENGINE_COUNT; e++)
        ORACLES[e](data, size, expected[e]);
    static const unsigned detected = cpu_features_detected();
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion *version = &ENGINE_VERSIONS[i];
        if (!version_runs(version, detected))
            continue;
        const Engine engine = version->engine;
        use_version(version);
        unsigned char whole[MAX_DIGEST_BYTES], split[MAX_DIGEST_BYTES];
        size_t length = engine_digest(engine, data, size, nullptr, whole);
        FUZZ_CHECK(length == engine_record(engine)->digest_bytes);
        FUZZ_CHECK(engine_digest(engine, data, size, &splitter, split) == length);
        FUZZ_CHECK(std::memcmp(whole, split, length) == 0);
        FUZZ_CHECK(std::memcmp(whole, expected[engine], length) == 0);
        if (version->fused != nullptr) {
            unsigned char check[MAX_DIGEST_BYTES];
            digest_beside_check(engine, data, size, &splitter, split, check);
            FUZZ_CHECK(std::memcmp(split, expected[engine], length) == 0);
            FUZZ_CHECK(std::memcmp(check, expected[ENGINE_CHECK], CHECK_BYTES) == 0);
        }
    }
    return 0;
}
