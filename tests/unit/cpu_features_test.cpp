// What the processor reports, decoded: each feature from its own bit, and
// AVX-512 only where the system saves its registers. The reports are made
// up, so every case runs on any processor.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/cpu_features.h"
#include "versions/versions.h"

namespace {

// The masks belong to particular columns of the reports below: leaf 1's ECX, leaf 7's EBX, leaf
// 7's ECX, then XCR0. The same bit means something else in another column, so a mask must stay in
// its own.
constexpr uint32_t SSE41 = 1u << 19, PCLMUL = 1u << 1, OSXSAVE = 1u << 27;   // leaf 1, ECX
constexpr uint32_t SSSE3 = 1u << 9, AVX = 1u << 28;                            // leaf 1, ECX
constexpr uint32_t AVX512F = 1u << 16, AVX512VL = 1u << 31, SHA = 1u << 29;  // leaf 7, EBX
constexpr uint32_t AVX2 = 1u << 5, BMI1 = 1u << 3, BMI2 = 1u << 8;            // leaf 7, EBX
constexpr uint32_t VPCLMUL = 1u << 10;  // leaf 7, ECX
// The SSE, AVX, opmask and upper-ZMM state (XCR0 bits 1, 2, 5, 6, 7).
constexpr uint64_t ZMM_SAVED = 0xE6;
// Bits 1 and 2, which ZMM_SAVED contains as well: 0xE6 = 0xE0 | 0x06. A report with the ZMM state
// saved therefore meets AVX2's condition too.
constexpr uint64_t YMM_SAVED = 0x06;

// Accepted combinations stand beside the same ones with a condition removed, so a failing case
// points at the condition that the decoder lost. Cases with only neighbouring bits set catch a
// mask that is off by a place.
TEST(CpuFeatures, X86ReportsDecodeBitByBit)
{
    struct Case {
        const char *why;
        X86Report report;
        unsigned expected;
    };
    // The partial XCR0 values call for a comparison with the whole mask: 0xE0, 0xE2 and 0xE4 all
    // share bits with 0xE6, so a test for any common bit would accept them. In the first
    // VPCLMULQDQ case CPU_X86_AVX512VL stays out of the result because AVX512VL is not set, though
    // AVX512F is.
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
        // The upper ZMM state saved, but not the SSE and AVX state under it.
        {"AVX-512 with XCR0 0xE0", {OSXSAVE, AVX512F | AVX512VL, 0, 0xE0}, 0},
        {"AVX-512 with XCR0 0xE2", {OSXSAVE, AVX512F | AVX512VL, 0, 0xE2}, 0},
        {"AVX-512 with XCR0 0xE4", {OSXSAVE, AVX512F | AVX512VL, 0, 0xE4}, 0},
        {"SSSE3", {SSSE3, 0, 0, 0}, CPU_X86_SSSE3},
        {"the bits beside SSSE3 (TM2, CNXT-ID)", {1u << 8 | 1u << 10, 0, 0, 0}, 0},
        {"AVX2 with AVX, BMI1 and BMI2, registers saved", {AVX | OSXSAVE, AVX2 | BMI1 | BMI2, 0, YMM_SAVED},
         CPU_X86_AVX2},
        {"AVX2 without BMI1", {AVX | OSXSAVE, AVX2 | BMI2, 0, YMM_SAVED}, 0},
        {"AVX2 without BMI2", {AVX | OSXSAVE, AVX2 | BMI1, 0, YMM_SAVED}, 0},
        {"AVX2 without AVX", {OSXSAVE, AVX2 | BMI1 | BMI2, 0, YMM_SAVED}, 0},
        {"AVX2 with only the SSE state saved", {AVX | OSXSAVE, AVX2 | BMI1 | BMI2, 0, 0x02}, 0},
        {"AVX2 with only the AVX state saved", {AVX | OSXSAVE, AVX2 | BMI1 | BMI2, 0, 0x04}, 0},
        {"AVX2 where the system has not set OSXSAVE", {AVX, AVX2 | BMI1 | BMI2, 0, YMM_SAVED}, 0},
        {"the bits beside AVX2 (bits 4, 6) and BMI (bits 2, 9)",
         {AVX | OSXSAVE, 1u << 4 | 1u << 6 | 1u << 2 | 1u << 9, 0, YMM_SAVED}, 0},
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
        {"everything",
         {SSE41 | SSSE3 | AVX | PCLMUL | OSXSAVE, SHA | AVX2 | BMI1 | BMI2 | AVX512F | AVX512VL, VPCLMUL, ZMM_SAVED},
         CPU_X86_SHA | CPU_X86_PCLMUL | CPU_X86_AVX512VL | CPU_X86_VPCLMUL | CPU_X86_SSSE3 | CPU_X86_AVX2},
        {"every bit set", {~0u, ~0u, ~0u, ~uint64_t(0)},
         CPU_X86_SHA | CPU_X86_PCLMUL | CPU_X86_AVX512VL | CPU_X86_VPCLMUL | CPU_X86_SSSE3 | CPU_X86_AVX2},
    };
    // EXPECT goes on after a failure, so one run shows every case that decodes wrongly, each with
    // its reason.
    for (const Case &c : cases)
        EXPECT_EQ(cpu_features_from_x86(c.report), c.expected) << c.why;
}

TEST(CpuFeatures, Arm64CapabilitiesDecodeBitByBit)
{
    struct Case {
        const char *why;
        unsigned long hwcap;
        unsigned expected;
    };
    // Linux's arm64 HWCAP bits: 0 FP, 1 ASIMD, 4 PMULL, 5 SHA1, 6 SHA2, 7
    // CRC32, 8 ATOMICS.
    const Case cases[] = {
        {"nothing", 0, 0},
        {"ASIMD", 1ul << 1, CPU_ARM_NEON},
        {"SHA1", 1ul << 5, CPU_ARM_SHA1},
        {"CRC32", 1ul << 7, CPU_ARM_CRC32},
        {"the bits beside them (FP, PMULL, SHA2, ATOMICS)", 1ul << 0 | 1ul << 4 | 1ul << 6 | 1ul << 8, 0},
        {"all three", 1ul << 1 | 1ul << 5 | 1ul << 7, CPU_ARM_NEON | CPU_ARM_SHA1 | CPU_ARM_CRC32},
        {"every bit set", ~0ul, CPU_ARM_NEON | CPU_ARM_SHA1 | CPU_ARM_CRC32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpu_features_from_hwcap(c.hwcap), c.expected) << c.why;
}

TEST(CpuFeatures, WindowsOnArm64ReportsDecodeToTheArmv8Versions)
{
    struct Case {
        const char *why;
        WindowsArmReport report;
        unsigned expected;
    };
    const Case cases[] = {
        // Windows runs on ARM64 processors with NEON alone.
        {"neither", {false, false}, CPU_ARM_NEON},
        {"the cryptographic extension: SHA-1", {true, false}, CPU_ARM_NEON | CPU_ARM_SHA1},
        {"CRC32 alone", {false, true}, CPU_ARM_NEON | CPU_ARM_CRC32},
        {"both", {true, true}, CPU_ARM_NEON | CPU_ARM_SHA1 | CPU_ARM_CRC32},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cpu_features_from_windows_arm(c.report), c.expected) << c.why;
    // winnt.h's numbers for the two.
    EXPECT_EQ(WINDOWS_ARM_CRYPTO, 30u);
    EXPECT_EQ(WINDOWS_ARM_CRC32, 31u);
}

// The names of the features in needs, one for each bit, in bit order.
std::vector<std::string> feature_names(unsigned needs)
{
    std::vector<std::string> names;
    for (unsigned bit = 1; bit != 0; bit <<= 1)
        if (needs & bit)
            names.push_back(cpu_feature_name(bit));
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CpuFeatures, EachRowNeedsEveryInstructionSetItsCodeRuns)
{
    // What each accelerated row's code runs, as its file is built: its
    // flags in CMakeLists.txt (x86), or its functions' target attributes
    // and NEON's registers and lanes (ARM64: the SHA-1 instructions work on
    // NEON's registers; a fused row's check runs the NH on NEON's lanes;
    // the CRC32 instructions alone take general registers).
    struct Needs {
        const char *engine, *version;
        std::vector<std::string> features;
    };
    const Needs table[] = {
        {"SHA-1", "SSSE3", {"ssse3"}},
        {"SHA-1", "AVX2", {"avx2"}},
        {"SHA-1", "SHA extensions", {"sha"}},
        {"SHA-1", "SHA extensions, check fused", {"sha"}},
        {"SHA-1", "ARMv8 SHA-1", {"arm-neon", "arm-sha1"}},
        {"SHA-1", "ARMv8 SHA-1, check fused", {"arm-neon", "arm-sha1"}},
        {"MD5", "AVX-512VL", {"avx512vl"}},
        {"MD5", "AVX2, check fused", {"avx2"}},
        {"MD4", "AVX-512VL", {"avx512vl"}},
        {"MD4", "AVX2, check fused", {"avx2"}},
        {"CRC-32", "PCLMULQDQ", {"pclmul"}},
        {"CRC-32", "AVX-512 VPCLMULQDQ", {"vpclmul"}},
        {"CRC-32", "PCLMULQDQ, check fused", {"pclmul"}},
        {"CRC-32", "AVX-512 VPCLMULQDQ, check fused", {"vpclmul"}},
        {"CRC-32", "ARMv8 CRC32", {"arm-crc32"}},
        {"CRC-32", "ARMv8 CRC32, check fused", {"arm-crc32", "arm-neon"}},
        {"check", "AVX2", {"avx2"}},
        {"check", "AVX-512", {"avx512vl"}},
        {"check", "NEON", {"arm-neon"}},
    };
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion &v = ENGINE_VERSIONS[i];
        const std::string what = std::string(engine_record(v.engine)->name) + " " + v.name;
        if (v.needs == 0) {
            EXPECT_EQ(&v, portable_version(v.engine)) << what << ": a second version that needs nothing";
            continue;
        }
        // Every feature named, so that the sets of versions name it
        // (engine_sets.h).
        for (const std::string &name : feature_names(v.needs))
            EXPECT_NE(name, "?") << what;
        const auto row = std::find_if(std::begin(table), std::end(table), [&](const Needs &n) {
            return engine_record(v.engine)->name == std::string(n.engine) && v.name == std::string(n.version);
        });
        ASSERT_NE(row, std::end(table)) << what << ": not in this test's table of what each row runs";
        EXPECT_EQ(feature_names(v.needs), row->features) << what;
    }
}

// The rows of doc/design.md's table of versions: "| engine | version |
// `feature`, `feature`: what they are | file |", "-" for none.
struct DesignRow {
    std::string engine, version;
    std::vector<std::string> features;  // sorted
    std::string file;
};

// The backquoted names before the first ": " of field, sorted.
std::vector<std::string> backquoted_names(const std::string &field)
{
    std::vector<std::string> names;
    const std::string head = field.substr(0, field.find(": "));
    for (size_t open = head.find('`'); open != std::string::npos; open = head.find('`', open + 1)) {
        const size_t close = head.find('`', open + 1);
        if (close == std::string::npos)
            break;
        names.push_back(head.substr(open + 1, close - open - 1));
        open = close;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The text between the first two backquotes of field, or "".
std::string backquoted(const std::string &field)
{
    const size_t open = field.find('`'), close = open == std::string::npos ? open : field.find('`', open + 1);
    return close == std::string::npos ? "" : field.substr(open + 1, close - open - 1);
}

std::vector<DesignRow> design_rows()
{
    std::vector<DesignRow> rows;
    std::ifstream design(QUILK_SOURCE_DIR "/doc/design.md");
    for (std::string line; std::getline(design, line);) {
        if (line.rfind("| ", 0) != 0 || line.size() < 4 || line.compare(line.size() - 2, 2, " |") != 0)
            continue;
        std::vector<std::string> fields;
        for (size_t at = 2, bar; (bar = line.find(" | ", at)) != std::string::npos; at = bar + 3)
            fields.push_back(line.substr(at, bar - at));
        const size_t last = line.rfind(" | ");
        fields.push_back(line.substr(last + 3, line.size() - 2 - (last + 3)));
        // A row of the table of versions: its file is a source of digest/.
        if (fields.size() == 4 && backquoted(fields[3]).rfind("digest/", 0) == 0 &&
            (fields[2] == "-" || !backquoted(fields[2]).empty()))
            rows.push_back({fields[0], fields[1], fields[2] == "-" ? std::vector<std::string>{} : backquoted_names(fields[2]),
                            backquoted(fields[3])});
    }
    return rows;
}

TEST(CpuFeatures, TheDesignsTableOfVersionsIsTheBuilds)
{
    const std::vector<DesignRow> rows = design_rows();
    ASSERT_FALSE(rows.empty()) << "no table of versions in doc/design.md";
    unsigned needed = 0;
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        needed |= ENGINE_VERSIONS[i].needs;
    // Every row of the build's table is in the design's, with its feature.
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++) {
        const EngineVersion &v = ENGINE_VERSIONS[i];
        const auto found = std::find_if(rows.begin(), rows.end(), [&](const DesignRow &r) {
            return r.engine == engine_record(v.engine)->name && r.version == v.name;
        });
        ASSERT_NE(found, rows.end()) << "doc/design.md lists no row \"" << engine_record(v.engine)->name << " | "
                                     << v.name << "\"";
        EXPECT_EQ(found->features, feature_names(v.needs)) << found->engine << " " << found->version;
        EXPECT_TRUE(std::filesystem::exists(std::string(QUILK_SOURCE_DIR "/") + found->file)) << found->file;
    }
    // And the design lists no row that this build lacks but of another
    // processor's features.
    for (const DesignRow &r : rows) {
        bool built = false;
        for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
            built = built || (r.engine == engine_record(ENGINE_VERSIONS[i].engine)->name && r.version == ENGINE_VERSIONS[i].name);
        if (!built) {
            unsigned features = 0;
            for (const std::string &name : r.features)
                features |= cpu_feature_named(name.c_str());
            EXPECT_EQ(features & needed, 0u) << r.engine << " " << r.version << ": in doc/design.md, not in ENGINE_VERSIONS";
        }
    }
}

#if defined(__x86_64__) && defined(__linux__)
// What this processor is found to have, against what the kernel read from
// it and lists in /proc/cpuinfo, which decides from the same CPUID leaves
// (sub-leaf 0 of leaf 7) and the state it saves. x86-64 only: the i686
// build runs under an emulator whose processor is not the one listed.
TEST(CpuFeatures, DetectedAsTheKernelListsThem)
{
    FILE *info = std::fopen("/proc/cpuinfo", "r");
    if (info == nullptr)
        GTEST_SKIP() << "no /proc/cpuinfo";
    std::string flags;
    char line[8192];
    while (flags.empty() && std::fgets(line, sizeof line, info) != nullptr)
        if (std::strncmp(line, "flags", 5) == 0)
            flags = std::string(std::strchr(line, ':') + 1);
    std::fclose(info);
    ASSERT_FALSE(flags.empty());
    auto has = [&flags](const char *name) {
        return (" " + flags + " ").find(" " + std::string(name) + " ") != std::string::npos ||
               (" " + flags).find(" " + std::string(name) + "\n") != std::string::npos;
    };
    unsigned expected = 0;
    if (has("sse4_1") && has("pclmulqdq"))
        expected |= CPU_X86_PCLMUL;
    if (has("sse4_1") && has("sha_ni"))
        expected |= CPU_X86_SHA;
    if (has("ssse3"))
        expected |= CPU_X86_SSSE3;
    if (has("avx") && has("avx2") && has("bmi1") && has("bmi2"))
        expected |= CPU_X86_AVX2;
    if (has("avx512f") && has("avx512vl"))
        expected |= CPU_X86_AVX512VL;
    if (has("avx512f") && has("vpclmulqdq") && (expected & CPU_X86_PCLMUL))
        expected |= CPU_X86_VPCLMUL;
    EXPECT_EQ(cpu_features_detected(), expected) << flags;
}
#endif

} // namespace
