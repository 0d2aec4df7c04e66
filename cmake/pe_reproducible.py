"""Makes a Windows program's bytes depend on its inputs alone, for a linker
that writes the time of the link (Zig 0.11's, which takes no /Brepro): the
COFF header's and each debug directory entry's time stamp become the given
time, and a CodeView record's GUID a hash of the program with those fields
cleared.
    python3 cmake/pe_reproducible.py PROGRAM.EXE SECONDS
The layout reading (PeLayout) serves tests/windows/wine_test.py too.
"""
import hashlib
import struct
import sys


class PeLayout:
    """Where a PE file's headers are, and file offsets of its RVAs."""

    def __init__(self, data):
        self.data = data
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[self.pe:self.pe + 4] != b"PE\0\0":
            raise ValueError("no PE file")
        self.sections = struct.unpack_from("<H", data, self.pe + 6)[0]
        optional = self.pe + 24
        self.table = optional + struct.unpack_from("<H", data, self.pe + 20)[0]
        self.directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)

    def directory(self, index):
        """The RVA and size of data directory index (2: resources, 6: debug)."""
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)

    def offset(self, rva):
        for i in range(self.sections):
            _, vsize, vaddr, rsize, raw = struct.unpack_from("<8sIIII", self.data, self.table + 40 * i)
            if vaddr <= rva < vaddr + max(vsize, rsize):
                return raw + rva - vaddr
        raise ValueError(f"no section holds RVA {rva:#x}")


def main():
    path, seconds = sys.argv[1], int(sys.argv[2]) & 0xFFFFFFFF
    data = bytearray(open(path, "rb").read())
    layout = PeLayout(data)
    struct.pack_into("<I", data, layout.pe + 8, seconds)
    guids = []
    debug_rva, debug_size = layout.directory(6)
    at = layout.offset(debug_rva) if debug_rva else 0
    for i in range(debug_size // 28 if debug_rva else 0):
        entry = at + 28 * i
        struct.pack_into("<I", data, entry + 4, seconds)
        kind, _, _, raw = struct.unpack_from("<IIII", data, entry + 12)
        if kind == 2 and data[raw:raw + 4] == b"RSDS":  # CodeView: RSDS, GUID, age, path
            data[raw + 4:raw + 20] = bytes(16)
            guids.append(raw + 4)
    digest = hashlib.sha256(data).digest()[:16]
    for place in guids:
        data[place:place + 16] = digest
    open(path, "wb").write(data)


if __name__ == "__main__":
    main()
