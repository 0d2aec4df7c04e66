// The input passes: each opens a named file (or takes a string), feeds one
// engine from it and closes it again within the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "digest/md.h"
#include "digest/sha1.h"

// Status of a file pass.
enum : int {
    PASS_OK = 0,
    PASS_CANT_OPEN = 1,   // the file could not be opened (or is a directory)
    PASS_READ_ERROR = 2,  // reading failed after the open; already reported
};

// SHA-1 of a file, read in 6400-byte pieces. Prints nothing; on
// PASS_CANT_OPEN the digest is untouched, on PASS_READ_ERROR the failure has
// been reported on standard error and the digest is untouched.
int sha_file(const char *name, ShaDigest *digest);

// SHA-1 of the bytes of text before its NUL.
int sha_string(const char *text, ShaDigest *digest);

// Prints the five words as eight upper-case hex digits, each followed by a blank.
void print_sha_digest(const uint32_t word[5]);

// MD5 and MD4 of a file, read in 1024-byte pieces. Each prints its own line,
// or its own failure line, and returns the pass status.
int md5_file(const char *name);
int md4_file(const char *name);

// Prints the 16 bytes as 32 lower-case hex digits.
void print_md_digest(const MdDigest *digest);

// The CRC-32 table for the reflected polynomial 0xEDB88320 (0x04C11DB7
// bit-reversed): entry i is the CRC register after shifting the byte i
// through it. Built by the compiler, so it is constant data.
constexpr std::array<uint32_t, 256> make_crc32_table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}
inline constexpr std::array<uint32_t, 256> crc32_table = make_crc32_table();

// Runs bytes through the CRC-32 register (which starts at 0xFFFFFFFF and is
// complemented at the end) and returns the new register: by carry-less
// multiplication where the processor has it, otherwise eight bytes a step.
uint32_t crc32_update(uint32_t reg, const unsigned char *data, size_t length);

// The versions behind crc32_update, for the tests to reach directly. The
// byte-at-a-time one, straight from crc32_table, is the reference.
uint32_t crc32_update_bytewise(uint32_t reg, const unsigned char *data, size_t length);
uint32_t crc32_update_slicing(uint32_t reg, const unsigned char *data, size_t length);
#if defined(__x86_64__) || defined(__i386__)
#define QUILK_HAVE_CRC32_PCLMUL 1
uint32_t crc32_update_pclmul(uint32_t reg, const unsigned char *data, size_t length);
#endif

// CRC-32 of a file. Prints nothing on standard output; failures are reported
// on standard error. crc is written only on PASS_OK.
int crc32_file(const char *name, uint32_t *crc);

// Reports a failure as perror does: "NAME: system error text" on standard error.
void report_error(const char *name, int error);

// Closes a pass's stream after its reads. A read error on it is reported and
// gives PASS_READ_ERROR, so that the digest of part of a file never passes
// for the file's; otherwise PASS_OK.
int pass_close(const char *name, std::FILE *stream);

// Opens a file read-only in binary mode, with io_buffer (PASS_IO_BUFFER_SIZE
// bytes, owned by the caller until the stream is closed) as the stream's
// buffer: far fewer system calls than the default of 4 KiB for the small
// reads of the passes. Null when the file cannot be opened.
constexpr size_t PASS_IO_BUFFER_SIZE = 65536;
std::FILE *pass_open(const char *name, char *io_buffer);
