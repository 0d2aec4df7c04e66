// Standard output, by units, and the lines of the passes and of the walk
// (the SHA-1, MD5, MD4 and CRC-32 lines, the -s line, the open failures),
// and the reports on standard error. The usage, the self-test's verdict and
// the time trial's text are worded where they are decided, in cli/, and
// written through print_text, and the Windows start-up's refusals through
// report_text. A label (a file name or an -s string) is right-aligned in 15
// columns and never cut; one that needs it is shown quoted (names.h says
// when).
#pragma once

#include <cstdint>

#include "digest/md.h"
#include "digest/sha1.h"
#include "versions/versions.h"

// Standard output is written by units: what one word of the command line
// prints, or a Can't open line. Each goes out in one write where it fits
// one (units.cpp says how large), so that another program writing to the
// same pipe or file never lands inside it.
//
// print_start learns what standard output is; quilk_main calls it once,
// before the first line. Until then every byte is written at once.
// print_unit_end ends a unit; print_flush writes out whatever is held (the
// time trial's announcement before its run, the end of the run).
void print_start();
void print_unit_end();
void print_flush();

// Text of the walk's own, the self-test's and the time trial's.
void print_text(const char *text);

// The lines of a file: "(tag)", the label, and the digest, the tag the
// engine's record gives (versions/versions.h). The SHA-1 line begins with a
// line end, which also ends the CRC-32 line before it; the CRC-32 line has
// none of its own.
void print_sha_line(const char *name, const ShaDigest *digest);
void print_md_line(Engine engine, const char *name, const MdDigest *digest);
void print_crc_line(const char *name, uint32_t crc);
void print_string_line(const char *text, const ShaDigest *digest);
void print_cant_open_line(const char *name);
void print_md_cant_open_line(const char *name);

// Prints the five words as eight upper-case hex digits, each followed by a blank.
void print_sha_digest(const uint32_t word[5]);

// Prints the 16 bytes as 32 lower-case hex digits.
void print_md_digest(const MdDigest *digest);

// Standard output's first write error: the errno that the failing write
// gave, or 0.
int output_error();

// Reports a failure as perror does, "NAME: system error text", on standard
// error after whatever standard output holds; report does the same with any
// text, and report_text writes the three texts as they stand and a line
// end. Each report is formed whole and goes out in one write, as a unit of
// standard output does.
void report_error(const char *name, int error);
void report(const char *name, const char *text);
void report_text(const char *before, const char *word, const char *after);
