// Hexadecimal digits, formed here rather than by printf: the lines come out
// the same, and a run over one small file, where starting up is most of the
// time, does not bring in the C library's formatting and locale code.
#pragma once

#include <cstdint>

inline constexpr char UPPER_HEX[] = "0123456789ABCDEF";
inline constexpr char LOWER_HEX[] = "0123456789abcdef";

// Writes value as digits hex digits (the low ones) from out on; returns the
// position after them.
inline char *put_hex(char *out, uint32_t value, int digits, const char *alphabet)
{
    for (int i = digits - 1; i >= 0; i--)
        *out++ = alphabet[(value >> (4 * i)) & 0xF];
    return out;
}
