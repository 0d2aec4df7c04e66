// What the file passes share: the first pass over a file (pass_first), the
// later ones (pass_later, over pass_again) and a pass with no earlier one
// (pass_alone), each opening the file read-only, reading it through the
// read loop into the engines the pass names and the check (or, for a small
// file, keeping or comparing its bytes: PASS_HELD_SIZE), and comparing
// (the pass finishes its digest: the SHA-1 pass through sha_final, the
// others through the engine's record, engine_finish); the statuses a pass
// ends with, which its caller reports (report_pass_failure,
// passes/passes.h). Feeding may move an engine it feeds onto another version
// while the engine's race is open (pass_feed, versions/feed.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "versions/feed.h"
#include "versions/versions.h"

// Status of a file pass.
enum : int {
    PASS_OK = 0,
    PASS_CANT_OPEN = 1,   // the file could not be opened (or is a directory)
    PASS_READ_ERROR = 2,  // reading failed after the open
    PASS_CHANGED = 3,     // the file is not the one an earlier pass read
};

// How a pass ended: its status, and for PASS_CANT_OPEN and PASS_READ_ERROR
// the errno of the call that failed.
struct PassEnd {
    int status;
    int error;
};

// Opens a file read-only and describes it; a directory is refused with
// EISDIR. -1 when the file cannot be opened, errno saying why.
int pass_open(const char *name, FileIdentity *identity);

// Reads the file to its end, or to limit bytes (UINT64_MAX: no limit), in
// reads of up to PASS_READ_SIZE bytes into one static buffer (only one
// file is open at a time), feeding every engine of state through
// pass_feed, and keeping or comparing each where hold is given (PassHold,
// below). A read that comes back short of what it asked for, with size
// bytes read in all, is taken for the end: a regular file of that size ends
// there, and the read that would only find the end is saved. Returns 0, or
// the errno of the read that failed.
// 256 KiB: a quarter of the system calls of 64 KiB reads, which on a
// large file saves more than the copy into a buffer beyond the first-level
// cache costs; the buffer is touched only as far as a file fills it.
constexpr size_t PASS_READ_SIZE = 262144;

// A regular file of up to PASS_HELD_SIZE bytes is held: its first pass
// keeps its bytes, and each later pass compares what it reads with them
// instead of feeding the check, so no key is drawn for it. Exact where the
// check is a chance, and where a run digests one small file, cheaper: the
// key and the check's race cost more than the file's four digests. 32 KiB:
// beyond it, comparing reads that no longer share the first-level cache
// with the bytes held costs a run over many files more than the check
// beside the fused engines. One file is held at a time.
constexpr size_t PASS_HELD_SIZE = 32768;

// What the read loop does with each read of a held file besides feeding
// it: keeps it (the first pass), or compares it with the size bytes kept,
// setting differs where any byte is not the same or lies beyond them.
struct PassHold {
    bool compare;
    uint64_t size;
    bool differs;
};
int pass_read(int fd, size_t piece, uint64_t limit, PassState *state, uint64_t size = UINT64_MAX,
              PassHold *hold = nullptr);

// Whether a and b describe the same file, unchanged as far as its
// description tells.
bool same_file(const FileIdentity *a, const FileIdentity *b);

// What the first pass learnt of a regular file that later passes read
// again: its description at the open, and whether it held the bytes it
// read (PASS_HELD_SIZE) or else their check.
struct PassExpected {
    FileIdentity identity;
    bool held;
    unsigned char check[MAX_DIGEST_BYTES];  // CHECK_BYTES of them, where not held
};

// The first pass over a file: open and describe, read to the end, describe
// again (a regular file whose description changed meanwhile has changed,
// PASS_CHANGED), close. It decides from the open file, not the name,
// whether the file is read once, into all four digests (fed_all): anything
// but a regular file, and a regular file of size 0 (what /proc reports
// whatever it holds; for a file that is truly empty, reading it once
// changes nothing), or a regular file whose reads gave other than its size
// (/sys), read again from the start of the same open and described again.
// Otherwise state's engines are fed, with the check unless the file is
// held (PASS_HELD_SIZE), and expected gets what the later passes compare
// with.
PassEnd pass_first(const char *name, size_t piece, PassState *state, bool *fed_all, PassExpected *expected);

// A later pass over the file the first one read: open without waiting (what
// replaced the file may be a FIFO that nobody writes), read no more than
// one byte beyond its size, feeding state's engines, and compare the count
// and the held bytes, or the check fed beside the engines, with expected's:
// the same bytes end the pass without a description of the file.
// PASS_CHANGED when either differs;
// PASS_READ_ERROR when a read failed on the file the first pass read.
PassEnd pass_again(const char *name, size_t piece, PassState *state, const PassExpected *expected);

// What the SHA-1 pass leaves for the others. A file that cannot be read
// twice (a pipe, a FIFO, a device, or a regular file whose size does not
// describe what reading it gives, as in /proc and /sys) is read once into all
// four digests; a regular file only into SHA-1 and the check, and expected
// records what the later passes compare with.
struct FirstPass {
    bool has_every_digest;  // the input was read once: digest holds the four digests of its bytes
    unsigned char digest[ENGINE_COUNT][MAX_DIGEST_BYTES];  // by engine, as engine_finish gives it
    PassExpected expected;
};

// The pass of one engine after the SHA-1 pass, fed in pieces of at most
// piece bytes: digest gets the engine's digest in its record's byte form
// when the status is PASS_OK. An input the first pass read once is not read
// again: the digest is the one that read gave.
PassEnd pass_later(const char *name, Engine engine, size_t piece, const FirstPass *first,
                   unsigned char digest[MAX_DIGEST_BYTES]);

// The pass of one engine over a file that no pass read before, as a first
// pass reads it: digest as pass_later's.
PassEnd pass_alone(const char *name, Engine engine, size_t piece, unsigned char digest[MAX_DIGEST_BYTES]);
