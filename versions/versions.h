// Every version of every engine, in one table, and each engine's record.
//
// A version is its file, its declaration beside the engine's others, its
// line in CMakeLists.txt (quilk_version: the file and its instruction-set
// flags) and one row in ENGINE_VERSIONS below: the engine, its name, the processor
// features it needs and its compression (digest/compress.h). The program,
// the tests, the benchmark and the fuzz target take the versions from this
// table; the order of an engine's rows is only the order they race in,
// from the last (race.h). Each engine has exactly one portable row (needs 0): the build
// fails otherwise, naming the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

// The table below is one definition in every file that includes it: each
// must be built for the same architecture, which the build names.
#if !defined(QUILK_ARCH_X86) || !defined(QUILK_ARCH_ARM64)
#error "QUILK_ARCH_X86 and QUILK_ARCH_ARM64 come from the build (CMakeLists.txt): link quilk's libraries"
#endif

#include "digest/check.h"
#include "digest/compress.h"
#include "digest/crc32.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/cpu_features.h"

// The four digests, then the check that a later pass read what the first
// one did (digest/check.h).
enum Engine : int { ENGINE_SHA1, ENGINE_MD5, ENGINE_MD4, ENGINE_CRC32, ENGINE_CHECK, ENGINE_COUNT };

// A fused version (digest/compress.h) has both calls: its compress runs
// where the check is not fed beside the engine, its fused where it is.
struct EngineVersion {
    Engine engine;
    const char *name;     // "portable", "SHA extensions", ...
    unsigned needs;       // the CPU_* features it runs on (platform/cpu_features.h); 0: any processor
    CompressFn compress;
    FusedFn fused = nullptr;
};

inline constexpr EngineVersion ENGINE_VERSIONS[] = {
    {ENGINE_SHA1, "portable", 0, sha_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_SHA1, "SSSE3", CPU_X86_SSSE3, sha_compress_ssse3},
    {ENGINE_SHA1, "AVX2", CPU_X86_AVX2, sha_compress_avx2},
    {ENGINE_SHA1, "SHA extensions", CPU_X86_SHA, sha_compress_shani},
    {ENGINE_SHA1, "SHA extensions, check fused", CPU_X86_SHA, sha_compress_shani, sha_check_compress_shani},
#endif
#if QUILK_ARCH_ARM64
    // The SHA-1 instructions work on NEON's registers, and the check's NH
    // beside them runs on NEON's lanes: a row needs every instruction set it
    // runs.
    {ENGINE_SHA1, "ARMv8 SHA-1", CPU_ARM_SHA1 | CPU_ARM_NEON, sha_compress_armv8},
    {ENGINE_SHA1, "ARMv8 SHA-1, check fused", CPU_ARM_SHA1 | CPU_ARM_NEON, sha_compress_armv8,
     sha_check_compress_armv8},
#endif
    {ENGINE_MD5, "portable", 0, md5_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_MD5, "AVX-512VL", CPU_X86_AVX512VL, md5_compress_avx512},
    // The portable rounds built with AVX2's VEX encoding, the check's NH beside them.
    {ENGINE_MD5, "AVX2, check fused", CPU_X86_AVX2, md5_compress_portable, md5_check_compress_avx2},
#endif
    {ENGINE_MD4, "portable", 0, md4_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_MD4, "AVX-512VL", CPU_X86_AVX512VL, md4_compress_avx512},
    {ENGINE_MD4, "AVX2, check fused", CPU_X86_AVX2, md4_compress_portable, md4_check_compress_avx2},
#endif
    {ENGINE_CRC32, "slicing by eight", 0, crc32_compress_slicing},
#if QUILK_ARCH_X86
    {ENGINE_CRC32, "PCLMULQDQ", CPU_X86_PCLMUL, crc32_compress_pclmul},
    {ENGINE_CRC32, "AVX-512 VPCLMULQDQ", CPU_X86_VPCLMUL, crc32_compress_vpclmul},
    {ENGINE_CRC32, "PCLMULQDQ, check fused", CPU_X86_PCLMUL, crc32_compress_pclmul, crc32_check_compress_pclmul},
    {ENGINE_CRC32, "AVX-512 VPCLMULQDQ, check fused", CPU_X86_VPCLMUL, crc32_compress_vpclmul,
     crc32_check_compress_vpclmul},
#endif
#if QUILK_ARCH_ARM64
    {ENGINE_CRC32, "ARMv8 CRC32", CPU_ARM_CRC32, crc32_compress_armv8},
    // The CRC32 instructions beside the check's NH on NEON's lanes.
    {ENGINE_CRC32, "ARMv8 CRC32, check fused", CPU_ARM_CRC32 | CPU_ARM_NEON, crc32_compress_armv8,
     crc32_check_compress_armv8},
#endif
    {ENGINE_CHECK, "portable", 0, check_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_CHECK, "AVX2", CPU_X86_AVX2, check_compress_avx2},
    {ENGINE_CHECK, "AVX-512", CPU_X86_AVX512VL, check_compress_avx512},
#endif
#if QUILK_ARCH_ARM64
    {ENGINE_CHECK, "NEON", CPU_ARM_NEON, check_compress_neon},
#endif
};
inline constexpr size_t ENGINE_VERSION_COUNT = std::size(ENGINE_VERSIONS);

// An engine's rows; its portable ones (needing nothing) alone where asked.
consteval size_t rows_of(Engine engine, bool portable_only = false)
{
    size_t rows = 0;
    for (const EngineVersion &version : ENGINE_VERSIONS)
        rows += version.engine == engine && (!portable_only || version.needs == 0);
    return rows;
}

// The most rows an engine has, and at least two: what a race has room for
// (race.h). A build with one row per engine still races two versions that
// a test gives race_open.
consteval size_t most_rows()
{
    size_t most = 2;
    for (int e = 0; e < ENGINE_COUNT; e++)
        most = rows_of(static_cast<Engine>(e)) > most ? rows_of(static_cast<Engine>(e)) : most;
    return most;
}
inline constexpr size_t MAX_CANDIDATES = most_rows();

// One context of each engine, as the passes hold them: each record says
// where its own lies (engine_context).
struct EngineContexts {
    ShaContext sha;
    MdContext md5;
    MdContext md4;
    uint32_t crc;  // the CRC-32 register, not yet complemented
    CheckContext check;
};

// What each engine is and does, as OpenSSL's EVP_MD says it of a digest:
// its name ("SHA-1", "MD5", "MD4", "CRC-32", "check") and its short name
// ("sha1", ...: the benchmark's), the bytes in one of its blocks, the
// 32-bit words of the state its versions take (digest/compress.h), the
// bytes of its digest, where its context lies among EngineContexts, the tag
// of its line ("SHA" for "(SHA)"; null for the check, which nothing
// prints), where the compression in use is kept, and the three calls on its own context: start it, feed it a
// piece, and finish it into the digest's standard byte form (SHA-1's words
// and the CRC-32 value big-endian); and for an engine with fused versions,
// the call that feeds 64-byte blocks through one of them and the check
// together, the context at a block's boundary. A piece is at most 2^29 - 1 bytes:
// SHA-1 counts the bits of a call in 32 bits. One record each, in the order
// of Engine: versions.cpp fails to build otherwise. Every pass starts and
// feeds its engines through their records (feed.h), as do the tests, the
// benchmark and the fuzz target, and finishes them so, but for the SHA-1
// pass, which finishes SHA-1 through sha_final to keep its five words as
// numbers; the SHA-1 of a string, -v and -t call the SHA-1 engine
// directly.
constexpr size_t MAX_STATE_WORDS = 5;
constexpr size_t MAX_DIGEST_BYTES = 20;
struct EngineRecord {
    Engine engine;
    const char *name;
    const char *short_name;
    size_t block;
    size_t state_words;
    size_t digest_bytes;
    size_t context;  // offsetof in EngineContexts
    const char *tag;
    CompressFn *compress_in_use;
    void (*start)(void *context);
    void (*feed)(void *context, const unsigned char *bytes, size_t length);
    void (*finish)(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
    void (*feed_beside)(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes,
                        size_t blocks);
};

// The records' calls (versions.cpp).
void sha1_start(void *context);
void sha1_feed(void *context, const unsigned char *bytes, size_t length);
void sha1_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
void md_start(void *context);
void md5_feed(void *context, const unsigned char *bytes, size_t length);
void md5_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
void md4_feed(void *context, const unsigned char *bytes, size_t length);
void md4_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
void sha1_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks);
void md_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks);
void crc32_start(void *context);
void crc32_feed(void *context, const unsigned char *bytes, size_t length);
void crc32_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
void crc32_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks);
void check_start(void *context);
void check_feed(void *context, const unsigned char *bytes, size_t length);
void check_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES]);

// By engine id. Sized by its rows, not by ENGINE_COUNT, so that an engine
// added to the enum without its record fails to compile instead of getting
// a record of zeros.
inline constexpr EngineRecord ENGINE_RECORDS[] = {
    {ENGINE_SHA1, "SHA-1", "sha1", 64, 5, 20, offsetof(EngineContexts, sha), "SHA", &SHA1_IN_USE,
     sha1_start, sha1_feed, sha1_finish, sha1_feed_beside},
    {ENGINE_MD5, "MD5", "md5", 64, 4, 16, offsetof(EngineContexts, md5), "MD5", &MD5_IN_USE,
     md_start, md5_feed, md5_finish, md_feed_beside},
    {ENGINE_MD4, "MD4", "md4", 64, 4, 16, offsetof(EngineContexts, md4), "MD4", &MD4_IN_USE,
     md_start, md4_feed, md4_finish, md_feed_beside},
    {ENGINE_CRC32, "CRC-32", "crc32", 1, 1, 4, offsetof(EngineContexts, crc), "CRC", &CRC32_IN_USE,
     crc32_start, crc32_feed, crc32_finish, crc32_feed_beside},
    {ENGINE_CHECK, "check", "check", CHECK_BLOCK, CHECK_STATE_WORDS, CHECK_BYTES, offsetof(EngineContexts, check),
     nullptr, &CHECK_IN_USE, check_start, check_feed, check_finish, nullptr},
};

inline const EngineRecord *engine_record(Engine engine)
{
    return &ENGINE_RECORDS[engine];
}

// The engine's context among contexts.
inline void *engine_context(EngineContexts *contexts, Engine engine)
{
    return reinterpret_cast<unsigned char *>(contexts) + ENGINE_RECORDS[engine].context;
}

// The engines whose digests are printed, as bits by engine id: those whose
// records have a tag.
consteval unsigned printed_engines()
{
    unsigned engines = 0;
    for (const EngineRecord &record : ENGINE_RECORDS)
        if (record.tag != nullptr)
            engines |= 1u << record.engine;
    return engines;
}

// The engine's portable version, the reference of every other.
const EngineVersion *portable_version(Engine engine);

bool version_runs(const EngineVersion *version, unsigned features);
void use_version(const EngineVersion *version);
const EngineVersion *version_in_use(Engine engine);
