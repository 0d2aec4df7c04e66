// The passes over a named file, one per algorithm, and the SHA-1 of a
// string. The SHA-1 pass comes first and decides, from the open file,
// whether the file can be read again; each later pass checks that it reads
// the file the first one did.
#pragma once

#include <cstdint>

#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/pass_io.h"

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

// SHA-1 of a file, the first pass, fed in 6400-byte pieces. Prints
// nothing; on PASS_CANT_OPEN the digest is untouched, on PASS_READ_ERROR and
// PASS_CHANGED the failure has been reported on standard error and the
// digest is untouched. first, when not null, gets what the other passes
// need.
int sha_file(const char *name, ShaDigest *digest, FirstPass *first = nullptr);

// SHA-1 of the bytes of text before its NUL.
int sha_string(const char *text, ShaDigest *digest);

// MD5 and MD4 of a file, the passes after the SHA-1 pass (first; null: as
// a first pass, which expects no file), fed in 1024-byte pieces. Each
// prints its own line, or its own failure line, and returns the pass
// status. An input the first pass read once is not read again: its line
// comes from the digest that read gave. A file that is no longer the one
// the first pass read is reported and gets no line (PASS_CHANGED).
int md5_file(const char *name, const FirstPass *first = nullptr);
int md4_file(const char *name, const FirstPass *first = nullptr);

// CRC-32 of a file, each read (PASS_READ_SIZE) handed to the engine whole
// but while its race is open.
// Prints nothing on standard output; failures are reported on standard
// error. crc is written only on PASS_OK. With expected, as the MD passes.
int crc32_file(const char *name, uint32_t *crc, const PassExpected *expected = nullptr);

// The CRC-32 step, the last of a file: its CRC-32 line, from crc32_file
// over the file the first pass read, or from the digest that pass's one
// read gave; nothing on standard output when the pass fails. Returns the
// pass status.
int crc32_step(const char *name, const FirstPass *first);
