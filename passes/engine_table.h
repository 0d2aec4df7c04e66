// Every version of every engine, in one table, and the choice among them.
//
// A version is one file and one row here: the engine, its name, the
// processor features it needs and its compression (digest/compress.h).
// The program, the tests, the benchmark and the fuzz targets all take the
// versions from this table.
//
// The choice is by what runs fastest on this processor, not by what it
// has: a feature says what a processor can run, not what runs fastest on
// it. Until the work is large enough to pay for measuring, each engine
// runs the last row of the table that the processor can run (the order
// below is from the portable version to the one that usually runs
// fastest); once the input read reaches MEASURE_AFTER bytes, every
// candidate is timed and the fastest kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/compress.h"

enum Engine : int { ENGINE_SHA1, ENGINE_MD5, ENGINE_MD4, ENGINE_CRC32, ENGINE_COUNT };

struct EngineVersion {
    Engine engine;
    const char *name;     // "portable", "SHA extensions", ...
    unsigned needs;       // the CPU_* features it runs on (digest/cpu_features.h); 0: any processor
    CompressFn compress;
};

extern const EngineVersion ENGINE_VERSIONS[];
extern const size_t ENGINE_VERSION_COUNT;

// "SHA-1", "MD5", "MD4", "CRC-32", and the bytes in one of its blocks.
const char *engine_name(Engine engine);
size_t engine_block(Engine engine);

// The engine's portable version, the reference of every other.
const EngineVersion *portable_version(Engine engine);

bool version_runs(const EngineVersion *version, unsigned features);
void use_version(const EngineVersion *version);
const EngineVersion *version_in_use(Engine engine);

// Allows the versions that features permit (cpu_features_detected() for the
// program, 0 for the portable versions alone) and puts each engine on the
// last one in the table.
void engines_start(unsigned features);

// Counts bytes of input; once MEASURE_AFTER have come, chooses every
// engine's version by measuring, once in the process's life.
constexpr uint64_t MEASURE_AFTER = uint64_t(16) << 20;
void engines_note_work(uint64_t bytes);

// Each candidate runs over MEASURE_BYTES: long enough for a version to
// reach its pace, short enough to stay in the first-level cache; a few
// rounds, of which each version keeps its best.
constexpr size_t MEASURE_BYTES = 8192;

// Times every allowed version of every engine that has more than one, the
// candidates interleaved over rounds, and writes the shortest time of each
// into seconds (by row of ENGINE_VERSIONS; 0 for a row not timed).
void engines_measure(double seconds[]);

// The version to use among one engine's timed rows: the fastest, unless it
// beats the portable one by less than CHOICE_MARGIN, so that noise never
// puts a version slower than the portable one in use.
constexpr double CHOICE_MARGIN = 0.03;
struct VersionTime {
    const EngineVersion *version;
    double seconds;
};
const EngineVersion *fastest_version(const VersionTime *times, size_t count);

// Measures and puts every engine on its fastest version.
void engines_choose_by_measurement();
