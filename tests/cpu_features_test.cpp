// What the processor reports, decoded: each feature from its own bit, and
// AVX-512 only where the system saves its registers. The reports are made
// up, so every case runs on any processor.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "digest/cpu_features.h"
#include "passes/engine_table.h"

namespace {

// Made-up register reports and capability words go through the pure decoders, and the whole
// feature mask that comes back is compared, so a bit wrongly added fails just as a missing one
// does. The last test walks the table of engine versions instead and holds each row's needs
// against a feature's short name, looked up in both directions. The tests change no shared state,
// so they can run in any order.
constexpr uint32_t SSE41 = 1u << 19, PCLMUL = 1u << 1, OSXSAVE = 1u << 27;
// These masks belong in a report's second field, those above in its first. Both fields are
// uint32_t, so the compiler says nothing when a mask lands in the wrong register.
constexpr uint32_t AVX512F = 1u << 16, AVX512VL = 1u << 31, SHA = 1u << 29;  // leaf 7, EBX
constexpr uint32_t VPCLMUL = 1u << 10;  // leaf 7, ECX
// The SSE, AVX, opmask and upper-ZMM state (XCR0 bits 1, 2, 5, 6, 7).
constexpr uint64_t ZMM_SAVED = 0xE6;

// The AVX-512 and VPCLMULQDQ rows start from a full set of conditions and then take one away at a
// time, so a failure points at the condition the decoder ignored. Losing VPCLMULQDQ must not lose
// PCLMULQDQ, which has fewer conditions.
TEST(CpuFeatures, X86ReportsDecodeBitByBit)
{
    struct Case {
        const char *why;
        // Filled by position: leaf 1 ECX, leaf 7 EBX, leaf 7 ECX, XCR0. Reordering the struct's
        // fields would change what the rows mean.
        X86Report report;
        unsigned expected;
    };
    // Worked row: without the opmask state XCR0 is 0xE6 less 0x20, that is 0xC6; masked with 0xE6
    // it stays 0xC6, not 0xE6, so the AVX-512 bits in EBX count for nothing.
    const Case cases[] = {
        {"nothing", {0, 0, 0, 0}, 0},
        {"PCLMULQDQ with SSE4.1", {SSE41 | PCLMUL, 0, 0, 0}, CPU_X86_PCLMUL},
        {"PCLMULQDQ without SSE4.1", {PCLMUL, 0, 0, 0}, 0},
        {"the bits beside PCLMULQDQ (SSE3, DTES64)", {SSE41 | 1u << 0 | 1u << 2, 0, 0, 0}, 0},
        {"SHA with SSE4.1", {SSE41, SHA, 0, 0}, CPU_X86_SHA},
        {"SHA without SSE4.1", {0, SHA, 0, 0}, 0},
        {"the bits beside SHA (AVX-512CD, AVX-512BW)", {SSE41, 1u << 28 | 1u << 30, 0, 0}, 0},
        {"AVX-512F and VL, registers saved", {OSXSAVE, AVX512F | AVX512VL, 0, ZMM_SAVED}, CPU_X86_AVX512VL},
        {"AVX-512F without VL", {OSXSAVE, AVX512F, 0, ZMM_SAVED}, 0},
        {"AVX-512VL without F", {OSXSAVE, AVX512VL, 0, ZMM_SAVED}, 0},
        {"the bits beside F and VL (DQ, BW)", {OSXSAVE, 1u << 17 | 1u << 30, 0, ZMM_SAVED}, 0},
        {"AVX-512 with only the AVX state saved", {OSXSAVE, AVX512F | AVX512VL, 0, 0x06}, 0},
        {"AVX-512 without the opmask state", {OSXSAVE, AVX512F | AVX512VL, 0, ZMM_SAVED & ~uint64_t(1u << 5)}, 0},
        {"AVX-512 without the upper ZMM halves", {OSXSAVE, AVX512F | AVX512VL, 0, ZMM_SAVED & ~uint64_t(1u << 6)}, 0},
        {"AVX-512 without the upper ZMM registers", {OSXSAVE, AVX512F | AVX512VL, 0, ZMM_SAVED & ~uint64_t(1u << 7)},
         0},
        {"AVX-512 where the system has not set OSXSAVE", {0, AVX512F | AVX512VL, 0, ZMM_SAVED}, 0},
        {"VPCLMULQDQ with AVX-512F and PCLMULQDQ, registers saved",
         {SSE41 | PCLMUL | OSXSAVE, AVX512F, VPCLMUL, ZMM_SAVED}, CPU_X86_PCLMUL | CPU_X86_VPCLMUL},
        {"VPCLMULQDQ without AVX-512F", {SSE41 | PCLMUL | OSXSAVE, 0, VPCLMUL, ZMM_SAVED}, CPU_X86_PCLMUL},
        {"VPCLMULQDQ without PCLMULQDQ", {SSE41 | OSXSAVE, AVX512F, VPCLMUL, ZMM_SAVED}, 0},
        {"VPCLMULQDQ with only the AVX state saved", {SSE41 | PCLMUL | OSXSAVE, AVX512F, VPCLMUL, 0x06},
         CPU_X86_PCLMUL},
        {"VPCLMULQDQ where the system has not set OSXSAVE", {SSE41 | PCLMUL, AVX512F, VPCLMUL, ZMM_SAVED},
         CPU_X86_PCLMUL},
        {"VPCLMULQDQ's bit in leaf 7's EBX", {SSE41 | PCLMUL | OSXSAVE, AVX512F | VPCLMUL, 0, ZMM_SAVED},
         CPU_X86_PCLMUL},
        {"the bits beside VPCLMULQDQ (VAES, AVX-512 VNNI)",
         {SSE41 | PCLMUL | OSXSAVE, AVX512F, 1u << 9 | 1u << 11, ZMM_SAVED}, CPU_X86_PCLMUL},
        {"everything", {SSE41 | PCLMUL | OSXSAVE, SHA | AVX512F | AVX512VL, VPCLMUL, ZMM_SAVED},
         CPU_X86_SHA | CPU_X86_PCLMUL | CPU_X86_AVX512VL | CPU_X86_VPCLMUL},
        {"every bit set", {~0u, ~0u, ~0u, ~uint64_t(0)},
         CPU_X86_SHA | CPU_X86_PCLMUL | CPU_X86_AVX512VL | CPU_X86_VPCLMUL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpu_features_from_x86(c.report), c.expected) << c.why;
}

// The rows write the shifts out instead of using the header's constants, so a wrong constant there
// shows up here.
TEST(CpuFeatures, Arm64CapabilitiesDecodeBitByBit)
{
    struct Case {
        const char *why;
        unsigned long hwcap;
        unsigned expected;
    };
    // Linux's arm64 HWCAP bits: 4 PMULL, 5 SHA1, 6 SHA2, 7 CRC32, 8 ATOMICS.
    const Case cases[] = {
        {"nothing", 0, 0},
        {"SHA1", 1ul << 5, CPU_ARM_SHA1},
        {"CRC32", 1ul << 7, CPU_ARM_CRC32},
        {"the bits beside them (PMULL, SHA2, ATOMICS)", 1ul << 4 | 1ul << 6 | 1ul << 8, 0},
        {"both", 1ul << 5 | 1ul << 7, CPU_ARM_SHA1 | CPU_ARM_CRC32},
        {"every bit set", ~0ul, CPU_ARM_SHA1 | CPU_ARM_CRC32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpu_features_from_hwcap(c.hwcap), c.expected) << c.why;
}

// The table drives the loop, so an entry of the list below that matches no row in this build is
// simply not used.
TEST(CpuFeatures, EachAcceleratedVersionNeedsItsOwnFeature)
{
    struct Need {
        const char *engine;
        const char *version;
        const char *feature;
    };
    const Need needs[] = {
        {"SHA-1", "SHA extensions", "sha"},   {"MD5", "AVX-512VL", "avx512vl"},
        {"MD4", "AVX-512VL", "avx512vl"},     {"CRC-32", "PCLMULQDQ", "pclmul"},
        {"SHA-1", "ARMv8 SHA-1", "arm-sha1"}, {"CRC-32", "ARMv8 CRC32", "arm-crc32"},
        {"CRC-32", "AVX-512 VPCLMULQDQ", "vpclmul"},
    };
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion &v = ENGINE_VERSIONS[i];
        const std::string what = std::string(engine_name(v.engine)) + " " + v.name;
        if (v.needs == 0) {
            EXPECT_EQ(&v, portable_version(v.engine)) << what << ": a second version that needs nothing";
            continue;
        }
        const Need *need = nullptr;
        for (const Need &n : needs)
            if (what == std::string(n.engine) + " " + n.version)
                need = &n;
        // Must be an ASSERT: it leaves the test before the null pointer is read below.
        ASSERT_NE(need, nullptr) << what << ": a version this test does not know";
        // An unknown name gives 0, so a misspelt entry is reported as such.
        EXPECT_NE(cpu_feature_named(need->feature), 0u) << need->feature;
        EXPECT_EQ(v.needs, cpu_feature_named(need->feature)) << what;
        // The way back gives "?" for a mask of several bits, so a row has to need exactly one
        // feature.
        EXPECT_STREQ(cpu_feature_name(v.needs), need->feature) << what;
    }
}

} // namespace
