"""quilk beside the tools people use today, side by side in one run.

Whole program: quilk and `rhash --sha1 --md5 --md4 --crc32` on one large file
in the page cache (as a read from disk leaves it) and on many small files;
both must agree on every digest.
The large file also beside the best libraries' cost for quilk's job on this
machine (bench/library_cost: four reads of the file through a 256 KiB buffer,
plus libcrypto's SHA-1, MD5 and MD4 and zlib's CRC-32 over its bytes in
memory). Engines: every version in quilk's table that the processor runs
beside OpenSSL and zlib on 1 MiB and 4 KiB buffers (Google Benchmark), with
what quilk's own race measured and chose. Then one file of each size of a
sweep (1, 4, 15 and 256 MiB) beside rhash, and the start-up: quilk on an
empty file beside /bin/true and rhash. Prints the processor (vendor,
family, model) and tables of times, throughputs, peak memory and ratios
(quilk / peer: below 1 is faster for times, above 1 for rates).
"""
import argparse
import json
import os
import platform
import subprocess
import sys
import tempfile
import time


def run(cmd):
    """Runs cmd; returns (seconds, peak RSS in KiB, standard output)."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = proc.communicate()
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({proc.returncode}): {err.decode(errors='replace')}")
    return seconds, out


def peak_rss_kib(peak_rss, cmd):
    """Peak resident set of one run of cmd, in KiB."""
    return int(subprocess.run([peak_rss] + cmd, capture_output=True, check=True, text=True).stdout)


def parse_quilk(text):
    """{name: (sha1, md5, md4, crc32)} from quilk's output."""
    result, current = {}, {}
    for line in text.split("\n"):
        if not line:
            continue
        tag, rest = line[:5], line[5:]
        name, _, value = rest.rpartition(":")
        name, value = name.strip(), value.replace(" ", "").lower()
        if line.startswith("(CRC)"):
            # No line end after a CRC-32 line: the next SHA-1 line's starts it.
            value = value.strip()
        current.setdefault(name, {})[tag] = value
    for name, d in current.items():
        result[name] = (d["(SHA)"], d["(MD5)"], d["(MD4)"], int(d["(CRC)"], 16))
    return result


def parse_rhash(text):
    """{name: (sha1, md5, md4, crc32)} from rhash's default output."""
    result = {}
    for line in text.splitlines():
        name, crc, md4, md5, sha1 = line.rsplit(None, 4)
        result[name] = (sha1.lower(), md5.lower(), md4.lower(), int(crc, 16))
    return result


def system_calls(cmd):
    """The number of system calls one run of cmd makes, counted by strace."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["strace", "-f", "-c", "-o", report.name] + cmd, stdout=subprocess.DEVNULL, check=True)
        total = [line for line in report.read().splitlines() if line.rstrip().endswith("total")]
        return int(total[-1].split()[3])  # % time, seconds, usecs/call, calls, [errors,] total


def make_inputs(work, size_mib, files):
    os.makedirs(work, exist_ok=True)
    big = os.path.join(work, f"random-{size_mib}MiB.bin")
    if not os.path.exists(big) or os.path.getsize(big) != size_mib << 20:
        with open(big, "wb") as out:
            for _ in range(size_mib):
                out.write(os.urandom(1 << 20))
    tree = os.path.join(work, f"small-{files}")
    os.makedirs(tree, exist_ok=True)
    names = [os.path.join(tree, f"f{i:05d}") for i in range(files)]
    for name in names:
        if not os.path.exists(name):
            with open(name, "wb") as out:
                out.write(os.urandom(4096))
    return big, names


def warm(paths):
    """Puts each file in the page cache as a read from disk leaves it: written
    out, dropped from the cache, then read once. A file's cached pages keep
    the shape their history gave them (a file just written is held in small
    pieces, one read from disk in large ones), and quilk, which reads a
    file four times, pays for small pieces four times: one and the same
    256 MiB file took it 174 ms of system time as it was written and 62 ms
    once read from disk. So every run starts from the same state."""
    for path in paths:
        fd = os.open(path, os.O_RDONLY)
        try:
            os.fsync(fd)
            os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
        finally:
            os.close(fd)
        with open(path, "rb") as f:
            while f.read(1 << 20):
                pass


def whole_program(label, quilk, peak_rss, files, runs):
    cmds = {"quilk": [quilk] + files, "rhash": ["rhash", "--sha1", "--md5", "--md4", "--crc32"] + files}
    outputs, times = {}, {k: [] for k in cmds}
    for _ in range(runs):
        for tool, cmd in cmds.items():  # alternate, so drift hits both alike
            seconds, out = run(cmd)
            times[tool].append(seconds)
            outputs[tool] = out.decode("latin-1")
    ours, theirs = parse_quilk(outputs["quilk"]), parse_rhash(outputs["rhash"])
    if ours != theirs or len(ours) != len(files):
        bad = [n for n in files if ours.get(n) != theirs.get(n)][:3]
        sys.exit(f"{label}: quilk and rhash disagree, for example on {bad}")
    memory = {tool: peak_rss_kib(peak_rss, cmd) for tool, cmd in cmds.items()} if peak_rss else {}
    best = {tool: min(t) for tool, t in times.items()}
    return best, memory


# OpenSSL's SHA-1 with its SHA-extensions path masked (CPUID leaf 7 EBX bit
# 29): the peer of quilk's versions for processors without them. And with
# every vector path masked as well (SSSE3 and AVX: leaf 1 ECX bits 9 and 28,
# bits 41 and 60 of the first word; AVX2, BMI1, BMI2: leaf 7 EBX bits 5, 3,
# 8): its scalar code, the peer of quilk's portable version.
SHA_MASKED = ":~0x20000000"
SCALAR_MASKED = "~0x1000020000000000:~0x20000128"


def engines(bench, repetitions):
    """({benchmark name: MB/s}, the report's context) from the engine benchmark.

    The repetitions of all the benchmarks run interleaved, in random order,
    so that a slow moment of the machine falls on any of them, not on one.
    The SHA-1 benchmarks run a second time, with OPENSSL_ia32cap masking
    the SHA extensions: those give sha1/VERSION/masked-run/SIZE and
    sha1/peer-masked/SIZE, side by side in one process; and the portable
    version beside OpenSSL's scalar code, sha1/portable/scalar-run/SIZE and
    sha1/peer-scalar/SIZE."""
    def medians(extra, env=None):
        out = subprocess.run([bench, "--benchmark_format=json", f"--benchmark_repetitions={repetitions}",
                              "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"] + extra,
                             capture_output=True, check=True, text=True, env=env)
        report = json.loads(out.stdout)
        rates = {b["run_name"]: b["bytes_per_second"] / 1e6 for b in report["benchmarks"]
                 if b.get("aggregate_name") == "median"}
        return rates, report["context"]
    rates, context = medians([])
    masked, _ = medians(["--benchmark_filter=^sha1/"], dict(os.environ, OPENSSL_ia32cap=SHA_MASKED))
    for name, rate in masked.items():
        engine, version, size = name.split("/")
        if version == "peer":
            rates[f"sha1/peer-masked/{size}"] = rate
        else:
            rates[f"sha1/{version}/masked-run/{size}"] = rate
    scalar, _ = medians(["--benchmark_filter=^sha1/(portable|peer)/"],
                        dict(os.environ, OPENSSL_ia32cap=SCALAR_MASKED))
    for name, rate in scalar.items():
        engine, version, size = name.split("/")
        rates[f"sha1/peer-scalar/{size}" if version == "peer" else f"sha1/portable/scalar-run/{size}"] = rate
    return rates, context


def size_sweep(quilk, work, sizes_mib, runs):
    """{size: (quilk s, rhash s)}: one file of each size, best of runs, alternated."""
    result = {}
    for size in sizes_mib:
        path = os.path.join(work, f"sweep-{size}MiB.bin")
        if not os.path.exists(path) or os.path.getsize(path) != size << 20:
            with open(path, "wb") as out:
                for _ in range(size):
                    out.write(os.urandom(1 << 20))
        warm([path])
        best, _ = whole_program(f"{size} MiB", quilk, None, [path], runs)
        result[size] = best["quilk"], best["rhash"]
    return result


def start_up(commands, runs):
    """{label: median seconds} of each command, run in turn runs times.

    Output goes to /dev/null, as in a script's loop whose output nobody reads
    at once: read through a pipe, the bench's own reading of quilk's four
    lines would count against quilk and not against /bin/true, which prints
    nothing."""
    times = {label: [] for label in commands}
    for _ in range(runs):
        for label, cmd in commands.items():
            start = time.perf_counter()
            status = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
            times[label].append(time.perf_counter() - start)
            if status != 0:
                sys.exit(f"{cmd[0]} failed ({status})")
    return {label: sorted(t)[len(t) // 2] for label, t in times.items()}


def processor():
    """Vendor, family, model and name of the first processor, as /proc/cpuinfo gives them."""
    info = {}
    for line in open("/proc/cpuinfo"):
        key, _, value = line.partition(":")
        info.setdefault(key.strip(), value.strip())
        if not line.strip():
            break
    family, model = int(info.get("cpu family", "0")), int(info.get("model", "0"))
    return (f"{info.get('model name', '?')} ({info.get('vendor_id', '?')}, family 0x{family:X}, "
            f"model 0x{model:X})")


def library_cost(program, path, runs):
    """The best libraries' seconds for quilk's job on one file: reads, sha1, md5, md4, crc32, total."""
    out = subprocess.run([program, path, str(runs)], capture_output=True, check=True, text=True).stdout
    return [float(x) for x in out.split()]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--quilk", required=True)
    ap.add_argument("--engines", required=True)
    ap.add_argument("--peak-rss", required=True)
    ap.add_argument("--library-cost", required=True)
    ap.add_argument("--size-mib", type=int, default=1024, help="size of the large file")
    ap.add_argument("--files", type=int, default=10000, help="number of 4 KiB files")
    ap.add_argument("--runs", type=int, default=3, help="runs of each command; the best counts")
    ap.add_argument("--work", default="build-bench/inputs", help="where the inputs are made")
    ap.add_argument("--sweep-mib", default="1,4,15,256", help="sizes of the one-file sweep, in MiB")
    ap.add_argument("--sweep-runs", type=int, default=9, help="runs of each size; the best counts")
    ap.add_argument("--static-quilk", help="a static build of quilk, for the start-up table")
    ap.add_argument("--engine-runs", type=int, default=5, help="repetitions of each engine benchmark; the median counts")
    ap.add_argument("--engines-only", action="store_true", help="the engine tables alone")
    args = ap.parse_args()

    rhash_version = subprocess.run(["rhash", "--version"], capture_output=True, text=True).stdout.strip()
    print(f"Processor: {processor()}; {os.cpu_count()} cores, {platform.system()} {platform.release()}; "
          f"peer: {rhash_version}")
    if args.engines_only:
        print_engines(args)
        return
    big, small = make_inputs(args.work, args.size_mib, args.files)
    warm([big] + small)
    print(f"Whole program, best of {args.runs} runs, every input in the page cache as a read from disk leaves it; "
          "every digest checked equal between quilk and rhash.\n")
    print("| workload | quilk s | rhash s | time ratio | quilk peak KiB | rhash peak KiB | memory ratio |")
    print("|---|---|---|---|---|---|---|")
    big_quilk = None
    for label, files in ((f"1 file of {args.size_mib} MiB", [big]), (f"{args.files} files of 4 KiB", small)):
        best, memory = whole_program(label, args.quilk, args.peak_rss, files, args.runs)
        big_quilk = big_quilk or best["quilk"]
        print(f"| {label} | {best['quilk']:.3f} | {best['rhash']:.3f} | {best['quilk'] / best['rhash']:.2f} "
              f"| {memory['quilk']} | {memory['rhash']} | {memory['quilk'] / memory['rhash']:.2f} |")

    reads, sha1, md5, md4, crc32, total = library_cost(args.library_cost, big, args.runs)
    print(f"\nThe best libraries' cost for the same job on the {args.size_mib} MiB file (best of {args.runs}): "
          f"four reads through a 256 KiB buffer {reads:.3f} s, OpenSSL SHA-1 {sha1:.3f} s, MD5 {md5:.3f} s, "
          f"MD4 {md4:.3f} s, zlib CRC-32 {crc32:.3f} s; {total:.3f} s in all. "
          f"quilk / libraries: {big_quilk / total:.2f}.")

    # Small files cost system calls more than arithmetic: count them.
    sample = small[:1000]
    calls = {tool: system_calls(cmd) / len(sample)
             for tool, cmd in (("quilk", [args.quilk] + sample),
                               ("rhash", ["rhash", "--sha1", "--md5", "--md4", "--crc32"] + sample))}
    print(f"\nSystem calls per 4 KiB file (strace -c over {len(sample)} files): quilk {calls['quilk']:.1f}, "
          f"rhash {calls['rhash']:.1f}.")

    context = print_engines(args)
    print_sweep_and_start_up(args, context)


def print_engines(args):
    """Prints the engine tables; gives the engine benchmark's context."""
    rates, context = engines(args.engines, args.engine_runs)
    print(f"\nEngines, median of {args.engine_runs} repetitions (MB/s): every version in quilk's table that this "
          "processor runs, the one quilk's passes chose over a regular file of 1 MiB marked *, beside its peer. "
          "'measured' is the best of the turns those passes' races gave it, 4 KiB each.\n")
    print("| engine | version | measured MB/s | 1 MiB MB/s | 4 KiB MB/s | peer | peer 1 MiB | peer 4 KiB "
          "| / peer, 1 MiB | / peer, 4 KiB |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for engine, label, peer in (("sha1", "SHA-1", "OpenSSL"), ("md5", "MD5", "OpenSSL"), ("md4", "MD4", "OpenSSL"),
                                ("crc32", "CRC-32", "zlib")):
        chosen = context.get(f"chosen/{engine}")
        versions = context.get(f"versions/{engine}", "").split(",")
        theirs = rates[f"{engine}/peer/1048576"], rates[f"{engine}/peer/4096"]
        for version in versions:
            ours = rates[f"{engine}/{version}/1048576"], rates[f"{engine}/{version}/4096"]
            measured = context.get(f"measured/{engine}/{version}")
            measured = f"{float(measured):.0f}" if measured else "-"
            mark = " *" if version == chosen else ""
            print(f"| {label} | {version}{mark} | {measured} | {ours[0]:.0f} | {ours[1]:.0f} | {peer} "
                  f"| {theirs[0]:.0f} | {theirs[1]:.0f} | {ours[0] / theirs[0]:.2f} | {ours[1] / theirs[1]:.2f} |")

    print(f"\nSHA-1 for processors without the SHA extensions: quilk's other versions beside OpenSSL with its "
          f"SHA-extension path masked (OPENSSL_ia32cap={SHA_MASKED}), median of {args.engine_runs}, "
          "in one run of their own (MB/s).\n")
    print("| version | 1 MiB | 4 KiB | OpenSSL masked 1 MiB | 4 KiB | / peer, 1 MiB | / peer, 4 KiB |")
    print("|---|---|---|---|---|---|---|")
    theirs = rates["sha1/peer-masked/1048576"], rates["sha1/peer-masked/4096"]
    for version in context.get("versions/sha1", "").split(","):
        if f"sha1/{version}/masked-run/1048576" not in rates or version == "SHA extensions":
            continue
        ours = rates[f"sha1/{version}/masked-run/1048576"], rates[f"sha1/{version}/masked-run/4096"]
        print(f"| {version} | {ours[0]:.0f} | {ours[1]:.0f} | {theirs[0]:.0f} | {theirs[1]:.0f} "
              f"| {ours[0] / theirs[0]:.2f} | {ours[1] / theirs[1]:.2f} |")
    ours = rates["sha1/portable/scalar-run/1048576"], rates["sha1/portable/scalar-run/4096"]
    theirs = rates["sha1/peer-scalar/1048576"], rates["sha1/peer-scalar/4096"]
    print(f"\nThe portable SHA-1 beside OpenSSL's scalar code (every vector and SHA path masked, "
          f"OPENSSL_ia32cap={SCALAR_MASKED}), in one run of their own: 1 MiB {ours[0]:.0f} against "
          f"{theirs[0]:.0f} MB/s ({ours[0] / theirs[0]:.2f}), 4 KiB {ours[1]:.0f} against {theirs[1]:.0f} "
          f"({ours[1] / theirs[1]:.2f}).")
    return context


def print_sweep_and_start_up(args, context):
    chosen = ", ".join(f"{label} {context.get('chosen/' + key, '?')}" for key, label in
                       (("sha1", "SHA-1"), ("md5", "MD5"), ("md4", "MD4"), ("crc32", "CRC-32")))
    sizes = [int(x) for x in args.sweep_mib.split(",") if x]
    sweep = size_sweep(args.quilk, args.work, sizes, args.sweep_runs)
    print(f"\nOne file of each size, best of {args.sweep_runs} runs, quilk beside rhash; the versions quilk's "
          f"passes choose over a regular file on this processor: {chosen}.\n")
    print("| file | quilk ms | rhash ms | time ratio |")
    print("|---|---|---|---|")
    for size, (ours, theirs) in sweep.items():
        print(f"| {size} MiB | {ours * 1e3:.1f} | {theirs * 1e3:.1f} | {ours / theirs:.2f} |")

    empty = os.path.join(args.work, "empty")
    open(empty, "wb").close()
    commands = {"quilk empty": [args.quilk, empty], "/bin/true": ["/bin/true"],
                "rhash empty": ["rhash", "--sha1", "--md5", "--md4", "--crc32", empty]}
    if args.static_quilk:
        commands["static quilk empty"] = [args.static_quilk, empty]
    medians = start_up(commands, 200)
    print("\nStart-up: the median of 200 runs of each, in turn (ratio to /bin/true).\n")
    print("| command | ms | / true |")
    print("|---|---|---|")
    for label, seconds in medians.items():
        print(f"| {label} | {seconds * 1e3:.2f} | {seconds / medians['/bin/true']:.2f} |")


if __name__ == "__main__":
    main()
