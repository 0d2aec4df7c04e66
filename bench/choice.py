"""How often each engine's race keeps each version over one file, in runs of
their own (bench/choice.cpp), beside the processor: for a choice that must
hold in every run, not on average.
    python3 bench/choice.py build-bench/quilk_choice FILE [--runs 60]
"""
import argparse
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare import processor  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("program")
    ap.add_argument("file")
    ap.add_argument("--runs", type=int, default=60)
    args = ap.parse_args()
    counts = collections.defaultdict(collections.Counter)
    for _ in range(args.runs):
        out = subprocess.run([args.program, args.file], capture_output=True, text=True, check=True).stdout
        for line in out.splitlines():
            engine, version = line.split(": ", 1)
            counts[engine][version] += 1
    print(f"processor: {processor()}; {args.runs} runs over {args.file} ({os.path.getsize(args.file):,} bytes)")
    for engine, versions in counts.items():
        print(f"  {engine}: " + ", ".join(f"{v} {n}" for v, n in versions.most_common()))


if __name__ == "__main__":
    main()
