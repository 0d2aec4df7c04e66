// Inside the output room: the bytes of the unit under way, which the line
// formats (lines.cpp) and the names (names.cpp) put, and the end of a line;
// and the report under way on standard error.
#pragma once

#include <cstddef>

// Adds bytes to standard output's unit under way.
void put(const char *bytes, size_t length);
void put_text(const char *text);
void put_char(char c);

// A line, or the CRC-32 line's digits, is complete: a terminal shows it.
void line_done();

// Adds text to the report under way on standard error.
void report_put(const char *text);

// Writes the report out, in one write where it fits the buffer.
void report_send();
