// What every fuzz target does: the first two bytes of the input choose how
// the rest is split into pieces (empty pieces included); the engine's digest
// of the pieces must equal its digest of the whole and the oracle's, with the
// version of the engine in the table that this processor runs.
#pragma once

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md4.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "digest/cpu_features.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/crc32.h"
#include "passes/engine_table.h"

// Piece sizes cycle through a small table picked by the split byte, so that
// block edges (63, 64, 65) and empty calls come up often.
struct Splitter {
    uint8_t choice;
    uint8_t step;
    size_t next(size_t left)
    {
        static const size_t sizes[] = {0, 1, 3, 7, 55, 56, 63, 64, 65, 100, 127, 128, 1000, 1024};
        size_t piece = sizes[(choice + step) % (sizeof sizes / sizeof sizes[0])];
        choice = static_cast<uint8_t>(choice * 5 + 1);
        return piece < left ? piece : left;
    }
};

// The first two bytes of the input become the splitter; false when the
// input is too short to hold them.
inline bool take_splitter(const uint8_t *&data, size_t &size, Splitter *splitter)
{
    if (size < 2)
        return false;
    *splitter = {data[0], data[1]};
    data += 2;
    size -= 2;
    return true;
}

#define FUZZ_CHECK(condition) \
    do {                      \
        if (!(condition))     \
            std::abort();     \
    } while (0)

// Feeds data in pieces chosen by the splitter; empty pieces are real calls.
template <typename Feed>
void feed_split(const uint8_t *data, size_t size, Splitter splitter, Feed feed)
{
    size_t at = 0;
    int empties = 0;
    while (at < size || empties++ < 1) {
        size_t piece = splitter.next(size - at);
        feed(data + at, piece);
        at += piece;
    }
}

// Runs check once with each version of engine that this processor runs.
template <typename Check>
void for_each_version(Engine engine, Check check)
{
    static const unsigned detected = cpu_features_detected();
    for (size_t i = 0; i < ENGINE_VERSION_COUNT; i++)
        if (ENGINE_VERSIONS[i].engine == engine && version_runs(&ENGINE_VERSIONS[i], detected)) {
            use_version(&ENGINE_VERSIONS[i]);
            check();
        }
}
