"""Makes a Windows program's bytes depend on its inputs alone, for a linker
that writes the time of the link (Zig 0.11's, which takes no /Brepro): the
COFF header's and each debug directory entry's time stamp become the given
time, and a CodeView record's GUID a hash of the program with those fields
cleared.
    python3 cmake/pe_reproducible.py PROGRAM.EXE SECONDS
"""
import hashlib
import struct
import sys

path, seconds = sys.argv[1], int(sys.argv[2]) & 0xFFFFFFFF
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
if data[pe:pe + 4] != b"PE\0\0":
    sys.exit(f"{path} is no PE file")
sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
optional = pe + 24
directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
table = optional + optional_size


def offset(rva):
    for i in range(sections):
        _, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if vaddr <= rva < vaddr + max(vsize, rsize):
            return raw + rva - vaddr
    return None


struct.pack_into("<I", data, pe + 8, seconds)
guids = []
debug_rva, debug_size = struct.unpack_from("<II", data, directories + 6 * 8)
at = offset(debug_rva) if debug_rva else None
for i in range(debug_size // 28 if at is not None else 0):
    entry = at + 28 * i
    struct.pack_into("<I", data, entry + 4, seconds)
    kind, size, _, raw = struct.unpack_from("<IIII", data, entry + 12)
    if kind == 2 and data[raw:raw + 4] == b"RSDS":  # CodeView: RSDS, GUID, age, path
        data[raw + 4:raw + 20] = bytes(16)
        guids.append(raw + 4)
digest = hashlib.sha256(data).digest()[:16]
for place in guids:
    data[place:place + 16] = digest
open(path, "wb").write(data)
