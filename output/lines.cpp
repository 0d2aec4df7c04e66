// The lines of the passes and the walk, and the reports on standard error.
#include <cstring>

#include "output/digits.h"
#include "output/names.h"
#include "output/print.h"
#include "output/units.h"

namespace {

// "(tag)", two blanks, the label and ":   ", before a file line's digest.
void put_tag_and_label(Engine engine, const char *name)
{
    put_char('(');
    put_text(engine_record(engine)->tag);
    put_text(")  ");
    print_label(name);
    put_text(":   ");
}

} // namespace

void print_sha_digest(const uint32_t word[5])
{
    char text[5 * 9 + 1];
    char *end = text;
    for (int i = 0; i < 5; i++) {
        end = put_hex(end, word[i], 8, UPPER_HEX);
        *end++ = ' ';
    }
    put(text, size_t(end - text));
}

void print_md_digest(const MdDigest *digest)
{
    char text[2 * sizeof digest->bytes];
    char *end = text;
    for (unsigned char byte : digest->bytes)
        end = put_hex(end, byte, 2, LOWER_HEX);
    put(text, size_t(end - text));
}

void print_sha_line(const char *name, const ShaDigest *digest)
{
    put_char('\n');
    put_tag_and_label(ENGINE_SHA1, name);
    print_sha_digest(digest->word);
    put_char('\n');
    line_done();
}

void print_md_line(Engine engine, const char *name, const MdDigest *digest)
{
    put_tag_and_label(engine, name);
    print_md_digest(digest);
    put_char('\n');
    line_done();
}

void print_crc_line(const char *name, uint32_t crc)
{
    put_tag_and_label(ENGINE_CRC32, name);
    // As "%x" shows the value: no leading zeros, and 0 as one digit.
    int digits = 1;
    while (digits < 8 && (crc >> (4 * digits)) != 0)
        digits++;
    char text[8];
    put(text, size_t(put_hex(text, crc, digits, LOWER_HEX) - text));
    line_done();
}

void print_string_line(const char *text, const ShaDigest *digest)
{
    put_text("\n(SHA) ");
    print_label(text);
    put_char(':');
    print_sha_digest(digest->word);
    put_char('\n');
    line_done();
}

void print_cant_open_line(const char *name)
{
    put_text("Can't open \"");
    write_name(name, TO_OUTPUT);
    put_text("\"\n");
    line_done();
}

// The MD5 and MD4 passes' own: it names no algorithm.
void print_md_cant_open_line(const char *name)
{
    write_name(name, TO_OUTPUT);
    put_text(" can't be opened\n");
    line_done();
}

void report_error(const char *name, int error)
{
    report(name, std::strerror(error));
}

void report(const char *name, const char *text)
{
    // Whole, after everything standard output holds, for readers of both in
    // one pipe.
    print_flush();
    write_name(name, TO_ERROR);
    report_put(": ");
    report_put(text);
    report_put("\n");
    report_send();
}

void report_text(const char *before, const char *word, const char *after)
{
    print_flush();
    report_put(before);
    report_put(word);
    report_put(after);
    report_put("\n");
    report_send();
}
