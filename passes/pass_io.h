// What the file passes share: the first pass over a file (pass_first) and
// the later ones (pass_again), each opening the file read-only, reading it
// through the read loop into the engines the pass names and the check, and
// comparing; the statuses a pass ends with. Feeding may move an engine it
// feeds onto another version while the engine's race is open (pass_feed,
// versions/race.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/check.h"
#include "digest/md.h"
#include "digest/sha1.h"
#include "platform/os.h"
#include "versions/race.h"
#include "versions/versions.h"

// Status of a file pass.
enum : int {
    PASS_OK = 0,
    PASS_CANT_OPEN = 1,   // the file could not be opened (or is a directory)
    PASS_READ_ERROR = 2,  // reading failed after the open; already reported
    PASS_CHANGED = 3,     // the file is not the one an earlier pass read; already reported
};

// The engines a read can feed, as bits: one per engine, by its id.
constexpr unsigned feed_bit(Engine engine)
{
    return 1u << engine;
}
enum : unsigned {
    FEED_SHA1 = feed_bit(ENGINE_SHA1),
    FEED_MD5 = feed_bit(ENGINE_MD5),
    FEED_MD4 = feed_bit(ENGINE_MD4),
    FEED_CRC32 = feed_bit(ENGINE_CRC32),
    FEED_CHECK = feed_bit(ENGINE_CHECK),
    FEED_ALL = FEED_SHA1 | FEED_MD5 | FEED_MD4 | FEED_CRC32,  // the four digests
};

// The engines a read feeds, and the context of each, which their records'
// calls take (versions/versions.h).
struct PassState {
    unsigned engines;  // FEED_* or'ed together
    ShaContext sha;
    MdContext md5;
    MdContext md4;
    uint32_t crc;      // the CRC-32 register, not yet complemented
    CheckContext check;
    uint64_t bytes;    // bytes read
};

// Opens a file read-only and describes it; a directory is refused with
// EISDIR. -1 when the file cannot be opened, errno saying why.
int pass_open(const char *name, FileIdentity *identity);

// The context in state of the engine, as its record's calls take it.
void *engine_context(PassState *state, Engine engine);

// Starts the engines named in engines.
void pass_start(PassState *state, unsigned engines);

// One piece into one engine of state, by the version in use: what
// pass_feed runs each piece by (after choosing the version, while a race
// is open), and what the tests and the benchmark feed through, in pieces of
// their own.
// At most 2^29 - 1 bytes a call: the SHA-1 engine takes a 32-bit count of
// bits.
void engine_feed(PassState *state, Engine engine, const unsigned char *bytes, size_t length);

// The engine's digest of what state has seen, in its standard byte form
// (SHA-1's words and the CRC-32 value big-endian); gives its size, the
// engine record's digest_bytes.
size_t engine_finish(PassState *state, Engine engine, unsigned char digest[MAX_DIGEST_BYTES]);

// Reads the file to its end, or to limit bytes (UINT64_MAX: no limit), in
// reads of up to PASS_READ_SIZE bytes into one static buffer (only one
// file is open at a time), feeding every engine of state through
// pass_feed. Returns 0, or the errno of the read that failed.
// 256 KiB: a quarter of the system calls of 64 KiB reads, which on a
// large file saves more than the copy into a buffer beyond the first-level
// cache costs; the buffer is touched only as far as a file fills it.
constexpr size_t PASS_READ_SIZE = 262144;
int pass_read(int fd, size_t piece, uint64_t limit, PassState *state);

// Feeds length bytes to every engine of state and counts them: to the
// digests in pieces of at most piece bytes, then to the check whole. While
// any digest fed here is racing, every digest's pieces are cut to
// RACE_PIECE bytes (the check's are cut only while its own race is open),
// and a racing engine's pieces each run on the candidate whose turn it is,
// timed: feeding may move any engine it feeds onto another version
// (versions/race.h).
void pass_feed(PassState *state, size_t piece, const unsigned char *bytes, size_t length);

// Whether a and b describe the same file, unchanged as far as its
// description tells.
bool same_file(const FileIdentity *a, const FileIdentity *b);

// What the first pass learnt of a regular file that later passes read
// again: its description at the open, and the check of the bytes it read.
struct PassExpected {
    FileIdentity identity;
    unsigned char check[MAX_DIGEST_BYTES];  // CHECK_BYTES of them
};

// The first pass over a file: open and describe, read to the end, describe
// again (a regular file whose description changed meanwhile is reported as
// changed, PASS_CHANGED), close. It decides from
// the open file, not the name, whether the file is read once, into all
// four digests (fed_all): anything but a regular file, and a regular file
// of size 0 (what /proc reports whatever it holds; for a file that is
// truly empty, reading it once changes nothing), or a regular file whose
// reads gave other than its size (/sys), read again from the start of the
// same open. Otherwise state's engines and the check are fed, and expected
// gets what the later passes compare with.
int pass_first(const char *name, size_t piece, PassState *state, bool *fed_all, PassExpected *expected);

// A later pass over the file the first one read: open without waiting (what
// replaced the file may be a FIFO that nobody writes), read no more than
// its size, feeding state's engines and the check, and compare at the end
// the description and the check with expected's. PASS_CHANGED, reported,
// when either differs or the reads gave other than the size.
int pass_again(const char *name, size_t piece, PassState *state, const PassExpected *expected);
