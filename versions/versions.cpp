// What the table of engine versions and the engines' records in versions.h
// need at run time: the records' calls, the choice of the version in use,
// and the checks that the table and the records are whole.
#include "versions/versions.h"

#include <cstring>
#include <utility>

#include "digest/byte_order.h"
#include "digest/check.h"
#include "digest/crc32.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/cpu_features.h"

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

void sha1_finish(void *context, unsigned char digest[MAX_DIGEST_BYTES])
{
    auto *sha = static_cast<ShaContext *>(context);
    sha_final(sha);
    for (int i = 0; i < 5; i++)
        store_be32(digest + 4 * i, sha->state[i]);
}

void sha1_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks)
{
    sha_update_beside(static_cast<ShaContext *>(context), check, fused, bytes, static_cast<uint32_t>(blocks));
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

void md_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks)
{
    md_update_beside(static_cast<MdContext *>(context), check, fused, bytes, static_cast<uint32_t>(blocks));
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
    store_be32(digest, ~*static_cast<uint32_t *>(context));
}

void crc32_feed_beside(void *context, CheckContext *check, FusedFn fused, const unsigned char *bytes, size_t blocks)
{
    fused(static_cast<uint32_t *>(context), check, bytes, blocks);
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

namespace {

// Checked for each engine at compile time: a failure names the engine, as
// in "EngineIsWhole<ENGINE_SHA1>".
template <Engine engine>
struct EngineIsWhole {
    static_assert(rows_of(engine, true) == 1, "an engine needs exactly one portable row (needs 0) in ENGINE_VERSIONS");
    static_assert(ENGINE_RECORDS[engine].engine == engine, "the records must follow the order of Engine, one each");
    // What the passes and the races hold for any engine has room for this one's.
    static_assert(ENGINE_RECORDS[engine].digest_bytes <= MAX_DIGEST_BYTES, "a digest larger than MAX_DIGEST_BYTES");
    static_assert(ENGINE_RECORDS[engine].state_words <= MAX_STATE_WORDS, "a state larger than MAX_STATE_WORDS");
    static constexpr bool checked = true;
};

template <int... engines>
consteval bool every_engine_is_whole(std::integer_sequence<int, engines...>)
{
    return (EngineIsWhole<static_cast<Engine>(engines)>::checked && ...);
}
static_assert(every_engine_is_whole(std::make_integer_sequence<int, ENGINE_COUNT>()));
static_assert(std::size(ENGINE_RECORDS) == ENGINE_COUNT, "one record per engine");

} // namespace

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

namespace {

// The version each engine runs, once use_version has named one; the
// portable one before. A fused row shares its compression with another
// row, so the compression in use does not tell them apart.
const EngineVersion *VERSIONS_IN_USE[ENGINE_COUNT];

} // namespace

void use_version(const EngineVersion *version)
{
    *ENGINE_RECORDS[version->engine].compress_in_use = version->compress;
    VERSIONS_IN_USE[version->engine] = version;
}

const EngineVersion *version_in_use(Engine engine)
{
    return VERSIONS_IN_USE[engine] != nullptr ? VERSIONS_IN_USE[engine] : portable_version(engine);
}
