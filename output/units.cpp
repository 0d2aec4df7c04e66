// Standard output, written by units, and the reports on standard error.
#include <cstring>

#include "platform/os.h"
#include "output/print.h"
#include "output/units.h"

namespace {

// Standard output is written a unit at a time: one word's output (a file's
// group of lines, a -s line, -v's and -t's text) or a Can't open line. When
// several quilk run at once into one pipe or file (xargs -P), each write
// lands whole, so a unit that goes out in one write is never split by
// another's. A pipe takes a write whole up to PIPE_BUF bytes (4096 on
// Linux, the least POSIX allows is 512; 4096 on the BSDs and macOS), a
// regular file any write (POSIX.1-2008, 2.9.7): the units are packed into
// writes of at most OUTPUT_PIPE_WRITE or OUTPUT_FILE_WRITE bytes, and a
// unit larger than that goes in a write of its own. A unit is split only
// when it is larger than the buffer (a name or -s string over 128 KiB):
// before a unit that the buffer cannot hold whole, the units before it go
// out. A terminal is written at each line end, and after the CRC-32 line,
// which has none: a person sees each line when it is done. Into a pipe, a
// unit larger than one write still lands whole where the system takes the
// lock os_write holds over each write (platform/os.h).
constexpr size_t OUTPUT_PIPE_WRITE = 4096;
constexpr size_t OUTPUT_FILE_WRITE = 8192;
constexpr size_t OUTPUT_CAPACITY = 131072;

// The buffer and the first write error, in one record so that the error
// shares a page with the start of the buffer, which every run writes: a page
// touched at all costs a fault at start-up.
struct Output {
    int error;      // once set, nothing more is written
    bool started;   // print_start has run; before it, every byte goes out at once
    bool terminal;
    size_t bound;   // the largest write that packs units
    size_t length;  // bytes held
    size_t unit;    // where the unit under way starts
    char buffer[OUTPUT_CAPACITY];
};
Output OUTPUT;

// Writes bytes out, keeping the first error; after it, writes nothing: the
// reader has gone or the disk is full, and what follows would be torn from
// what was lost.
void write_bytes(const char *bytes, size_t length)
{
    if (OUTPUT.error == 0 && length > 0)
        OUTPUT.error = os_write(OS_STANDARD_OUTPUT, bytes, length);
}

// Writes out the held bytes before at, keeping the rest at the front.
void write_out(size_t at)
{
    if (at == 0)
        return;
    write_bytes(OUTPUT.buffer, at);
    std::memmove(OUTPUT.buffer, OUTPUT.buffer + at, OUTPUT.length - at);
    OUTPUT.length -= at;
    OUTPUT.unit = OUTPUT.unit > at ? OUTPUT.unit - at : 0;
}

// Holds length bytes, which the buffer has room for.
void hold(const char *bytes, size_t length)
{
    std::memcpy(OUTPUT.buffer + OUTPUT.length, bytes, length);
    OUTPUT.length += length;
}

// Adds bytes to the unit under way: the units before it go out first
// where the buffer has no room for them all, and the unit itself in pieces
// only where it fills the buffer alone.
void add(const char *bytes, size_t length)
{
    while (length > 0) {
        if (OUTPUT.length + length > sizeof OUTPUT.buffer)
            write_out(OUTPUT.unit);
        if (OUTPUT.length == sizeof OUTPUT.buffer)
            write_out(OUTPUT.length);
        size_t room = sizeof OUTPUT.buffer - OUTPUT.length;
        size_t n = length < room ? length : room;
        hold(bytes, n);
        bytes += n;
        length -= n;
    }
}

// Adds bytes through add_bytes, each line end as CR LF where the system's
// text has it, counted in the bounds as the system will take it.
template <typename Add> void add_lines(const char *bytes, size_t length, Add add_bytes)
{
    if constexpr (OS_LINE_END_CR) {
        for (const char *end; (end = static_cast<const char *>(std::memchr(bytes, '\n', length))) != nullptr;) {
            add_bytes(bytes, size_t(end - bytes));
            add_bytes("\r\n", 2);
            length -= size_t(end - bytes) + 1;
            bytes = end + 1;
        }
    }
    add_bytes(bytes, length);
}

} // namespace

void put(const char *bytes, size_t length)
{
    if (!OUTPUT.started) {
        write_bytes(bytes, length);
        return;
    }
    if (OUTPUT.error != 0)
        return;
    add_lines(bytes, length, add);
}

void put_text(const char *text)
{
    put(text, std::strlen(text));
}

void put_char(char c)
{
    put(&c, 1);
}

void line_done()
{
    if (OUTPUT.terminal)
        write_out(OUTPUT.length);
}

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

// A report on standard error is formed whole here and goes out in one
// write, after what standard output holds: a reader of both streams in one
// pipe (2>&1) gets it between two units, never inside one, and the reports
// of parallel runs never mix. Room for the quoted form of the longest word
// Linux passes a program (MAX_ARG_STRLEN, 128 KiB, a byte at most four in
// the quoting) and its text; a longer report goes out in pieces. The pages
// of the buffer that a run never reaches cost it nothing.
constexpr size_t REPORT_CAPACITY = 4 * 131072 + 1024;

struct Report {
    size_t length;
    char buffer[REPORT_CAPACITY];
};
Report REPORT;

// Adds bytes to the report, sending what it holds where it is full.
void report_add(const char *bytes, size_t length)
{
    while (length > 0) {
        if (REPORT.length == sizeof REPORT.buffer)
            report_send();
        size_t room = sizeof REPORT.buffer - REPORT.length;
        size_t n = length < room ? length : room;
        std::memcpy(REPORT.buffer + REPORT.length, bytes, n);
        REPORT.length += n;
        bytes += n;
        length -= n;
    }
}

} // namespace

void report_send()
{
    // Standard error has no one to report its own failure to.
    if (REPORT.length > 0)
        os_write(OS_STANDARD_ERROR, REPORT.buffer, REPORT.length);
    REPORT.length = 0;
}

void report_put(const char *text)
{
    add_lines(text, std::strlen(text), report_add);
}
