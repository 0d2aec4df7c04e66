// Every version of every engine, in one table, and each engine's record.
//
// A version is its file, its declaration beside the engine's others, its
// line in CMakeLists.txt (quilk_version: the file and its instruction-set
// flags) and one row in versions.cpp: the engine, its name, the processor
// features it needs and its compression (digest/compress.h). The program,
// the tests, the benchmark and the fuzz target take the versions from this
// table; the order of an engine's rows is only the order they race in
// (race.h). Each engine has exactly one portable row (needs 0): the build
// fails otherwise, naming the engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

// The four digests, then the check that a later pass read what the first
// one did (digest/check.h).
enum Engine : int { ENGINE_SHA1, ENGINE_MD5, ENGINE_MD4, ENGINE_CRC32, ENGINE_CHECK, ENGINE_COUNT };

struct EngineVersion {
    Engine engine;
    const char *name;     // "portable", "SHA extensions", ...
    unsigned needs;       // the CPU_* features it runs on (platform/cpu_features.h); 0: any processor
    CompressFn compress;
};

extern const EngineVersion ENGINE_VERSIONS[];
extern const size_t ENGINE_VERSION_COUNT;

// The most rows an engine may have: what a race has room for (race.h).
constexpr size_t MAX_CANDIDATES = 4;

// What each engine is and does, as OpenSSL's EVP_MD says it of a digest:
// its name ("SHA-1", "MD5", "MD4", "CRC-32", "check") and its short name
// ("sha1", ...: the benchmark's), the bytes in one of its blocks, the
// 32-bit words of the state its versions take (digest/compress.h), the
// bytes of its digest, where the compression in use is kept, and the three
// calls on its own context (a ShaContext, an MdContext, the CRC-32
// register, a CheckContext): start it, feed it a piece (at most 2^29 - 1
// bytes: SHA-1 takes a 32-bit count of bits), and finish it into the
// digest's standard byte form (SHA-1's words and the CRC-32 value
// big-endian). One record each, in versions.cpp, in the order of Engine:
// the build fails otherwise. The passes start and feed the engines through
// their records (passes/pass_io.h), as do the tests, the benchmark and the
// fuzz target; the SHA-1 pass finishes its digest with sha_final and the
// CRC-32 pass complements its register itself, and the SHA-1 of a string,
// -v and -t call the SHA-1 engine directly.
constexpr size_t MAX_STATE_WORDS = 5;
constexpr size_t MAX_DIGEST_BYTES = 20;
struct EngineRecord {
    Engine engine;
    const char *name;
    const char *short_name;
    size_t block;
    size_t state_words;
    size_t digest_bytes;
    CompressFn *compress_in_use;
    void (*start)(void *context);
    void (*feed)(void *context, const unsigned char *bytes, size_t length);
    void (*finish)(void *context, unsigned char digest[MAX_DIGEST_BYTES]);
};
const EngineRecord *engine_record(Engine engine);

// The engine's portable version, the reference of every other.
const EngineVersion *portable_version(Engine engine);

bool version_runs(const EngineVersion *version, unsigned features);
void use_version(const EngineVersion *version);
const EngineVersion *version_in_use(Engine engine);
