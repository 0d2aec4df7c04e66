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

// A fused version runs blocks of 64 bytes through an engine (whose own
// blocks divide them) and, in the same loop, the check's NH over the same
// bytes (digest/check.h): the check is counted and its chunks ended as it
// goes, and it must stand at a 64-byte boundary of its input. Its engine
// state is that of the engine's compression on the same bytes, its check
// that of check_update.
struct CheckContext;
using FusedFn = void (*)(uint32_t *state, CheckContext *check, const unsigned char *data, size_t blocks);
