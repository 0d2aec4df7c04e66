"""Two or more builds of quilk side by side, for a change that must cost
nothing: one file of 4 KiB, ten of 4 KiB, one of 1 MiB and one of 256 MiB
(in the page cache), every build on the same files. A sample is N runs of
one build in a row (posix_spawn, output to /dev/null); the builds take
turns sample by sample, each starting a turn in its rotation, so that a
slow moment of the machine falls on all of them. Prints the processor and,
for each input, the least and the median time of each build's samples and
their ratios to the first build (below 1 is faster). All builds must print
the same bytes. The inputs are made once, under --work, and kept (a build
before the check of the bytes watched files changed within the minute; on
the first run they are such files, after a minute files at rest).
    python3 bench/versus.py OLD/quilk NEW/quilk [--samples 21] [--work DIR]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import processor  # noqa: E402


def make_inputs(work):
    """The inputs, made once: (label, names, runs a sample)."""
    os.makedirs(work, exist_ok=True)
    def make(name, size):
        path = os.path.join(work, name)
        if not os.path.exists(path) or os.path.getsize(path) != size:
            with open(path, "wb") as f:
                f.write(os.urandom(size))
        return path
    small = [make(f"small{i}", 4096) for i in range(10)]
    return [("4 KiB", small[:1], 100), ("ten 4 KiB", small, 100),
            ("1 MiB", [make("one_mib", 1 << 20)], 30), ("256 MiB", [make("big", 256 << 20)], 1)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+", help="quilk programs; the first is the reference")
    ap.add_argument("--samples", type=int, default=21)
    ap.add_argument("--work", default="build-bench/versus")
    args = ap.parse_args()
    if len(args.builds) < 2:
        sys.exit("give two builds or more")
    inputs = make_inputs(args.work)
    outputs = {subprocess.run([b] + names, capture_output=True).stdout for b in args.builds for _, names, _ in inputs[1:2]}
    if len(outputs) != 1:
        sys.exit("the builds print different bytes")
    null = os.open(os.devnull, os.O_WRONLY)
    print(f"processor: {processor()}")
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
                    pid = os.posix_spawn(build, [build] + names, os.environ,
                                         file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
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
