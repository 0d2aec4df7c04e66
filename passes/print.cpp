// Every line quilk prints for a digest, and how it shows a name.
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "passes/passes.h"

namespace {

int OUTPUT_ERROR = 0;

bool is_control(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

bool needs_escape(const char *name)
{
    if (name[0] == '$' && name[1] == '\'')
        return true;
    for (const char *p = name; *p != '\0'; p++)
        if (is_control(static_cast<unsigned char>(*p)))
            return true;
    return false;
}

// The length of the escaped form: $'', and each byte's own form.
size_t escaped_length(const char *name)
{
    size_t length = 3;
    for (const char *p = name; *p != '\0'; p++) {
        unsigned char byte = static_cast<unsigned char>(*p);
        if (byte == '\n' || byte == '\r' || byte == '\t' || byte == '\\' || byte == '\'')
            length += 2;
        else if (is_control(byte))
            length += 4;
        else
            length += 1;
    }
    return length;
}

void print_escaped(std::FILE *stream, const char *name)
{
    std::fputs("$'", stream);
    for (const char *p = name; *p != '\0'; p++) {
        unsigned char byte = static_cast<unsigned char>(*p);
        switch (byte) {
        case '\n': std::fputs("\\n", stream); break;
        case '\r': std::fputs("\\r", stream); break;
        case '\t': std::fputs("\\t", stream); break;
        case '\\': std::fputs("\\\\", stream); break;
        case '\'': std::fputs("\\'", stream); break;
        default:
            if (is_control(byte))
                std::fprintf(stream, "\\x%02x", static_cast<unsigned>(byte));
            else
                std::putc(byte, stream);
        }
    }
    std::putc('\'', stream);
}

// A label right-aligned in 15 columns, as "%15s" aligns it, never cut.
void print_label(const char *label)
{
    bool escape = needs_escape(label);
    size_t length = escape ? escaped_length(label) : std::strlen(label);
    for (; length < 15; length++)
        std::putchar(' ');
    if (escape)
        print_escaped(stdout, label);
    else
        std::fputs(label, stdout);
}

} // namespace

void print_name(std::FILE *stream, const char *name)
{
    if (needs_escape(name))
        print_escaped(stream, name);
    else
        std::fputs(name, stream);
}

void note_output_error()
{
    if (OUTPUT_ERROR == 0 && std::ferror(stdout))
        OUTPUT_ERROR = errno != 0 ? errno : EIO;
}

int output_error()
{
    return OUTPUT_ERROR;
}

void print_sha_digest(const uint32_t word[5])
{
    for (int i = 0; i < 5; i++)
        std::printf("%08" PRIX32 " ", word[i]);
}

void print_md_digest(const MdDigest *digest)
{
    for (unsigned char byte : digest->bytes)
        std::printf("%02x", static_cast<unsigned>(byte));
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

void print_md_line(int version, const char *name, const MdDigest *digest)
{
    std::printf("(MD%d)  ", version);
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
    std::printf(":   %" PRIx32, crc);
    note_output_error();
}

void print_cant_open_line(const char *name)
{
    std::fputs("Can't open \"", stdout);
    print_name(stdout, name);
    std::fputs("\"\n", stdout);
    note_output_error();
}

// The MD5 and MD4 passes' own: it names no algorithm.
void print_md_cant_open_line(const char *name)
{
    print_name(stdout, name);
    std::fputs(" can't be opened\n", stdout);
    note_output_error();
}
