"""Two or more builds of quilk side by side, for a change that must cost
nothing: one file of 4 KiB, ten of 4 KiB, one of 32 KiB and of a byte more,
one of 1 MiB, 4 MiB, 15 MiB and 256 MiB (in the page cache), and with --many
10,000 files of 4 KiB and 1,000 of 32 KiB and of 64 KiB in one run,
every build on the same files. A sample is N runs of one build in a row
(posix_spawn, output to /dev/null, or with --into to a regular file or a
pipe that a thread of this script empties); the builds take
turns sample by sample, each starting a turn in its rotation, so that a
slow moment of the machine falls on all of them. Prints the processor and,
for each input, the least and the median time of each build's samples and
their ratios to the first build (below 1 is faster). All builds must print
the same bytes. The inputs are made once, under --work, and kept (a build
before the check of the bytes watched files changed within the minute; on
the first run they are such files, after a minute files at rest).
    python3 bench/versus.py OLD/quilk NEW/quilk [--samples 21] [--work DIR]
                            [--into null|file|pipe] [--many]
"""
import argparse
import os
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import processor  # noqa: E402


def make_inputs(work, many):
    """The inputs, made once: (label, names, runs a sample)."""
    os.makedirs(work, exist_ok=True)
    def make(name, size):
        path = os.path.join(work, name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as f:
                f.write(os.urandom(size))
        return path
    small = [make(f"small{i}", 4096) for i in range(10)]
    # 32 KiB is the largest file held whole for the later passes' comparison;
    # a byte more is checked.
    inputs = [("4 KiB", small[:1], 100), ("ten 4 KiB", small, 100),
              ("32 KiB", [make("held", 32768)], 100), ("32 KiB + 1 byte", [make("checked", 32769)], 100),
              ("1 MiB", [make("one_mib", 1 << 20)], 30), ("4 MiB", [make("four_mib", 4 << 20)], 10),
              ("15 MiB", [make("fifteen_mib", 15 << 20)], 3), ("256 MiB", [make("big", 256 << 20)], 1)]
    if many:
        os.makedirs(os.path.join(work, "many"), exist_ok=True)
        inputs.append(("10,000 of 4 KiB", [make(os.path.join("many", f"f{i:05}"), 4096) for i in range(10000)], 1))
        for kib in (32, 64):
            os.makedirs(os.path.join(work, f"many_{kib}"), exist_ok=True)
            inputs.append((f"1,000 of {kib} KiB",
                           [make(os.path.join(f"many_{kib}", f"f{i:04}"), kib << 10) for i in range(1000)], 1))
    return inputs


def output_fd(into, work):
    """Where the runs write: /dev/null, a regular file (emptied before each
    run by the caller), or a pipe a thread reads to its end."""
    if into == "null":
        return os.open(os.devnull, os.O_WRONLY), None
    if into == "file":
        return os.open(os.path.join(work, "out"), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644), None
    read_end, write_end = os.pipe()

    def drain():
        while os.read(read_end, 1 << 16):
            pass
    threading.Thread(target=drain, daemon=True).start()
    return write_end, read_end


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+", help="quilk programs; the first is the reference")
    ap.add_argument("--samples", type=int, default=21)
    ap.add_argument("--work", default="build-bench/versus")
    ap.add_argument("--into", choices=["null", "file", "pipe"], default="null")
    ap.add_argument("--many", action="store_true", help="also 10,000 files of 4 KiB in one run")
    args = ap.parse_args()
    if len(args.builds) < 2:
        sys.exit("give two builds or more")
    inputs = make_inputs(args.work, args.many)
    outputs = {subprocess.run([b] + names, capture_output=True).stdout for b in args.builds for _, names, _ in inputs[1:2]}
    if len(outputs) != 1:
        sys.exit("the builds print different bytes")
    out, _ = output_fd(args.into, args.work)
    print(f"processor: {processor()}; output into {args.into}")
    for label, names, runs in inputs:
        for name in names:  # into the page cache
            with open(name, "rb") as f:
                while f.read(1 << 20):
                    pass
        times = {b: [] for b in args.builds}
        for s in range(args.samples):
            k = s % len(args.builds)
            for build in args.builds[k:] + args.builds[:k]:
                start = time.perf_counter()
                for _ in range(runs):
                    if args.into == "file":
                        os.ftruncate(out, 0)
                        os.lseek(out, 0, os.SEEK_SET)
                    pid = os.posix_spawn(build, [build] + names, os.environ,
                                         file_actions=[(os.POSIX_SPAWN_DUP2, out, 1)])
                    _, status = os.waitpid(pid, 0)
                    if status != 0:
                        sys.exit(f"{build} failed on {label}")
                times[build].append((time.perf_counter() - start) / runs)
        ref = args.builds[0]
        print(f"\n{label}: least / median ms, and / the first build")
        for build in args.builds:
            least, median = min(times[build]), statistics.median(times[build])
            print(f"  {least * 1e3:9.3f} {median * 1e3:9.3f}   {least / min(times[ref]):.3f} "
                  f"{median / statistics.median(times[ref]):.3f}   {build}")


if __name__ == "__main__":
    main()
