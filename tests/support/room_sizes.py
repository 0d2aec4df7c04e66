"""Checks that doc/design.md's table of rooms gives each room's size as its
files have it (the lines of ROOM/*.cpp and ROOM/*.h), naming any that
differ and the count to write.

Usage: python3 tests/support/room_sizes.py"""
import glob
import os
import re
import sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
wrong = rooms = 0
for line in open(os.path.join(root, "doc", "design.md"), encoding="utf-8"):
    m = re.match(r"\| `(\w+)/` \|.*\| ([\d,]+) \| [^|]* \|$", line.rstrip("\n"))
    if not m:
        continue
    room, given = m.group(1), int(m.group(2).replace(",", ""))
    rooms += 1
    files = sorted(glob.glob(os.path.join(root, room, "*.cpp")) + glob.glob(os.path.join(root, room, "*.h")))
    count = sum(open(f, "rb").read().count(b"\n") for f in files)
    if count != given:
        print(f"doc/design.md gives {room}/ {given:,} lines; its files have {count:,}")
        wrong += 1
if rooms != 6:
    print(f"doc/design.md's table of rooms: {rooms} rows read, not 6")
    wrong += 1
sys.exit(1 if wrong else 0)
