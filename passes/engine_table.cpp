// The table of engine versions and the chooser, after the Linux kernel's
// RAID-6 and XOR choosers (each candidate timed over the same amount of
// work, the fastest wins), but timed on the input itself.
#include "passes/engine_table.h"

#include <cstring>

#include "digest/check.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/cpu_features.h"
#include "passes/crc32.h"
#include "passes/os.h"
#include "passes/pass_io.h"

// Keeps the rows of compression functions and decides, by timing them, which one each engine runs.
// engines_start filters the rows by processor features and opens a race per engine, starting on
// the portable row where there is one. Callers then ask race_version whose turn it is, run that
// version over input and hand the time to race_record, which passes the turn on and settles the
// race after RACE_ROUNDS rounds. The races and the function pointers behind each record's in_use
// are shared by the whole process. A needs of 0 is what marks a row as portable.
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
const size_t ENGINE_VERSION_COUNT = sizeof ENGINE_VERSIONS / sizeof ENGINE_VERSIONS[0];

namespace {

// A race has room for MAX_CANDIDATES: an engine with more rows must not
// lose one unseen.
consteval bool rows_fit_a_race()
{
    // Counts the rows compiled for this target: on x86 SHA-1 has four (portable, SSSE3, AVX2, SHA
    // extensions), so MAX_CANDIDATES must be at least 4 there.
    for (int e = 0; e < ENGINE_COUNT; e++) {
        size_t rows = 0;
        for (const EngineVersion &version : ENGINE_VERSIONS)
            rows += version.engine == e;
        if (rows > MAX_CANDIDATES)
            return false;
    }
    return true;
}
static_assert(rows_fit_a_race(), "an engine has more versions than MAX_CANDIDATES");

} // namespace

namespace {

// Each engine's calls on its context in a PassState.
void sha1_start(PassState *state)
{
    sha_init(&state->sha);
}

void sha1_feed(PassState *state, const unsigned char *bytes, size_t length)
{
    // Under 2^29 bytes (EngineRecord), so the count of bits fits its 32.
    sha_update(&state->sha, bytes, static_cast<uint32_t>(length * 8));
}

void sha1_finish(PassState *state, unsigned char digest[MAX_DIGEST_BYTES])
{
    // sha_final leaves the result in the state words, which go out high byte first: byte 5 comes
    // from state[1] shifted right by 16.
    sha_final(&state->sha);
    for (int i = 0; i < 20; i++)
        digest[i] = static_cast<unsigned char>(state->sha.state[i / 4] >> (24 - 8 * (i % 4)));
}

void md5_start(PassState *state)
{
    md_init(&state->md5);
}

void md5_feed(PassState *state, const unsigned char *bytes, size_t length)
{
    // The length is passed in bytes here, where sha1_feed passes bits.
    md5_update(&state->md5, bytes, static_cast<uint32_t>(length));
}

void md5_finish(PassState *state, unsigned char digest[MAX_DIGEST_BYTES])
{
    MdDigest md;
    md5_final(&md, &state->md5);
    // Copies just the bytes of md; whatever lies beyond them in digest is left as it was.
    std::memcpy(digest, md.bytes, sizeof md.bytes);
}

void md4_start(PassState *state)
{
    md_init(&state->md4);
}

void md4_feed(PassState *state, const unsigned char *bytes, size_t length)
{
    md4_update(&state->md4, bytes, static_cast<uint32_t>(length));
}

void md4_finish(PassState *state, unsigned char digest[MAX_DIGEST_BYTES])
{
    MdDigest md;
    md4_final(&md, &state->md4);
    std::memcpy(digest, md.bytes, sizeof md.bytes);
}

void crc32_start(PassState *state)
{
    // The register starts as all ones and is inverted at the end, so empty input gives a CRC of 0.
    state->crc = 0xFFFFFFFF;
}

void crc32_feed(PassState *state, const unsigned char *bytes, size_t length)
{
    state->crc = crc32_update(state->crc, bytes, length);
}

void crc32_finish(PassState *state, unsigned char digest[MAX_DIGEST_BYTES])
{
    // The inversion binds before the shift. The high byte goes first, the order in which
    // crc32_step puts the number together again.
    for (int i = 0; i < 4; i++)
        digest[i] = static_cast<unsigned char>(~state->crc >> (24 - 8 * i));
}

void check_start(PassState *state)
{
    check_init(&state->check);
}

void check_feed(PassState *state, const unsigned char *bytes, size_t length)
{
    check_update(&state->check, bytes, length);
}

void check_finish(PassState *state, unsigned char digest[MAX_DIGEST_BYTES])
{
    check_final(digest, &state->check);
}

// By engine id. Sized by its rows, not by ENGINE_COUNT, so that an engine
// added to the enum without its record fails to compile instead of getting
// a record of zeros.
const EngineRecord ENGINE_RECORDS[] = {
    {"SHA-1", "sha1", 64, 5, 20, &SHA1_IN_USE, sha1_start, sha1_feed, sha1_finish},
    {"MD5", "md5", 64, 4, 16, &MD5_IN_USE, md5_start, md5_feed, md5_finish},
    {"MD4", "md4", 64, 4, 16, &MD4_IN_USE, md4_start, md4_feed, md4_finish},
    {"CRC-32", "crc32", 1, 1, 4, &CRC32_IN_USE, crc32_start, crc32_feed, crc32_finish},
    {"check", "check", CHECK_BLOCK, CHECK_STATE_WORDS, CHECK_BYTES, &CHECK_IN_USE, check_start, check_feed, check_finish},
};
static_assert(sizeof ENGINE_RECORDS / sizeof ENGINE_RECORDS[0] == ENGINE_COUNT, "one record per engine");

// Indexed by engine id. race_open resets an entry and race_record advances it.
EngineRace RACES[ENGINE_COUNT];

} // namespace

const EngineRecord *engine_record(Engine engine)
{
    // The id is not checked, so it must be below ENGINE_COUNT.
    return &ENGINE_RECORDS[engine];
}

const EngineVersion *portable_version(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].needs == 0)
            return &ENGINE_VERSIONS[i];
    return nullptr;
}

// Every needed bit must be present: needs of binary 101 against features of 001 gives 001, so the
// version is refused. A needs of 0 passes with any features.
bool version_runs(const EngineVersion *version, unsigned features)
{
    return (version->needs & features) == version->needs;
}

// Writes through the record's in_use pointer, so version must not be null.
void use_version(const EngineVersion *version)
{
    *ENGINE_RECORDS[version->engine].in_use = version->compress;
}

// Recognises the version by its function pointer; null means that the pointer in use belongs to no
// row of this engine.
const EngineVersion *version_in_use(Engine engine)
{
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && ENGINE_VERSIONS[i].compress == *ENGINE_RECORDS[engine].in_use)
            return &ENGINE_VERSIONS[i];
    return nullptr;
}

void engines_start(unsigned features)
{
    for (int e = 0; e < ENGINE_COUNT; e++) {
        const EngineVersion *candidates[MAX_CANDIDATES];
        size_t count = 0;
        // The static_assert on rows_fit_a_race keeps count within the array. The pointers lead
        // into the static table, so a race may hold them after this array is gone.
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            if (ENGINE_VERSIONS[i].engine == e && version_runs(&ENGINE_VERSIONS[i], features))
                candidates[count++] = &ENGINE_VERSIONS[i];
        race_open(static_cast<Engine>(e), candidates, count);
    }
}

const EngineRace *engine_race(Engine engine)
{
    return &RACES[engine];
}

// Needs at least one candidate, because the favoured one is put in use at once. Opening again
// discards earlier timings.
void race_open(Engine engine, const EngineVersion *const *candidates, size_t count)
{
    EngineRace &race = RACES[engine];
    race = EngineRace{};
    for (size_t i = 0; i < count && i < MAX_CANDIDATES; i++) {
        race.candidate[race.count++] = candidates[i];
        if (race.favoured == nullptr && candidates[i]->needs == 0)
            race.favoured = candidates[i];
    }
    if (race.favoured == nullptr)
        race.favoured = race.candidate[0];
    // A lone candidate has nothing to beat, so its race never opens and race_version gives null
    // from the start.
    race.open = race.count >= 2;
    use_version(race.favoured);
}

const EngineVersion *race_version(Engine engine)
{
    const EngineRace &race = RACES[engine];
    return race.open ? race.candidate[race.turn] : nullptr;
}

void race_record(const EngineVersion *version, double seconds, size_t bytes)
{
    EngineRace &race = RACES[version->engine];
    // Time reported for a version whose turn it is not, or after the race has closed, is ignored.
    if (race.open && race.candidate[race.turn] == version) {
        race.turn_bytes += bytes;
        race.turn_seconds += seconds;
    }
    if (race.open && race.turn_bytes >= RACE_PIECE) {
        // The time for RACE_PIECE bytes, whatever the pieces added up to.
        const size_t k = race.turn;
        // A turn may overshoot: 3 ms over one and a half pieces counts as 2 ms.
        const double seconds_per_piece = race.turn_seconds * double(RACE_PIECE) / double(race.turn_bytes);
        // The first turn must be stored without comparing, as there is no earlier time to beat.
        // Later only a shorter one replaces it, since interruptions can only add time.
        if (race.turns[k] == 0 || seconds_per_piece < race.best[k])
            race.best[k] = seconds_per_piece;
        race.turns[k]++;
        race.turn_bytes = 0;
        race.turn_seconds = 0;
        // Turns taken in rotation, so that a slow moment (an interrupt, a
        // change of clock) falls on one candidate's one turn.
        race.turn = (k + 1) % race.count;
        VersionTime times[MAX_CANDIDATES];
        size_t timed = 0;
        // In the first round some candidates have no time yet and must stay out of the comparison.
        // The one just timed is always in, so fastest_version has a row to return.
        for (size_t i = 0; i < race.count; i++)
            if (race.turns[i] > 0)
                times[timed++] = {race.candidate[i], race.best[i]};
        race.favoured = fastest_version(times, timed);
        // Closes only at the end of a full round, when all have had equally many turns: with three
        // candidates and RACE_ROUNDS of 3, after the ninth.
        if (race.turn == 0 && race.turns[race.count - 1] >= RACE_ROUNDS) {
            race.open = false;
            race.chosen = true;
        }
    }
    // Runs even when nothing was recorded, so the favoured version is back in use after each call.
    use_version(race.favoured);
}

void race_on_own_pieces(Engine engine)
{
    static unsigned char piece[RACE_PIECE];
    // The products alone would repeat every 256 bytes; adding i >> 8 shifts each stretch of 256
    // from the one before.
    for (size_t i = 0; i < RACE_PIECE; i++)
        piece[i] = static_cast<unsigned char>(i * 167 + (i >> 8));
    // Any state will do: each version takes the same words.
    uint32_t state[MAX_STATE_WORDS] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    // Each trip reports a whole RACE_PIECE and so completes one turn; the loop ends when
    // race_record closes the race.
    while (const EngineVersion *version = race_version(engine)) {
        int64_t start = os_clock_ns();
        // Calls the candidate directly, not through in_use. The length is in blocks: RACE_PIECE /
        // 64 for SHA-1, but plain bytes for CRC-32, whose block is 1.
        version->compress(state, piece, RACE_PIECE / engine_record(engine)->block);
        race_record(version, double(os_clock_ns() - start) * 1e-9, RACE_PIECE);
        // The state feeds the next piece: no call can be left out.
        piece[0] ^= static_cast<unsigned char>(state[0]);
    }
}

const EngineVersion *fastest_version(const VersionTime *times, size_t count)
{
    const VersionTime *portable = nullptr;
    const VersionTime *fastest = nullptr;
    for (size_t i = 0; i < count; i++) {
        if (times[i].version->needs == 0)
            portable = &times[i];
        // On equal times the earlier row stays ahead.
        if (fastest == nullptr || times[i].seconds < fastest->seconds)
            fastest = &times[i];
    }
    if (fastest == nullptr)
        return nullptr;
    // With the portable version at 100 ms the bar is 97 ms: a rival at 98 loses to it and one at
    // 96 wins. If the portable one is itself fastest, it is returned here too.
    if (portable != nullptr && fastest->seconds > portable->seconds * (1 - CHOICE_MARGIN))
        return portable->version;
    return fastest->version;
}
