"""The Windows build under Wine: its own expansion of file-name patterns and
the output, compared byte for byte (the console's CR LF line ends read as LF).

Usage: wine_test.py QUILK.EXE
"""
import hashlib
import os
import shutil
import subprocess
import sys
import zlib

WINE = "/usr/lib/wine/wine64"


def field(name):
    return name.rjust(15)


def words(text):
    h = hashlib.sha1(text.encode("latin-1")).hexdigest().upper()
    return "".join(h[i:i + 8] + " " for i in range(0, 40, 8))


# Every fixture file holds abc.
def group(name):
    return (f"\n(SHA)  {field(name)}:   A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n"
            f"(MD5)  {field(name)}:   900150983cd24fb0d6963f7d28e17f72\n"
            f"(MD4)  {field(name)}:   a448017aaf21d8525fc10ae87aa6729d\n"
            f"(CRC)  {field(name)}:   352441c2")


# A file of many blocks, against OpenSSL (MD4 through its legacy provider) and
# zlib: every accelerated path the processor has, under Windows' conventions.
def oracle_group(name, data):
    md4 = subprocess.run(["openssl", "dgst", "-md4", "-provider", "legacy", "-provider", "default", "-r"],
                         input=data, capture_output=True, check=True).stdout.split()[0].decode()
    sha = hashlib.sha1(data).hexdigest().upper()
    return (f"\n(SHA)  {field(name)}:   " + "".join(sha[i:i + 8] + " " for i in range(0, 40, 8)) + "\n"
            f"(MD5)  {field(name)}:   {hashlib.md5(data).hexdigest()}\n"
            f"(MD4)  {field(name)}:   {md4}\n"
            f"(CRC)  {field(name)}:   {zlib.crc32(data):x}")


MANY_BLOCKS = bytes((i * 2654435761 >> 13) & 0xFF for i in range(300001))


def string_line(text):
    return f"\n(SHA) {field(text)}:{words(text)}\n"


def cant_open(name):
    return f'Can\'t open "{name}"\n'


def make_fixture(root):
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "sub", "dir.d"))
    os.makedirs(os.path.join(root, "mixed", "inner"))
    # Mixed case; a dot file, which Wine reports as a hidden entry.
    for name in ["abc.txt", "sub/b.TXT", "sub/A.txt", "sub/c.txt", "sub/.hidden.txt", "sub/other.bin",
                 "mixed/f.txt"]:
        with open(os.path.join(root, name), "wb") as f:
            f.write(b"abc")
    with open(os.path.join(root, "blocks.bin"), "wb") as f:
        f.write(MANY_BLOCKS)


def run_wine(exe, root, args, env):
    out = subprocess.run([WINE, exe] + args, cwd=root, env=env, capture_output=True)
    return out.stdout.replace(b"\r\n", b"\n").decode("latin-1"), out.returncode


def run_batch(exe, root, command_line, env):
    """A raw command line with real double quotes: Wine would quote arguments."""
    bat = os.path.join(root, "run.bat")
    with open(bat, "wb") as f:
        f.write(b"@echo off\r\n" + command_line.encode("latin-1") + b"\r\n")
    out = subprocess.run([WINE, "cmd", "/c", "run.bat"], cwd=root, env=env, capture_output=True)
    os.remove(bat)
    return out.stdout.replace(b"\r\n", b"\n").decode("latin-1"), out.returncode


def main():
    exe = os.path.abspath(sys.argv[1])
    build = os.path.dirname(exe)
    root = os.path.join(build, "wine-fixture")
    make_fixture(root)
    env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(build, "wineprefix"))
    # The first start creates the prefix and takes a while.
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, capture_output=True)
    windows_exe = "Z:" + exe.replace("/", "\\")

    sorted_sub = [r"sub\.hidden.txt", r"sub\A.txt", r"sub\b.TXT", r"sub\c.txt"]
    cases = [
        ("the abc.txt example", ["abc.txt"], group("abc.txt"), 0),
        ("a file of many blocks, against OpenSSL and zlib", ["blocks.bin"], oracle_group("blocks.bin", MANY_BLOCKS), 0),
        ("matches in case-insensitive order, hidden entry included, each with its directory part",
         [r"sub\*.txt"], "".join(group(n) for n in sorted_sub), 0),
        ("forward slashes: the directory part is kept as written",
         ["sub/*.TXT"], "".join(group(n.replace("\\", "/")) for n in sorted_sub), 0),
        ("a pattern with no match reaches the walk unchanged", ["*.none"], cant_open("*.none"), 1),
        ("only . and .. match: unchanged", [r"sub\.?"], cant_open(r"sub\.?"), 1),
        ("-s takes the first match as its string; the other matches are files",
         ["-s", r"sub\*.txt"], string_line(sorted_sub[0]) + "".join(group(n) for n in sorted_sub[1:]), 0),
        ("a directory among the matches", [r"mixed\*"], group(r"mixed\f.txt") + cant_open(r"mixed\inner"), 1),
        ("sub-directories are matched too", [r"sub\*.d"], cant_open(r"sub\dir.d"), 1),
    ]
    failures = 0
    for what, args, expected, status in cases:
        out, code = run_wine(exe, root, args, env)
        if out != expected or code != status:
            failures += 1
            print(f"FAIL {what}: {args}\n  expected {expected!r} (status {status})\n  got      {out!r} (status {code})")
        else:
            print(f"ok   {what}")

    batch_cases = [
        ("a quoted pattern is never expanded", f'"{windows_exe}" "sub\\*.txt"', cant_open(r"sub\*.txt")),
        ("quotes are removed from the words", f'"{windows_exe}" "abc.txt" -s "a b"',
         group("abc.txt") + string_line("a b")),
    ]
    for what, line, expected in batch_cases:
        out, _ = run_batch(exe, root, line, env)
        if out != expected:
            failures += 1
            print(f"FAIL {what}: {line}\n  expected {expected!r}\n  got      {out!r}")
        else:
            print(f"ok   {what}")

    print(f"{len(cases) + len(batch_cases) - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
