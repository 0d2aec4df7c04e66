// The passes over a named file, one per algorithm, and the SHA-1 of a
// string. The SHA-1 pass comes first and decides, from the open file,
// whether the file can be read again; each later pass checks that it reads
// the file the first one did (passes/pass_io.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/pass_io.h"

// The pieces the SHA-1 pass cuts each read into for the engine, one update
// call each: 6400 bytes (100 blocks), whose edges the tests' splits keep;
// the time trial's buffer is one piece. No digest depends on them (the engines take any split); while a
// digest the pass feeds (SHA-1, or all four for an input read once) has its
// race open, they are cut to RACE_PIECE.
constexpr size_t SHA_PIECE = 6400;

// Reports on standard error how a pass failed, for every pass: "NAME: file
// changed while being read" for PASS_CHANGED, what a lease that was never
// let go refused, else "NAME: system error text" for the pass's errno, as
// perror would.
void report_pass_failure(const char *name, PassEnd end);

// SHA-1 of a file, the first pass, fed in SHA_PIECE pieces. Prints nothing
// on standard output; on PASS_CANT_OPEN the digest is untouched, on
// PASS_READ_ERROR and PASS_CHANGED the failure has been reported on
// standard error and the digest is untouched. first, when not null, gets
// what the other passes need.
int sha_file(const char *name, ShaDigest *digest, FirstPass *first = nullptr);

// SHA-1 of the bytes of text before its NUL.
int sha_string(const char *text, ShaDigest *digest);

// MD5 and MD4 of a file, the passes after the SHA-1 pass (first; null: a
// pass with no earlier one), each read fed whole but while the engine's
// race is open. Each prints its own line, or its own failure line, and
// returns the pass status. A file that is no longer the one the first pass
// read is reported and gets no line (PASS_CHANGED).
int md5_file(const char *name, const FirstPass *first = nullptr);
int md4_file(const char *name, const FirstPass *first = nullptr);

// CRC-32 of a file, each read (PASS_READ_SIZE) handed to the engine whole
// but while its race is open; with first, as the MD passes. Prints nothing
// on standard output; failures are reported on standard error. crc is
// written only on PASS_OK.
int crc32_file(const char *name, uint32_t *crc, const FirstPass *first = nullptr);

// The CRC-32 step, the last of a file: its CRC-32 line from crc32_file
// over the file the first pass read; nothing on standard output when the
// pass fails. Returns the pass status.
int crc32_step(const char *name, const FirstPass *first);
