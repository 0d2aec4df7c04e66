#!/usr/bin/env python3
"""Cycles per 64 bytes of the ARM64 versions' loops on Neoverse N1 and Apple
M1, as llvm-mca's models estimate them: a model's figures, not a
processor's. Each version's file is compiled by clang for the processor,
the loop of the version's function that holds the given instructions is
taken out (its header label to the branch back to it), and llvm-mca runs it
in a loop. On the real processor the race picks the faster of each pair.

    python3 bench/arm64_mca.py [--clang clang-14] [--mca llvm-mca-14]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CPUS = ["neoverse-n1", "apple-m1"]

# (what, file, function, instructions the loop holds, bytes one turn of it takes)
LOOPS = [
    ("check, portable", "digest/check.cpp", "check_compress_portable", ["umaddl"], 32),
    ("check, NEON", "digest/check_neon.cpp", "check_compress_neon", ["umlal2"], 64),
    ("SHA-1, ARMv8", "digest/sha1_arm64.cpp", "sha_compress_armv8", ["sha1c"], 64),
    ("SHA-1, ARMv8, check fused", "digest/sha1_arm64.cpp", "sha_check_compress_armv8", ["sha1c", "umlal2"], 64),
    ("CRC-32, ARMv8", "digest/crc32_arm64.cpp", "crc32_compress_armv8", ["crc32x"], 8),
    ("CRC-32, ARMv8, check fused", "digest/crc32_arm64.cpp", "crc32_check_compress_armv8", ["crc32x", "umlal2"], 64),
    # The portable MD rounds, against their chains' floors: each step's
    # operations after b at one cycle each, MD5 5, 4, 4, 5 by round (288 a
    # block), MD4 4, 3, 3 (160).
    ("MD5, portable", "digest/md5.cpp", "md5_compress_portable", ["ror"], 64),
    ("MD4, portable", "digest/md4.cpp", "md4_compress_portable", ["ror"], 64),
]


def function_lines(asm, name):
    lines = asm.splitlines()
    start = next(i for i, line in enumerate(lines) if re.match(r"^_Z\w*%s\w*:" % re.escape(name), line))
    end = next(i for i in range(start, len(lines)) if lines[i].startswith(".Lfunc_end"))
    return lines[start:end]


def steady(lines):
    """The instructions a turn runs but at a chunk's end: a block that calls
    out (check_end_chunk, once in 64 turns) is left out, as llvm-mca would
    run it every turn."""
    blocks, block = [], []
    for line in lines:
        if re.match(r"^(\.LBB\w+:|// %bb\.)", line) and block:
            blocks.append(block)
            block = []
        block.append(line)
    blocks.append(block)
    out = []
    for block in blocks:
        if any(re.match(r"^\s*bl\s", l) for l in block):
            continue
        out += [l for l in block if l.strip() and not l.strip().startswith(("//", "."))]
    return out


def loop_body(lines, needs):
    """The innermost loop holding every instruction of needs: its blocks
    (the header's and those the compiler marks as in its loop, which may lie
    before the header), from the first to the last branch back into them."""
    labels = {}
    for i, line in enumerate(lines):
        m = re.match(r"^\.L(BB\w+):", line)
        if m:
            labels[m.group(1)] = i
    best = None
    for header, at in labels.items():
        comment = lines[at] + (lines[at + 1] if at + 1 < len(lines) else "")
        if "Loop Header" not in comment:
            continue
        members = {header} | {name for name, i in labels.items() if f"Header={header} " in lines[i] + " "}
        first = min(labels[name] for name in members)
        back = [j for j in range(first, len(lines))
                if any(re.search(r"\s\.L%s$" % name, lines[j]) for name in members)]
        if not back:
            continue
        body = steady(lines[first + 1:back[-1] + 1])
        text = "\n".join(body)
        if all(re.search(r"^\s*%s\b" % n, text, re.M) for n in needs) and (best is None or len(body) < len(best)):
            best = body
    if best is None:
        raise SystemExit(f"no loop holding {needs}")
    return best


def cycles(mca, cpu, body):
    with tempfile.NamedTemporaryFile("w", suffix=".s", delete=False) as f:
        f.write("\n".join(body) + "\n")
    out = subprocess.run([mca, "-mtriple=aarch64-linux-gnu", f"-mcpu={cpu}", "-iterations=1000", f.name],
                         capture_output=True, text=True, check=True).stdout
    os.unlink(f.name)
    return float(re.search(r"Total Cycles:\s+(\d+)", out).group(1)) / 1000


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--clang", default="clang-14")
    ap.add_argument("--mca", default="llvm-mca-14")
    args = ap.parse_args()
    build = tempfile.mkdtemp()
    rooms = os.path.join(build, "rooms")
    os.makedirs(os.path.join(rooms), exist_ok=True)
    os.symlink(os.path.join(ROOT, "digest"), os.path.join(rooms, "digest"))
    results = {}
    for cpu in CPUS:
        for what, source, function, needs, bytes_per_turn in LOOPS:
            asm = subprocess.run([args.clang, "--target=aarch64-linux-gnu", "-O2", f"-mcpu={cpu}", "-std=c++20",
                                  "-I" + rooms, "-DQUILK_ARCH_X86=0", "-DQUILK_ARCH_ARM64=1", "-S", "-o", "-",
                                  os.path.join(ROOT, source)], capture_output=True, text=True, check=True).stdout
            body = loop_body(function_lines(asm, function), needs)
            results[(what, cpu)] = cycles(args.mca, cpu, body) * 64 / bytes_per_turn
    print("| loop | " + " | ".join(f"{cpu} cycles / 64 B" for cpu in CPUS) + " |")
    print("|---|" + "---|" * len(CPUS))
    for what, *_ in LOOPS:
        print(f"| {what} | " + " | ".join(f"{results[(what, cpu)]:.1f}" for cpu in CPUS) + " |")
    # What each new row replaces: the unfused engine plus the check on its own.
    for cpu in CPUS:
        r = lambda w: results[(w, cpu)]
        print(f"{cpu}: SHA-1 fused {r('SHA-1, ARMv8, check fused'):.1f} against {r('SHA-1, ARMv8'):.1f} + "
              f"{r('check, NEON'):.1f} (NEON check) or + {r('check, portable'):.1f} (portable check); "
              f"CRC-32 fused {r('CRC-32, ARMv8, check fused'):.1f} against {r('CRC-32, ARMv8'):.1f} + "
              f"{r('check, NEON'):.1f} or + {r('check, portable'):.1f}")


if __name__ == "__main__":
    sys.exit(main())
