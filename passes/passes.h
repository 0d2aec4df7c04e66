// The input passes: each opens a named file (or takes a string), feeds one
// engine from it and closes it again within the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/os.h"

// Status of a file pass.
enum : int {
    PASS_OK = 0,
    PASS_CANT_OPEN = 1,   // the file could not be opened (or is a directory)
    PASS_READ_ERROR = 2,  // reading failed after the open; already reported
    PASS_CHANGED = 3,     // the file is not the one an earlier pass read; already reported
};

// The engines a read feeds, and what they have seen so far.
enum : unsigned {
    PASS_SHA = 1,
    PASS_MD5 = 2,
    PASS_MD4 = 4,
    PASS_CRC = 8,
    PASS_ALL = PASS_SHA | PASS_MD5 | PASS_MD4 | PASS_CRC,
};
struct PassState {
    unsigned engines;  // PASS_SHA, PASS_MD5, ... or'ed together
    ShaContext sha;
    MdContext md5;
    MdContext md4;
    uint32_t crc;      // the CRC-32 register, not yet complemented
    uint64_t bytes;    // bytes read
};

// The first pass over a file named on the command line. A file that cannot
// be read twice (a pipe, a FIFO, a device, a socket, or a regular file whose
// size does not describe what reading it gives, as in /proc and /sys) is
// read once into all four engines; a regular file only into SHA-1, and
// identity records it for the later passes to compare with.
struct FirstPass {
    ShaDigest sha;
    bool read_once;  // md5, md4 and crc hold the digests of the same bytes
    MdDigest md5;
    MdDigest md4;
    uint32_t crc;
    FileIdentity identity;
};
int sha_file_first(const char *name, FirstPass *first);

// SHA-1 of a file, read in 6400-byte pieces. Prints nothing; on
// PASS_CANT_OPEN the digest is untouched, on PASS_READ_ERROR the failure has
// been reported on standard error and the digest is untouched.
int sha_file(const char *name, ShaDigest *digest);

// SHA-1 of the bytes of text before its NUL.
int sha_string(const char *text, ShaDigest *digest);

// MD5 and MD4 of a file, read in 1024-byte pieces. Each prints its own line,
// or its own failure line, and returns the pass status. With expected, a
// file that is no longer the one the first pass read is reported and gets
// no line (PASS_CHANGED).
int md5_file(const char *name, const FileIdentity *expected = nullptr);
int md4_file(const char *name, const FileIdentity *expected = nullptr);

// The lines of the output, each printed in one place. A label (a file name or
// an -s string) is right-aligned in 15 columns and never cut; one holding a
// control byte is shown escaped (see print_name).
void print_sha_line(const char *name, const ShaDigest *digest);
void print_string_line(const char *text, const ShaDigest *digest);
void print_md_line(int version, const char *name, const MdDigest *digest);
void print_crc_line(const char *name, uint32_t crc);
void print_cant_open_line(const char *name);
void print_md_cant_open_line(const char *name);

// Prints the five words as eight upper-case hex digits, each followed by a blank.
void print_sha_digest(const uint32_t word[5]);

// Prints the 16 bytes as 32 lower-case hex digits.
void print_md_digest(const MdDigest *digest);

// Writes a name as it stands, or, when it holds a control byte (or starts
// with $', so that the rule stays reversible), in the shell's $'...' quoting:
// \n, \r, \t, \\, \' and \xHH. One name can then never make more than one line.
void print_name(std::FILE *stream, const char *name);

// Standard output's first write error: the errno that the failing write
// gave, or 0. Checked after every line, so that a later failure elsewhere
// cannot stand in for the reason.
int output_error();
void note_output_error();

// CRC-32 of a file, read in 64 KiB pieces. Prints nothing on standard
// output; failures are reported on standard error. crc is written only on
// PASS_OK. expected as for md5_file.
int crc32_file(const char *name, uint32_t *crc, const FileIdentity *expected = nullptr);

// Reports a failure as perror does, "NAME: system error text", on standard
// error after whatever standard output holds; report does the same with any
// text.
void report_error(const char *name, int error);
void report(const char *name, const char *text);

// The read loop every pass shares. pass_open opens a file read-only in
// binary mode through a 64 KiB stream buffer and describes it; a directory
// is refused with EISDIR; no_wait as for os_open_read. Null when the file
// cannot be opened, errno saying why. Only one stream is open at a time: the
// buffer is static.
std::FILE *pass_open(const char *name, bool no_wait, FileIdentity *identity);

// Starts the engines named in engines.
void pass_start(PassState *state, unsigned engines);

// Reads the stream to its end in pieces of at most piece bytes (up to
// PASS_PIECE_MAX), feeding every engine of state. Returns 0, or the errno of
// the read that failed.
constexpr size_t PASS_PIECE_MAX = 65536;
int pass_read(std::FILE *stream, size_t piece, PassState *state);

// Describes an open stream's file.
void file_identity(std::FILE *stream, FileIdentity *identity);
bool same_file(const FileIdentity *a, const FileIdentity *b);

// Closes a pass's stream after its reads. A read error (read_error, an errno)
// is reported and gives PASS_READ_ERROR, so that the digest of part of a file
// never passes for the file's; otherwise PASS_OK.
int pass_close(const char *name, std::FILE *stream, int read_error);

// One whole pass: open, compare with expected (when not null) at the open
// and at the end, read, close.
int pass_file(const char *name, size_t piece, PassState *state, const FileIdentity *expected);

// Closes the stream of a file found changed and reports it as "NAME: file
// changed while being read"; gives PASS_CHANGED.
int pass_close_changed(const char *name, std::FILE *stream);
