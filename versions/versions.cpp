// The table of engine versions and each engine's record.
#include "versions/versions.h"

#include <cstring>
#include <utility>

#include "digest/check.h"
#include "digest/crc32.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/cpu_features.h"

// Holds every way an engine can digest its blocks and switches engines from one to another. A row
// ties a compress function to the processor features it needs; version_runs tests those against
// what is there, and use_version stores the function in the pointer that the engine's record
// names. That pointer is shared by the whole process, and version_in_use finds the row again by
// comparing it. The records also wrap each engine's start, feed and finish in one common form, to
// be called in that order on one context. Static assertions hold the rows and the records
// together.
constexpr EngineVersion ENGINE_VERSIONS[] = {
    {ENGINE_SHA1, "portable", 0, sha_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_SHA1, "SSSE3", CPU_X86_SSSE3, sha_compress_ssse3},
    {ENGINE_SHA1, "AVX2", CPU_X86_AVX2, sha_compress_avx2},
    {ENGINE_SHA1, "SHA extensions", CPU_X86_SHA, sha_compress_shani},
#endif
#if QUILK_ARCH_ARM64
    {ENGINE_SHA1, "ARMv8 SHA-1", CPU_ARM_SHA1, sha_compress_armv8},
#endif
    {ENGINE_MD5, "portable", 0, md5_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_MD5, "AVX-512VL", CPU_X86_AVX512VL, md5_compress_avx512},
#endif
    {ENGINE_MD4, "portable", 0, md4_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_MD4, "AVX-512VL", CPU_X86_AVX512VL, md4_compress_avx512},
#endif
    {ENGINE_CRC32, "slicing by eight", 0, crc32_compress_slicing},
#if QUILK_ARCH_X86
    {ENGINE_CRC32, "PCLMULQDQ", CPU_X86_PCLMUL, crc32_compress_pclmul},
    {ENGINE_CRC32, "AVX-512 VPCLMULQDQ", CPU_X86_VPCLMUL, crc32_compress_vpclmul},
#endif
#if QUILK_ARCH_ARM64
    {ENGINE_CRC32, "ARMv8 CRC32", CPU_ARM_CRC32, crc32_compress_armv8},
#endif
    {ENGINE_CHECK, "portable", 0, check_compress_portable},
#if QUILK_ARCH_X86
    {ENGINE_CHECK, "AVX2", CPU_X86_AVX2, check_compress_avx2},
    {ENGINE_CHECK, "AVX-512", CPU_X86_AVX512VL, check_compress_avx512},
#endif
};
// The length depends on the processor built for: 14 rows on x86, 7 on ARM64, 5 elsewhere. Loops
// over the table, here and in the race, stop at this count.
const size_t ENGINE_VERSION_COUNT = sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0];

namespace {

// An engine's rows; its portable ones (needing nothing) alone where asked.
consteval size_t rows_of(Engine engine, bool portable_only)
{
    size_t rows = 0;
    // Each comparison adds 0 or 1. For SHA-1 on x86 the sum is 4, or 1 with portable_only.
    for (const EngineVersion &version : ENGINE_VERSIONS)
        rows += version.engine == engine && (!portable_only || version.needs == 0);
    return rows;
}

// Each engine's calls on its own context.
void sha1_start(void *context)
{
    sha_init(static_cast<ShaContext *>(context));
}

// sha_update counts in bits, where the MD calls below count in bytes. A length of 2^29 would make
// 2^32 bits and wrap to 0.
void sha1_feed(void *context, const unsigned char *bytes, size_t length)
{
    // Under 2^29 bytes (EngineRecord), so the count of bits fits its 32.
    sha_update(static_cast<ShaContext *>(context), bytes, static_cast<uint32_t>(length * 8));
}

// Writes the five words high byte first: 0xA9993E36 becomes A9 99 3E 36, by shifts of 24, 16, 8
// and 0. The digest takes 20 bytes; the rest of the array is left as it was.
void sha1_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    auto *sha = static_cast<ShaContext *>(context);
    sha_final(sha);
    for (int i = 0; i < 20; i++)
        digest[i] = static_cast<unsigned char>(sha->state[i / 4] >> (24 - 8 * (i % 4)));
}

// Serves both MD5 and MD4, which share a context type and starting state; only feed and finish
// differ, and they must come from the same record.
void md_start(void *context)
{
    md_init(static_cast<MdContext *>(context));
}

void md5_feed(void *context, const unsigned char *bytes, size_t length)
{
    md5_update(static_cast<MdContext *>(context), bytes, static_cast<uint32_t>(length));
}

void md5_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    MdDigest md;
    md5_final(&md, static_cast<MdContext *>(context));
    std::memcpy(digest, md.bytes, sizeof md.bytes);
}

void md4_feed(void *context, const unsigned char *bytes, size_t length)
{
    md4_update(static_cast<MdContext *>(context), bytes, static_cast<uint32_t>(length));
}

void md4_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    MdDigest md;
    md4_final(&md, static_cast<MdContext *>(context));
    std::memcpy(digest, md.bytes, sizeof md.bytes);
}

// The CRC-32 context is its register, not yet complemented.
void crc32_start(void *context)
{
    *static_cast<uint32_t *>(context) = 0xFFFFFFFF;
}

void crc32_feed(void *context, const unsigned char *bytes, size_t length)
{
    // The register carries over from call to call, so the result doesn't depend on how the input
    // was cut into pieces.
    auto *reg = static_cast<uint32_t *>(context);
    *reg = crc32_update(*reg, bytes, length);
}

void crc32_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    // Complemented in a copy, so the context keeps its running register. With no input, 0xFFFFFFFF
    // becomes 0, the CRC-32 of nothing.
    const uint32_t crc = ~*static_cast<uint32_t *>(context);
    for (int i = 0; i < 4; i++)
        digest[i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
}

void check_start(void *context)
{
    check_init(static_cast<CheckContext *>(context));
}

void check_feed(void *context, const unsigned char *bytes, size_t length)
{
    check_update(static_cast<CheckContext *>(context), bytes, length);
}

void check_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    check_final(digest, static_cast<CheckContext *>(context));
}

// By engine id. Sized by its rows, not by ENGINE_COUNT, so that an engine
// added to the enum without its record fails to compile instead of getting
// a record of zeros.
constexpr EngineRecord ENGINE_RECORDS[] = {
    {ENGINE_SHA1, "SHA-1", "sha1", 64, 5, 20, &SHA1_IN_USE, sha1_start, sha1_feed, sha1_finish},
    {ENGINE_MD5, "MD5", "md5", 64, 4, 16, &MD5_IN_USE, md_start, md5_feed, md5_finish},
    {ENGINE_MD4, "MD4", "md4", 64, 4, 16, &MD4_IN_USE, md_start, md4_feed, md4_finish},
    {ENGINE_CRC32, "CRC-32", "crc32", 1, 1, 4, &CRC32_IN_USE, crc32_start, crc32_feed, crc32_finish},
    {ENGINE_CHECK, "check", "check", CHECK_BLOCK, CHECK_STATE_WORDS, CHECK_BYTES, &CHECK_IN_USE, check_start,
     check_feed, check_finish},
};

static_assert(sizeof ENGINE_RECORDS / sizeof ENGINE_RECORDS[0] == ENGINE_COUNT, "one record per engine");

// Checked for each engine at compile time: a failure names the engine, as
// in "EngineIsWhole<ENGINE_SHA1>".
template <Engine engine>
struct EngineIsWhole {
    // race_open starts an engine on its row with needs 0, and portable_version returns the first
    // such row, so none would leave no fallback and two would make the choice depend on table
    // order.
    static_assert(rows_of(engine, true) == 1, "an engine needs exactly one portable row (needs 0) in ENGINE_VERSIONS");
    // A row more than a race has room for would be left out of the choice
    // unseen.
    static_assert(rows_of(engine, false) <= MAX_CANDIDATES, "an engine has more rows than a race has room for");
    // engine_record and use_version index by the id without a search; two records swapped would
    // send one engine's function to the other's pointer.
    static_assert(ENGINE_RECORDS[engine].engine == engine, "the records must follow the order of Engine, one each");
    // Exists to be named: using it makes the compiler instantiate the struct, and with it the
    // assertions above.
    static constexpr bool checked = true;
};

// Expands to one EngineIsWhole for each id from 0 to ENGINE_COUNT - 1, so an engine added to the
// enum is checked with no change here.
template <int... engines>
consteval bool every_engine_is_whole(std::integer_sequence<int, engines...>)
{
    return (EngineIsWhole<static_cast<Engine>(engines)>::checked && ...);
}
static_assert(every_engine_is_whole(std::make_integer_sequence<int, ENGINE_COUNT>()));

} // namespace

const EngineRecord *engine_record(Engine engine)
{
    return &ENGINE_RECORDS[engine];
}

const EngineVersion *portable_version(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].needs == 0)
            return &ENGINE_VERSIONS[i];
    // Not reached for an engine of the enum, as EngineIsWhole demands a portable row for each.
    return nullptr;
}

bool version_runs(const EngineVersion *version, unsigned features)
{
    // All the needed bits must be present, not just one: needs 6 with features 2 gives 2, not 6,
    // and is refused. A portable row needs 0 and passes with any features.
    return (version->needs & features) == version->needs;
}

// Does not look at the processor's features: the caller must pass a version that version_runs has
// allowed, or the next digest may hit an illegal instruction.
void use_version(const EngineVersion *version)
{
    *ENGINE_RECORDS[version->engine].compress_in_use = version->compress;
}

// Returns null when the pointer holds a function that is in none of the engine's rows.
const EngineVersion *version_in_use(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].compress == *ENGINE_RECORDS[engine].compress_in_use)
            return &ENGINE_VERSIONS[i];
    return nullptr;
}
