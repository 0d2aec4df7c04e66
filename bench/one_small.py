"""What one small file adds to a run: each build on an empty file and on one
of 4 KiB, in runs of their own (posix_spawn, output to /dev/null), the
builds and the two files taking turns run by run, so that a slow moment of
the machine falls on all of them. Prints the processor and, for each build,
the least, the tenth percentile and the median time of each file's runs and
the difference between them: what a run once a file (`find -exec`, a build
rule, a hook) pays for the file's four digests beyond starting at all.
    python3 bench/one_small.py OLD/quilk NEW/quilk [--runs 4000] [--work DIR]
Pin it to one core (taskset -c N); the runs inherit it.
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import processor  # noqa: E402


def quantile(values, q):
    ordered = sorted(values)
    return ordered[int(q * (len(ordered) - 1))]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+", help="quilk programs")
    ap.add_argument("--runs", type=int, default=4000)
    ap.add_argument("--work", default="build-bench/one_small")
    args = ap.parse_args()
    os.makedirs(args.work, exist_ok=True)
    files = {"empty": os.path.join(args.work, "empty"), "4 KiB": os.path.join(args.work, "small")}
    with open(files["empty"], "wb"):
        pass
    if not os.path.exists(files["4 KiB"]) or os.path.getsize(files["4 KiB"]) != 4096:
        with open(files["4 KiB"], "wb") as f:
            f.write(os.urandom(4096))
    null = os.open(os.devnull, os.O_WRONLY)
    times = {(b, f): [] for b in args.builds for f in files}
    for _ in range(args.runs):
        for build in args.builds:
            for label, path in files.items():
                start = time.perf_counter()
                pid = os.posix_spawn(build, [build, path], os.environ,
                                     file_actions=[(os.POSIX_SPAWN_DUP2, null, 1)])
                os.waitpid(pid, 0)
                times[(build, label)].append(time.perf_counter() - start)
    print(f"processor: {processor()}; {args.runs} runs of each build on each file, us")
    print("  least: empty, 4 KiB, difference | tenth percentile: the same | median: the same")
    for build in args.builds:
        e, s = times[(build, "empty")], times[(build, "4 KiB")]
        cells = []
        for q in (0.0, 0.1, 0.5):
            a, b = quantile(e, q) * 1e6, quantile(s, q) * 1e6
            cells.append(f"{a:7.1f} {b:7.1f} {b - a:5.1f}")
        print("  " + " | ".join(cells) + f"   {build}")


if __name__ == "__main__":
    main()
