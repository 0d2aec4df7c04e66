#!/usr/bin/env python3
"""Writes output/leading_table.h: the code points that a name may not begin
with unquoted because they show as a blank or as nothing, or sit on what
comes before the name, from the Unicode Character Database: the combining
marks (general categories Mn, Mc, Me), the format characters (Cf), the
spaces (Zs) and the default-ignorable code points (DerivedCoreProperties).

    python3 output/leading_table.py [UCD_DIRECTORY]           # writes the table
    python3 output/leading_table.py --check [UCD_DIRECTORY]   # compares, exit 1 if it differs

(77 where the directory holds no database.)
UCD_DIRECTORY holds UnicodeData.txt and DerivedCoreProperties.txt; by
default /usr/share/unicode, Debian's unicode-data package."""
import pathlib
import sys

args = [a for a in sys.argv[1:] if a != "--check"]
ucd = pathlib.Path(args[0] if args else "/usr/share/unicode")
header = pathlib.Path(__file__).with_name("leading_table.h")
if not (ucd / "UnicodeData.txt").exists():
    print("no Unicode Character Database in", ucd, "(Debian: apt-get install unicode-data)", file=sys.stderr)
    sys.exit(77)

points = set()
# UnicodeData.txt: "code;name;category;...", a range as its First and Last lines.
first = None
for line in (ucd / "UnicodeData.txt").read_text().splitlines():
    fields = line.split(";")
    cp, name, category = int(fields[0], 16), fields[1], fields[2]
    if name.endswith(", First>"):
        first = cp
        continue
    start = first if name.endswith(", Last>") else cp
    first = None
    if category in ("Mn", "Mc", "Me", "Cf", "Zs"):
        points.update(range(start, cp + 1))
for line in (ucd / "DerivedCoreProperties.txt").read_text().splitlines():
    data = line.split("#")[0].split(";")
    if len(data) != 2 or data[1].strip() != "Default_Ignorable_Code_Point":
        continue
    span = [int(x, 16) for x in data[0].strip().split("..")]
    points.update(range(span[0], span[-1] + 1))

version = "unknown"
for line in (ucd / "DerivedCoreProperties.txt").read_text().splitlines()[:1]:
    version = line.lstrip("# ").removeprefix("DerivedCoreProperties-").removesuffix(".txt")

ranges = []
for cp in sorted(points):
    if ranges and ranges[-1][1] == cp - 1:
        ranges[-1][1] = cp
    else:
        ranges.append([cp, cp])

lines = [
    "// The code points a name may not begin with unquoted, as ranges in order:",
    "// the combining marks (Mn, Mc, Me), the format characters (Cf), the spaces",
    "// (Zs) and the default-ignorable code points of Unicode " + version + ",",
    "// written by output/leading_table.py from the Unicode Character Database.",
    "#pragma once",
    "",
    "#include <cstdint>",
    "",
    "struct CodePointRange {",
    "    uint32_t first, last;",
    "};",
    "",
    "inline constexpr const char LEADING_TABLE_UNICODE[] = \"" + version + "\";",
    "",
    "inline constexpr CodePointRange LEADING_TABLE[] = {",
]
row = []
for first_cp, last_cp in ranges:
    row.append("{0x%X, 0x%X}," % (first_cp, last_cp))
    if len(row) == 5:
        lines.append("    " + " ".join(row))
        row = []
if row:
    lines.append("    " + " ".join(row))
lines.append("};")
text = "\n".join(lines) + "\n"

if "--check" in sys.argv[1:]:
    if header.read_text() != text:
        print(header, "differs from what", ucd, "gives: run python3 output/leading_table.py", file=sys.stderr)
        sys.exit(1)
    print(header, "matches Unicode", version, "from", ucd)
else:
    header.write_text(text)
