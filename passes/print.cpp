// The lines of the passes and the walk, how a name is shown, and the
// reports on standard error.
#include <cerrno>
#include <cstring>

#include "platform/os.h"
#include "passes/print.h"

namespace {

// Standard output's buffer and its first write error, in one record so
// that the error shares a page with the start of the buffer, which every
// run writes: a page touched at all costs a fault at start-up.
struct Output {
    int error;
    bool terminal;  // standard output is a terminal
    char buffer[BUFSIZ];
};
Output OUTPUT;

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

// Whether the name starts with a Unicode space (category Zs) other than
// the blank: U+00A0, U+1680, U+2000 to U+200A, U+202F, U+205F, U+3000.
// Like a leading blank, it would vanish into the alignment.
bool starts_with_unicode_space(const unsigned char *p)
{
    switch (utf8_length(p)) {
    case 2: return p[0] == 0xC2 && p[1] == 0xA0;
    case 3:
        return (p[0] == 0xE1 && p[1] == 0x9A && p[2] == 0x80) ||
               (p[0] == 0xE2 && p[1] == 0x80 && (p[2] <= 0x8A || p[2] == 0xAF)) ||
               (p[0] == 0xE2 && p[1] == 0x81 && p[2] == 0x9F) || (p[0] == 0xE3 && p[1] == 0x80 && p[2] == 0x80);
    default: return false;
    }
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
    // Starting with $', a blank or another space: quoted so that every
    // printed label stands for one name (a space would vanish into the
    // alignment). The space itself stands as it is, within the quotes.
    auto p = reinterpret_cast<const unsigned char *>(name);
    if ((name[0] == '$' && name[1] == '\'') || name[0] == ' ' || starts_with_unicode_space(p))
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

// Writes name in the shell's $'...' quoting to stream.
void write_escaped(const char *name, std::FILE *stream)
{
    std::fputs("$'", stream);
    for (auto p = reinterpret_cast<const unsigned char *>(name); *p != '\0';) {
        const Unit unit = next_unit(p);
        for (size_t i = 0; i < unit.length; i++) {
            char form[5];
            escaped_byte(p[i], unit.control, form);
            std::fputs(form, stream);
        }
        p += unit.length;
    }
    std::putc('\'', stream);
}

// A label right-aligned in 15 columns, as "%15s" aligns it, never cut.
void print_label(const char *label)
{
    bool escaped = needs_escape(label);
    size_t length = escaped ? escaped_length(label) : std::strlen(label);
    for (; length < 15; length++)
        std::putchar(' ');
    if (escaped)
        write_escaped(label, stdout);
    else
        std::fputs(label, stdout);
}

} // namespace

void print_start()
{
    OUTPUT.terminal = os_buffer_output(OUTPUT.buffer, sizeof OUTPUT.buffer);
}

namespace {

// A line that has no line end of its own, or that may be a file's last
// (the CRC-32 line, Can't open), would wait in a terminal's line buffer
// for the next file's first line: a person sees each file when it is
// done. Files and pipes keep whole buffers.
void show_on_terminal()
{
    if (OUTPUT.terminal)
        std::fflush(stdout);
}

} // namespace

void print_name(std::FILE *stream, const char *name)
{
    if (needs_escape(name))
        write_escaped(name, stream);
    else
        std::fputs(name, stream);
}

void note_output_error()
{
    if (OUTPUT.error == 0 && std::ferror(stdout))
        OUTPUT.error = errno != 0 ? errno : EIO;
}

int output_error()
{
    return OUTPUT.error;
}

void print_sha_digest(const uint32_t word[5])
{
    char text[5 * 9 + 1];
    char *end = text;
    for (int i = 0; i < 5; i++) {
        end = put_hex(end, word[i], 8, UPPER_HEX);
        *end++ = ' ';
    }
    *end = '\0';
    std::fputs(text, stdout);
}

void print_md_digest(const MdDigest *digest)
{
    char text[2 * sizeof digest->bytes + 1];
    char *end = text;
    for (unsigned char byte : digest->bytes)
        end = put_hex(end, byte, 2, LOWER_HEX);
    *end = '\0';
    std::fputs(text, stdout);
}

void print_sha_line(const char *name, const ShaDigest *digest)
{
    std::fputs("\n(SHA)  ", stdout);
    print_label(name);
    std::fputs(":   ", stdout);
    print_sha_digest(digest->word);
    std::putchar('\n');
    note_output_error();
}

void print_string_line(const char *text, const ShaDigest *digest)
{
    std::fputs("\n(SHA) ", stdout);
    print_label(text);
    std::putchar(':');
    print_sha_digest(digest->word);
    std::putchar('\n');
    note_output_error();
}

void print_md_line(Engine engine, const char *name, const MdDigest *digest)
{
    // "(MD5)  " or "(MD4)  ", by the engine's name.
    std::putchar('(');
    std::fputs(engine_record(engine)->name, stdout);
    std::fputs(")  ", stdout);
    print_label(name);
    std::fputs(":   ", stdout);
    print_md_digest(digest);
    std::putchar('\n');
    note_output_error();
}

// No line end of its own: the next SHA-1 line, which starts with one, closes it.
void print_crc_line(const char *name, uint32_t crc)
{
    std::fputs("(CRC)  ", stdout);
    print_label(name);
    // As "%x" shows it: no leading zeros, and 0 as one digit.
    int digits = 1;
    while (digits < 8 && (crc >> (4 * digits)) != 0)
        digits++;
    char text[4 + 8 + 1] = ":   ";
    *put_hex(text + 4, crc, digits, LOWER_HEX) = '\0';
    std::fputs(text, stdout);
    show_on_terminal();
    note_output_error();
}

void print_cant_open_line(const char *name)
{
    std::fputs("Can't open \"", stdout);
    print_name(stdout, name);
    std::fputs("\"\n", stdout);
    show_on_terminal();
    note_output_error();
}

// The MD5 and MD4 passes' own: it names no algorithm.
void print_md_cant_open_line(const char *name)
{
    print_name(stdout, name);
    std::fputs(" can't be opened\n", stdout);
    note_output_error();
}

void report_error(const char *name, int error)
{
    report(name, std::strerror(error));
}

void report(const char *name, const char *text)
{
    // After everything standard output holds, for readers of both in one pipe.
    std::fflush(stdout);
    note_output_error();
    print_name(stderr, name);
    std::fprintf(stderr, ": %s\n", text);
}
