// The lines of the passes and the walk, how a name is shown, and the
// reports on standard error.
#include <cerrno>
#include <cstring>
#include <iterator>

#include "digest/byte_order.h"
#include "platform/os.h"
#include "passes/combining_marks.h"
#include "passes/print.h"

namespace {

// Standard output is written a unit at a time: one word's output (a file's
// group of lines, a -s line, -v's and -t's text) or a Can't open line. When
// several quilk run at once into one pipe or file (xargs -P), each write
// lands whole, so a unit that goes out in one write is never split by
// another's. A pipe takes a write whole up to PIPE_BUF bytes (4096 on
// Linux, the least POSIX allows is 512; 4096 on the BSDs and macOS), a
// regular file any write (POSIX.1-2008, 2.9.7): the units are packed into
// writes of at most OUTPUT_PIPE_WRITE or OUTPUT_FILE_WRITE bytes, and a
// unit larger than that goes in a write of its own. Only a unit larger than
// the buffer (a name or -s string tens of thousands of bytes long) is
// written in pieces. A terminal is written at each line end,
// and after the CRC-32 line, which has none: a person sees each file when
// it is done.
constexpr size_t OUTPUT_PIPE_WRITE = 4096;
constexpr size_t OUTPUT_FILE_WRITE = 8192;
constexpr size_t OUTPUT_CAPACITY = 131072;

// The buffer and the first write error, in one record so that the error
// shares a page with the start of the buffer, which every run writes: a page
// touched at all costs a fault at start-up.
struct Output {
    int error;
    bool started;   // print_start has run; before it, every byte goes out at once
    bool terminal;
    size_t bound;   // the largest write that packs units
    size_t length;  // bytes held
    size_t unit;    // where the unit under way starts
    char buffer[OUTPUT_CAPACITY];
};
Output OUTPUT;

// Writes out the held bytes before at, keeping the rest at the front.
void write_out(size_t at)
{
    if (at == 0)
        return;
    int error = os_write_output(OUTPUT.buffer, at);
    if (OUTPUT.error == 0)
        OUTPUT.error = error;
    std::memmove(OUTPUT.buffer, OUTPUT.buffer + at, OUTPUT.length - at);
    OUTPUT.length -= at;
    OUTPUT.unit = OUTPUT.unit > at ? OUTPUT.unit - at : 0;
}

void put(const char *bytes, size_t length)
{
    if (!OUTPUT.started) {
        int error = os_write_output(bytes, length);
        if (OUTPUT.error == 0)
            OUTPUT.error = error;
        return;
    }
    while (length > 0) {
        if (OUTPUT.length == sizeof OUTPUT.buffer)
            write_out(OUTPUT.length);
        size_t room = sizeof OUTPUT.buffer - OUTPUT.length;
        size_t n = length < room ? length : room;
        std::memcpy(OUTPUT.buffer + OUTPUT.length, bytes, n);
        OUTPUT.length += n;
        bytes += n;
        length -= n;
    }
}

void put_text(const char *text)
{
    put(text, std::strlen(text));
}

void put_char(char c)
{
    put(&c, 1);
}

// A line, or the CRC-32 line's digits, is complete: a terminal shows it.
void line_done()
{
    if (OUTPUT.terminal)
        write_out(OUTPUT.length);
}

// The digits are formed here, not by printf: the lines come out the same,
// and a run over one small file, where starting up is most of the time, no
// longer brings in the C library's formatting and locale code.
constexpr char UPPER_HEX[] = "0123456789ABCDEF";
constexpr char LOWER_HEX[] = "0123456789abcdef";

// Writes value as digits hex digits (the low ones) from out on; returns the
// position after them.
char *put_hex(char *out, uint32_t value, int digits, const char *alphabet)
{
    for (int i = digits - 1; i >= 0; i--)
        *out++ = alphabet[(value >> (4 * i)) & 0xF];
    return out;
}

bool is_c0_control(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

bool is_continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence that starts at p, or 0 when the
// byte there starts none (RFC 3629: no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
size_t utf8_length(const unsigned char *p)
{
    if (p[0] < 0x80)
        return 1;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        return is_continuation(p[1]) ? 2 : 0;
    if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        unsigned char low = p[0] == 0xE0 ? 0xA0 : 0x80, high = p[0] == 0xED ? 0x9F : 0xBF;
        return p[1] >= low && p[1] <= high && is_continuation(p[2]) ? 3 : 0;
    }
    if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        unsigned char low = p[0] == 0xF0 ? 0x90 : 0x80, high = p[0] == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= low && p[1] <= high && is_continuation(p[2]) && is_continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

// Characters that reorder or end a line, escaped byte by byte: Unicode's
// bidirectional formatting characters (UAX #9: U+061C, U+200E, U+200F,
// U+202A to U+202E, U+2066 to U+2069), shown raw, a terminal that honours
// them may show the digest beside the name in another order than its bytes
// hold; and U+2028 and U+2029, the line and paragraph separators, which end
// a line for any reader that follows Unicode (Python's splitlines). No name
// needs them shown.
bool reorders_or_ends_line(const unsigned char *p, size_t length)
{
    if (length == 2)
        return p[0] == 0xD8 && p[1] == 0x9C;
    if (length != 3 || p[0] != 0xE2)
        return false;
    if (p[1] == 0x80)
        return p[2] == 0x8E || p[2] == 0x8F || (p[2] >= 0xA8 && p[2] <= 0xAE);
    return p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9;
}

// The code point of the valid UTF-8 sequence of length bytes at p.
uint32_t code_point(const unsigned char *p, size_t length)
{
    if (length == 1)
        return p[0];
    uint32_t cp = p[0] & (0x7F >> length);
    for (size_t i = 1; i < length; i++)
        cp = cp << 6 | (p[i] & 0x3F);
    return cp;
}

bool in_ranges(uint32_t cp, const CodePointRange *ranges, size_t count)
{
    size_t low = 0, high = count;
    while (low < high) {
        size_t mid = (low + high) / 2;
        if (cp > ranges[mid].last)
            low = mid + 1;
        else if (cp < ranges[mid].first)
            high = mid;
        else
            return true;
    }
    return false;
}

// What a name may begin with that shows as a blank or as nothing, so that
// the name would look like one that begins with a blank, or with what
// follows: the blank and the other Unicode spaces (category Zs: U+00A0,
// U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000); the default-ignorable
// code points, which a terminal draws as nothing (U+200B, U+2060, U+FEFF,
// U+180E, the variation selectors, the tags...: Unicode's
// DerivedCoreProperties.txt); the combining marks, which sit on the blank
// before the name; and the letters that show as blank (the Hangul fillers
// U+115F, U+1160, U+3164, U+FFA0, and U+2800, the blank Braille pattern).
constexpr CodePointRange SHOWS_BLANK_OR_NOTHING[] = {
    {0x20, 0x20},       {0xA0, 0xA0},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x202A, 0x202F},   {0x205F, 0x206F},   {0x2800, 0x2800},   {0x3000, 0x3000},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// The search needs each table in order, its ranges apart.
consteval bool ascending(const CodePointRange *ranges, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first))
            return false;
    return true;
}
static_assert(ascending(SHOWS_BLANK_OR_NOTHING, std::size(SHOWS_BLANK_OR_NOTHING)));
static_assert(ascending(COMBINING_MARKS, std::size(COMBINING_MARKS)));

bool starts_blank_or_invisible(const unsigned char *p)
{
    const size_t length = utf8_length(p);
    if (length == 0)
        return false;
    const uint32_t cp = code_point(p, length);
    return in_ranges(cp, SHOWS_BLANK_OR_NOTHING, std::size(SHOWS_BLANK_OR_NOTHING)) ||
           in_ranges(cp, COMBINING_MARKS, std::size(COMBINING_MARKS));
}

// How the escaped form shows the bytes at p: count of them, and whether
// each is written \xHH. Controls are: C0 and DEL, the C1 code points
// U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F), a byte 0x80 to 0x9F that is
// no part of valid UTF-8, which an 8-bit terminal takes for C1 (0x9B is its
// CSI), and the characters that reorder or end a line. Everything else
// stands as it is.
struct Unit {
    size_t length;
    bool control;
};

Unit next_unit(const unsigned char *p)
{
    size_t length = utf8_length(p);
    if (length == 0)
        return {1, p[0] <= 0x9F};
    if (length == 1)
        return {1, is_c0_control(p[0])};
    return {length, (p[0] == 0xC2 && p[1] <= 0x9F) || reorders_or_ends_line(p, length)};
}

bool needs_escape(const char *name)
{
    // Starting with $', or with what shows as a blank or as nothing: quoted
    // so that every printed label stands for one name (a blank would vanish
    // into the alignment). What it starts with stands as it is, within the
    // quotes.
    auto p = reinterpret_cast<const unsigned char *>(name);
    if ((name[0] == '$' && name[1] == '\'') || starts_blank_or_invisible(p))
        return true;
    while (*p != '\0') {
        Unit unit = next_unit(p);
        if (unit.control)
            return true;
        p += unit.length;
    }
    return false;
}

// How one byte of name shows in the shell's $'...' quoting: as it is, as
// one of its escapes, or as \xHH when it belongs to a control (unit.control).
// Writes the form, NUL-terminated, into form.
void escaped_byte(unsigned char byte, bool control, char form[5])
{
    form[0] = static_cast<char>(byte);
    form[1] = '\0';
    switch (byte) {
    case '\n': std::strcpy(form, "\\n"); break;
    case '\r': std::strcpy(form, "\\r"); break;
    case '\t': std::strcpy(form, "\\t"); break;
    case '\\': std::strcpy(form, "\\\\"); break;
    case '\'': std::strcpy(form, "\\'"); break;
    default:
        if (control)
            *put_hex(std::strcpy(form, "\\x") + 2, byte, 2, LOWER_HEX) = '\0';
    }
}

// The length of name in the shell's $'...' quoting: the width a label is
// aligned by is that of the form printed.
size_t escaped_length(const char *name)
{
    size_t length = 3;  // $''
    for (auto p = reinterpret_cast<const unsigned char *>(name); *p != '\0';) {
        const Unit unit = next_unit(p);
        for (size_t i = 0; i < unit.length; i++) {
            char form[5];
            escaped_byte(p[i], unit.control, form);
            length += std::strlen(form);
        }
        p += unit.length;
    }
    return length;
}

// Where a name is written: standard output's units, or standard error.
enum Sink { TO_OUTPUT, TO_ERROR };

void put_to(Sink sink, const char *text)
{
    if (sink == TO_OUTPUT)
        put_text(text);
    else
        std::fputs(text, stderr);
}

// Writes name in the shell's $'...' quoting.
void write_escaped(const char *name, Sink sink)
{
    put_to(sink, "$'");
    for (auto p = reinterpret_cast<const unsigned char *>(name); *p != '\0';) {
        const Unit unit = next_unit(p);
        for (size_t i = 0; i < unit.length; i++) {
            char form[5];
            escaped_byte(p[i], unit.control, form);
            put_to(sink, form);
        }
        p += unit.length;
    }
    put_to(sink, "'");
}

// Writes a name as it stands, or in the shell's $'...' quoting.
void write_name(const char *name, Sink sink)
{
    if (needs_escape(name))
        write_escaped(name, sink);
    else
        put_to(sink, name);
}

// A label right-aligned in 15 columns, as "%15s" aligns it, never cut.
void print_label(const char *label)
{
    bool escaped = needs_escape(label);
    size_t length = escaped ? escaped_length(label) : std::strlen(label);
    for (; length < 15; length++)
        put_char(' ');
    if (escaped)
        write_escaped(label, TO_OUTPUT);
    else
        put_text(label);
}

} // namespace

void print_start()
{
    const OutputKind kind = os_output_kind();
    OUTPUT.terminal = kind == OUTPUT_TERMINAL;
    OUTPUT.bound = kind == OUTPUT_FILE ? OUTPUT_FILE_WRITE : OUTPUT_PIPE_WRITE;
    OUTPUT.started = true;
}

void print_unit_end()
{
    if (OUTPUT.terminal) {
        write_out(OUTPUT.length);
        return;
    }
    // The units before this one go out first where the two would not fit
    // one write; this one then goes alone if it fills a write itself.
    if (OUTPUT.length > OUTPUT.bound)
        write_out(OUTPUT.unit);
    if (OUTPUT.length >= OUTPUT.bound)
        write_out(OUTPUT.length);
    OUTPUT.unit = OUTPUT.length;
}

void print_flush()
{
    write_out(OUTPUT.length);
}

int output_error()
{
    return OUTPUT.error;
}

void print_text(const char *text)
{
    put_text(text);
}

namespace {

// A digest's digits in its form (versions/versions.h), without a line end.
void print_digest(DigestForm form, const unsigned char *digest, size_t bytes)
{
    char text[3 * MAX_DIGEST_BYTES + 1];
    char *end = text;
    switch (form) {
    case DIGEST_WORDS_UPPER:
        for (size_t i = 0; i < bytes; i++) {
            end = put_hex(end, digest[i], 2, UPPER_HEX);
            if (i % 4 == 3)
                *end++ = ' ';
        }
        break;
    case DIGEST_BYTES_LOWER:
        for (size_t i = 0; i < bytes; i++)
            end = put_hex(end, digest[i], 2, LOWER_HEX);
        break;
    case DIGEST_NUMBER_LOWER: {
        // As "%x" shows the value: no leading zeros, and 0 as one digit.
        size_t first = 0;
        while (first + 1 < bytes && digest[first] == 0)
            first++;
        for (size_t i = first; i < bytes; i++)
            end = put_hex(end, digest[i], i == first && digest[i] < 0x10 ? 1 : 2, LOWER_HEX);
        break;
    }
    }
    *end = '\0';
    put_text(text);
}

} // namespace

void print_sha_digest(const uint32_t word[5])
{
    unsigned char bytes[20];
    for (int i = 0; i < 5; i++)
        store_be32(bytes + 4 * i, word[i]);
    print_digest(DIGEST_WORDS_UPPER, bytes, sizeof bytes);
}

void print_md_digest(const MdDigest *digest)
{
    print_digest(DIGEST_BYTES_LOWER, digest->bytes, sizeof digest->bytes);
}

void print_digest_line(Engine engine, const char *name, const unsigned char *digest)
{
    const EngineRecord *record = engine_record(engine);
    // The SHA-1 line opens the file's group with a line end of its own,
    // which also closes the CRC-32 line before it; the CRC-32 line has none
    // of its own, for the next SHA-1 line to close.
    if (record->form == DIGEST_WORDS_UPPER)
        put_char('\n');
    put_char('(');
    put_text(record->tag);
    put_text(")  ");
    print_label(name);
    put_text(":   ");
    print_digest(record->form, digest, record->digest_bytes);
    if (record->form != DIGEST_NUMBER_LOWER)
        put_char('\n');
    line_done();
}

void print_sha_line(const char *name, const ShaDigest *digest)
{
    unsigned char bytes[20];
    for (int i = 0; i < 5; i++)
        store_be32(bytes + 4 * i, digest->word[i]);
    print_digest_line(ENGINE_SHA1, name, bytes);
}

void print_crc_line(const char *name, uint32_t crc)
{
    unsigned char bytes[4];
    store_be32(bytes, crc);
    print_digest_line(ENGINE_CRC32, name, bytes);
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

void report_pass_failure(const char *name, PassEnd end)
{
    if (end.status == PASS_CHANGED)
        report(name, "file changed while being read");
    else
        report_error(name, end.error != 0 ? end.error : EIO);
}

void report_error(const char *name, int error)
{
    report(name, std::strerror(error));
}

void report(const char *name, const char *text)
{
    // After everything standard output holds, for readers of both in one pipe.
    print_flush();
    write_name(name, TO_ERROR);
    std::fprintf(stderr, ": %s\n", text);
}
