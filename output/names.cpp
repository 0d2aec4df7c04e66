// How a name is shown: as it stands, or quoted.
#include "output/names.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "output/leading_table.h"
#include "output/digits.h"
#include "output/units.h"

namespace {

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
// follows: the code points of LEADING_TABLE (leading_table.h: the spaces,
// the format and default-ignorable characters, which a terminal draws as
// nothing, and the combining marks, which sit on the blank before the name),
// and the letters that show as blank (the Hangul fillers U+115F, U+1160,
// U+3164, U+FFA0, and U+2800, the blank Braille pattern).
constexpr CodePointRange BLANK_LETTERS[] = {
    {0x115F, 0x1160}, {0x2800, 0x2800}, {0x3164, 0x3164}, {0xFFA0, 0xFFA0},
};

// The search needs each table in order, its ranges apart.
consteval bool ascending(const CodePointRange *ranges, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first))
            return false;
    return true;
}
static_assert(ascending(BLANK_LETTERS, std::size(BLANK_LETTERS)));
static_assert(ascending(LEADING_TABLE, std::size(LEADING_TABLE)));

// A byte 0xA0 outside UTF-8 is a no-break space on the 8-bit terminals
// (Latin-1) that take 0x80 to 0x9F for controls.
bool starts_blank_or_invisible(const unsigned char *p)
{
    const size_t length = utf8_length(p);
    if (length == 0)
        return p[0] == 0xA0;
    const uint32_t cp = code_point(p, length);
    return in_ranges(cp, LEADING_TABLE, std::size(LEADING_TABLE)) ||
           in_ranges(cp, BLANK_LETTERS, std::size(BLANK_LETTERS));
}

// How the escaped form shows the bytes at p: count of them, and whether
// each is written \xHH. Controls are: C0 and DEL, the C1 code points
// U+0080 to U+009F (0xC2 0x80 to 0xC2 0x9F), a byte 0x80 to 0x9F that is
// no part of valid UTF-8, which an 8-bit terminal takes for C1 (0x9B is its
// CSI), and the characters that reorder or end a line. Everything else
// stands as it is.
struct Shown {
    size_t length;
    bool control;
};

Shown next_shown(const unsigned char *p)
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
        Shown unit = next_shown(p);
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
        const Shown unit = next_shown(p);
        for (size_t i = 0; i < unit.length; i++) {
            char form[5];
            escaped_byte(p[i], unit.control, form);
            length += std::strlen(form);
        }
        p += unit.length;
    }
    return length;
}


void put_to(Sink sink, const char *text)
{
    if (sink == TO_OUTPUT)
        put_text(text);
    else
        report_put(text);
}

// Writes name in the shell's $'...' quoting.
void write_escaped(const char *name, Sink sink)
{
    put_to(sink, "$'");
    for (auto p = reinterpret_cast<const unsigned char *>(name); *p != '\0';) {
        const Shown unit = next_shown(p);
        for (size_t i = 0; i < unit.length; i++) {
            char form[5];
            escaped_byte(p[i], unit.control, form);
            put_to(sink, form);
        }
        p += unit.length;
    }
    put_to(sink, "'");
}

} // namespace

void write_name(const char *name, Sink sink)
{
    if (needs_escape(name))
        write_escaped(name, sink);
    else
        put_to(sink, name);
}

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
