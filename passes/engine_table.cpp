// The table of engine versions and the chooser, after the Linux kernel's
// RAID-6 and XOR choosers: each candidate runs over the same buffer, the
// fastest wins.
#include "passes/engine_table.h"

#include <chrono>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/crc32.h"

const EngineVersion ENGINE_VERSIONS[] = {
    {ENGINE_SHA1, "portable", 0, sha_compress_portable},
#if QUILK_ARCH_X86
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
    {ENGINE_CRC32, "slicing by eight", 0, crc32_run_slicing},
#if QUILK_ARCH_X86
    {ENGINE_CRC32, "PCLMULQDQ", CPU_X86_PCLMUL, crc32_run_pclmul},
#endif
#if QUILK_ARCH_ARM64
    {ENGINE_CRC32, "ARMv8 CRC32", CPU_ARM_CRC32, crc32_run_armv8},
#endif
};
const size_t ENGINE_VERSION_COUNT = sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0];

namespace {

struct EngineSlot {
    const char *name;
    size_t block;
    CompressFn *in_use;
};

const EngineSlot ENGINE_SLOTS[ENGINE_COUNT] = {
    {"SHA-1", 64, &SHA1_IN_USE},
    {"MD5", 64, &MD5_IN_USE},
    {"MD4", 64, &MD4_IN_USE},
    {"CRC-32", 1, &CRC32_IN_USE},
};

unsigned ALLOWED_FEATURES = 0;
uint64_t WORK_SEEN = 0;
bool MEASURED = false;

constexpr int MEASURE_ROUNDS = 5;
unsigned char MEASURE_BUFFER[MEASURE_BYTES];

// The number of rows of engine that features allow.
size_t candidates(Engine engine, unsigned features)
{
    size_t count = 0;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        count += ENGINE_VERSIONS[i].engine == engine && version_runs(&ENGINE_VERSIONS[i], features);
    return count;
}

} // namespace

const char *engine_name(Engine engine)
{
    return ENGINE_SLOTS[engine].name;
}

size_t engine_block(Engine engine)
{
    return ENGINE_SLOTS[engine].block;
}

const EngineVersion *portable_version(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].needs == 0)
            return &ENGINE_VERSIONS[i];
    return nullptr;
}

bool version_runs(const EngineVersion *version, unsigned features)
{
    return (version->needs & features) == version->needs;
}

void use_version(const EngineVersion *version)
{
    *ENGINE_SLOTS[version->engine].in_use = version->compress;
}

const EngineVersion *version_in_use(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].compress == *ENGINE_SLOTS[engine].in_use)
            return &ENGINE_VERSIONS[i];
    return nullptr;
}

void engines_start(unsigned features)
{
    ALLOWED_FEATURES = features;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (version_runs(&ENGINE_VERSIONS[i], features))
            use_version(&ENGINE_VERSIONS[i]);
}

void engines_note_work(uint64_t bytes)
{
    WORK_SEEN += bytes;
    if (!MEASURED && WORK_SEEN >= MEASURE_AFTER) {
        MEASURED = true;
        engines_choose_by_measurement();
    }
}

void engines_measure(double seconds[])
{
    for (size_t i = 0; i < MEASURE_BYTES; i++)
        MEASURE_BUFFER[i] = static_cast<unsigned char>(i * 167 + (i >> 8));
    // A version is timed when it may run and its engine has another to
    // choose from.
    bool timed[sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0]];
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion *version = &ENGINE_VERSIONS[i];
        timed[i] = version_runs(version, ALLOWED_FEATURES) && candidates(version->engine, ALLOWED_FEATURES) >= 2;
        seconds[i] = 0;
    }
    // Round after round of every candidate, so that a slow moment (an
    // interrupt, a change of clock) falls on one version's one round.
    for (int round = 0; round < MEASURE_ROUNDS; round++)
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
            const EngineVersion *version = &ENGINE_VERSIONS[i];
            if (!timed[i])
                continue;
            uint32_t state[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
            auto start = std::chrono::steady_clock::now();
            version->compress(state, MEASURE_BUFFER, MEASURE_BYTES / engine_block(version->engine));
            std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            // The state feeds the next round's buffer: no call can be left out.
            MEASURE_BUFFER[round] ^= static_cast<unsigned char>(state[0]);
            // Never 0, which means not timed, however coarse the clock.
            double time = took.count() > 0 ? took.count() : 1e-12;
            if (round == 0 || time < seconds[i])
                seconds[i] = time;
        }
}

const EngineVersion *fastest_version(const VersionTime *times, size_t count)
{
    const VersionTime *portable = nullptr;
    const VersionTime *fastest = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (times[i].version->needs == 0)
            portable = &times[i];
        if (fastest == nullptr || times[i].seconds < fastest->seconds)
            fastest = &times[i];
    }
    if (fastest == nullptr)
        return nullptr;
    if (portable != nullptr && fastest->seconds > portable->seconds * (1 - CHOICE_MARGIN))
        return portable->version;
    return fastest->version;
}

void engines_choose_by_measurement()
{
    double seconds[sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0]];
    engines_measure(seconds);
    for (int e = 0; e < ENGINE_COUNT; e++) {
        VersionTime times[sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0]];
        size_t count = 0;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            if (ENGINE_VERSIONS[i].engine == e && seconds[i] > 0)
                times[count++] = {&ENGINE_VERSIONS[i], seconds[i]};
        if (count >= 2)
            use_version(fastest_version(times, count));
    }
}
