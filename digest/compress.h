// The one contract that every version of every engine keeps, so that any of
// them can stand in for another: run `blocks` whole blocks of data, where
// they lie, through the engine's state. A block is 64 bytes for SHA-1, MD5
// and MD4 (state: their chaining words), one byte for CRC-32 (state: the
// register) and 32 bytes for the check (state: its NH sums and the block's
// place in its chunk, digest/check.h). Versions take any alignment and any
// count, 0 included, and give bit-identical results.
#pragma once

#include <cstddef>
#include <cstdint>

using CompressFn = void (*)(uint32_t *state, const unsigned char *data, size_t blocks);

// A fused version runs an engine's 64-byte blocks and, in the same loop, the
// check's NH over the same bytes (digest/check.h): the check is counted and
// its chunks ended as it goes, and it must stand at a 64-byte boundary of
// its input. Its engine state and results are those of the engine's
// compression, its check those of check_update on the same bytes.
struct CheckContext;
using FusedFn = void (*)(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
