#!/usr/bin/env python3
"""Writes output/combining_marks.h: the code points of Unicode's general
categories Mn, Mc and Me (the combining marks), as ranges, from the Unicode
Character Database that Python's unicodedata holds. Run it again when the
Unicode version is to move: python3 output/combining_marks.py"""
import pathlib
import unicodedata

ranges = []
start = None
for cp in range(0x110000):
    mark = unicodedata.category(chr(cp)).startswith("M")
    if mark and start is None:
        start = cp
    if not mark and start is not None:
        ranges.append((start, cp - 1))
        start = None

lines = [
    "// The combining marks (general categories Mn, Mc, Me) of Unicode "
    + unicodedata.unidata_version + ", as ranges in order,",
    "// written by output/combining_marks.py from the Unicode Character Database.",
    "#pragma once",
    "",
    "#include <cstdint>",
    "",
    "struct CodePointRange {",
    "    uint32_t first, last;",
    "};",
    "",
    "constexpr CodePointRange COMBINING_MARKS[] = {",
]
row = []
for first, last in ranges:
    row.append("{0x%X, 0x%X}," % (first, last))
    if len(row) == 6:
        lines.append("    " + " ".join(row))
        row = []
if row:
    lines.append("    " + " ".join(row))
lines.append("};")
pathlib.Path(__file__).with_name("combining_marks.h").write_text("\n".join(lines) + "\n")
