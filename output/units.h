// Inside the output room: the bytes of the unit under way, which the line
// formats (lines.cpp) and the names (names.cpp) put, and the end of a line.
#pragma once

#include <cstddef>

// Adds bytes to standard output's unit under way.
void put(const char *bytes, size_t length);
void put_text(const char *text);
void put_char(char c);

// A line, or the CRC-32 line's digits, is complete: a terminal shows it.
void line_done();
