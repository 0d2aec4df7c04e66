// Standard output, by units, and the lines of the passes and of the walk
// (the SHA-1, MD5, MD4 and CRC-32 lines, the open failures), how a name is
// shown, and the reports on standard error. The usage, the self-test's
// verdict and the time trial's text are worded where they are decided, in
// cli/, and written through print_text; the Windows start-up's refusals go
// to standard error from cli/windows_main.cpp. A label (a file name or an
// -s string) is right-aligned in 15 columns and never cut; one that needs
// it is shown escaped (below).
#pragma once

#include <cstdint>
#include <cstdio>

#include "digest/md.h"
#include "digest/sha1.h"
#include "passes/pass_io.h"
#include "versions/versions.h"

// Standard output is written by units: what one word of the command line
// prints, or a Can't open line. Each goes out in one write where it fits
// one (print.cpp says how large), so that another program writing to the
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

// A file's line of one engine's digest, from the digest in its record's
// byte form: "(tag)", the label, and the digest in the record's form
// (versions/versions.h). The SHA-1, MD5, MD4 and CRC-32 lines are all
// printed by it; print_sha_line and print_crc_line take the SHA-1 words and
// the CRC-32 value as the walk and the CRC-32 step hold them.
void print_digest_line(Engine engine, const char *name, const unsigned char *digest);
void print_sha_line(const char *name, const ShaDigest *digest);
void print_crc_line(const char *name, uint32_t crc);
void print_string_line(const char *text, const ShaDigest *digest);
void print_cant_open_line(const char *name);
void print_md_cant_open_line(const char *name);

// Prints the five words as eight upper-case hex digits, each followed by a blank.
void print_sha_digest(const uint32_t word[5]);

// Prints the 16 bytes as 32 lower-case hex digits.
void print_md_digest(const MdDigest *digest);

// A name is shown as it stands, or in the shell's $'...' quoting (\n, \r, \t,
// \\, \' and \xHH) when it holds a control (C0, DEL, or C1 as a code point
// or as a byte outside UTF-8) or a character that reorders or ends a line
// (the bidirectional controls, U+2028, U+2029), begins with what shows as
// a blank or as nothing (print.cpp lists it), or begins with $' (so that
// the rule stays reversible). One name can then never make more than one
// line, and each printed label stands for one name.

// Standard output's first write error: the errno that the failing write
// gave, or 0.
int output_error();

// Reports on standard error how a pass failed, for every pass: "NAME: file
// changed while being read" for PASS_CHANGED, else "NAME: system error
// text" for the pass's errno, as perror would.
void report_pass_failure(const char *name, PassEnd end);

// Reports a failure as perror does, "NAME: system error text", on standard
// error after whatever standard output holds; report does the same with any
// text.
void report_error(const char *name, int error);
void report(const char *name, const char *text);
