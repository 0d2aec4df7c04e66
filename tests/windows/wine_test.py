"""The Windows build under Wine: its own expansion of file-name patterns and
the output, compared byte for byte (the console's CR LF line ends read as LF).

Usage: wine_test.py QUILK.EXE
       wine_test.py --resources QUILK.EXE...   (the manifest and version resource alone)

A 32-bit program runs under the 32-bit Wine (/usr/lib/wine/wine, Debian's
wine32:i386) in a 32-bit prefix of its own; a 64-bit one under wine64.
"""
import hashlib
import os
import re
import shlex
import struct
import shutil
import subprocess
import sys
import threading
import zlib

# The PE layout reading the build's own post-link step uses.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
from pe_reproducible import PeLayout  # noqa: E402

WINE = "/usr/lib/wine/wine64"
WINE32 = "/usr/lib/wine/wine"


def is_32_bit(path):
    """Whether a PE program is for 32-bit x86 (its machine, IMAGE_FILE_MACHINE_I386)."""
    data = open(path, "rb").read(4096)
    pe = int.from_bytes(data[0x3C:0x40], "little")
    return data[pe + 4:pe + 6] == b"\x4c\x01"
# The project's version, which CMakeLists.txt gives the version resource.
VERSION = open(os.path.join(os.path.dirname(__file__), "..", "..", "CMakeLists.txt")).read() \
    .split("project(quilk VERSION ")[1].split()[0]


# The field is 15 bytes, as on Linux: a UTF-8 name takes more bytes than characters.
def field(name):
    return " " * max(0, 15 - len(name.encode("utf-8"))) + name


# SHA-1 as quilk prints it: five upper-case words, each followed by a blank.
def sha_words(hex_digest):
    h = hex_digest.upper()
    return "".join(h[i:i + 8] + " " for i in range(0, 40, 8))


def words(text):
    return sha_words(hashlib.sha1(text.encode("utf-8")).hexdigest())


# The four lines of one file.
def lines(name, sha1, md5, md4, crc):
    return (f"\n(SHA)  {field(name)}:   {sha_words(sha1)}\n"
            f"(MD5)  {field(name)}:   {md5}\n"
            f"(MD4)  {field(name)}:   {md4}\n"
            f"(CRC)  {field(name)}:   {crc:x}")


# Every fixture file holds abc.
def group(name):
    return lines(name, "a9993e364706816aba3e25717850c26c9cd0d89d", "900150983cd24fb0d6963f7d28e17f72",
                 "a448017aaf21d8525fc10ae87aa6729d", 0x352441C2)


# MD4 from OpenSSL's legacy provider, of a file or (with no path) of data.
def openssl_md4(path=None, data=None):
    command = ["openssl", "dgst", "-md4", "-provider", "legacy", "-provider", "default", "-r"]
    return subprocess.run(command + ([path] if path else []), input=data, capture_output=True,
                          check=True).stdout.split()[0].decode()


# A file of many blocks, against OpenSSL and zlib: every accelerated path the
# processor has, under Windows' conventions.
def oracle_group(name, data):
    return lines(name, hashlib.sha1(data).hexdigest(), hashlib.md5(data).hexdigest(), openssl_md4(data=data),
                 zlib.crc32(data))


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
    # Names outside every ANSI code page, beside names that a pattern made of
    # their mangled forms (??.txt, ??) would match.
    os.makedirs(os.path.join(root, "unicode"))
    for name in ["日本.txt", "Привет.txt", "ab.txt", "xy", "zz"]:
        with open(os.path.join(root, "unicode", name), "wb") as f:
            f.write(b"abc")
    # Names Win32 rewrites when it opens them (a trailing dot or blank, device
    # names), each with bytes of its own; a pattern lists them as they are.
    os.makedirs(os.path.join(root, "win32names"))
    for name, data in WIN32_NAMES:
        with open(os.path.join(root, "win32names", name), "wb") as f:
            f.write(data)
    # 40 + 40 names: more than the 64 words of the small-arena build.
    os.makedirs(os.path.join(root, "many"))
    for i in range(40):
        for letter in "ab":
            with open(os.path.join(root, "many", f"{letter}{i:02d}"), "wb") as f:
                f.write(b"abc")


WIN32_NAMES = [("x", b"AAA"), ("x.", b"BBB"), ("y ", b"CCC"), ("NUL.txt", b"DDD"), ("aux.txt", b"EEE"),
               ("COM1", b"FFF"), ("con.txt", b"GGG"), ("prn.txt", b"HHH"), ("lpt1.x", b"III")]


def run_wine(exe, root, args, env):
    # A hang fails the test instead of stopping the suite.
    out = subprocess.run([WINE, exe] + args, cwd=root, env=env, capture_output=True, timeout=300)
    return out.stdout.replace(b"\r\n", b"\n").decode("utf-8"), out.returncode


def run_batch(exe, root, command_line, env):
    """A raw command line with real double quotes: Wine would quote arguments."""
    bat = os.path.join(root, "run.bat")
    with open(bat, "wb") as f:
        f.write(b"@echo off\r\n" + command_line.encode("latin-1") + b"\r\n")
    out = subprocess.run([WINE, "cmd", "/c", "run.bat"], cwd=root, env=env, capture_output=True)
    os.remove(bat)
    return out.stdout.replace(b"\r\n", b"\n").decode("utf-8"), out.returncode


def run_wine_full(exe, root, args, env):
    out = subprocess.run([WINE, exe] + args, cwd=root, env=env, capture_output=True, timeout=300)
    return out.stdout.replace(b"\r\n", b"\n").decode("utf-8"), out.stderr, out.returncode


def pe_resources(path):
    """The resources of a PE file: {(type, id): bytes} for the first language
    of each, read through its resource directory."""
    data = open(path, "rb").read()
    layout = PeLayout(data)
    rsrc_rva, _ = layout.directory(2)
    if rsrc_rva == 0:
        return {}
    offset = layout.offset
    base = offset(rsrc_rva)

    def entries(at):
        named, ids = struct.unpack_from("<HH", data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, base + at + 16 + 8 * i)
            yield name, target

    found = {}
    for rtype, types in entries(0):
        for rid, ids in entries(types & 0x7FFFFFFF):
            for _, lang in entries(ids & 0x7FFFFFFF):
                rva, size = struct.unpack_from("<II", data, base + lang)
                found[(rtype, rid)] = data[offset(rva):offset(rva) + size]
                break
    return found


def version_strings(block):
    """The key/value pairs of a VS_VERSIONINFO's StringFileInfo tables."""
    pairs = {}

    def walk(at, end):
        while at + 6 <= end:
            length, value_length, kind = struct.unpack_from("<HHH", block, at)
            if length == 0:
                return
            key_end = at + 6
            while block[key_end:key_end + 2] != b"\0\0":
                key_end += 2
            key = block[at + 6:key_end].decode("utf-16-le")
            value_at = (key_end + 2 + 3) & ~3
            if kind == 1 and value_length:
                value = block[value_at:value_at + 2 * value_length].decode("utf-16-le").rstrip("\0")
                pairs[key] = value
                children = (value_at + 2 * value_length + 3) & ~3
            else:
                children = (value_at + value_length + 3) & ~3
            walk(children, at + length)
            at = (at + length + 3) & ~3

    walk(0, len(block))
    return pairs


def check_resources(path):
    """The manifest and the version resource in the built program: a list of
    what is wrong, empty when nothing is."""
    wrong = []
    resources = pe_resources(path)
    manifest = resources.get((24, 1), b"").decode("utf-8", "replace")
    for needed in ('<requestedExecutionLevel level="asInvoker"', "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                   ">true</longPathAware>"):
        if needed not in manifest:
            wrong.append(f"the manifest lacks {needed}")
    strings = version_strings(resources.get((16, 1), b""))
    expected = {"ProductName": "quilk", "OriginalFilename": "quilk.exe", "InternalName": "quilk",
                "FileVersion": VERSION, "ProductVersion": VERSION, "License": "MIT"}
    for key, value in expected.items():
        if strings.get(key) != value:
            wrong.append(f"{key} is {strings.get(key)!r}, not {value!r}")
    for key in ("FileDescription", "LegalCopyright", "CompanyName"):
        if not strings.get(key):
            wrong.append(f"no {key}")
    return wrong


def report_resources(path):
    wrong = check_resources(path)
    if wrong:
        print(f"FAIL the resources of {path}: " + "; ".join(wrong))
    else:
        print(f"ok   {path}: its manifest (asInvoker, Windows 10 and 11, long paths) and its version resource "
              f"({VERSION})")
    return not wrong


def run_console(exe, cwd, args, env):
    """What a console shows of a run, standard output and standard error both:
    inside a terminal, which script(1) gives and records, Wine gives the
    program a console. The terminal's control sequences are left out, and
    every blank and line end, for the console wraps a line at its width and
    drops the blanks that end one."""
    log = os.path.join(cwd, "console.log")
    command = " ".join(shlex.quote(word) for word in [WINE, exe] + args)
    subprocess.run(["script", "-qec", command, log], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    text = open(log, "rb").read().decode("utf-8", "replace")
    os.remove(log)
    # The lines script adds before and after.
    text = text.split("\n", 1)[-1].rsplit("\nScript done", 1)[0]
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)
    # A carriage return alone goes back to the line's start, and what
    # follows it is written over the line (the console redraws a line that
    # two calls write).
    shown = []
    for line in text.split("\n"):
        screen = ""
        for part in line.split("\r"):
            screen = part + screen[len(part):]
        shown.append(screen)
    return re.sub(r"\s", "", "".join(shown))


def pipe_write_sizes(log, inode):
    """The byte count of each write into the pipe of the inode, as strace -f -y
    logs them: a call that another thread's line cuts is logged in two lines,
    "PID write(FD<pipe:[INODE]>, ... <unfinished ...>", then
    "PID <... write resumed>...) = N"."""
    target = "<pipe:[%d]>" % inode
    pending, sizes = set(), []
    for line in log.splitlines():
        m = re.match(r"(\d+) +(.*)$", line)
        pid, call = m.groups() if m else ("", line)
        result = re.search(r"\) += (-?\d+)", call)
        if re.match(r"writev?\(\d+<", call):
            if not call.split(",", 1)[0].endswith(target):
                continue
            if call.endswith("<unfinished ...>"):
                pending.add(pid)
            elif result and int(result.group(1)) >= 0:
                sizes.append(int(result.group(1)))
        elif re.match(r"<\.\.\. writev? resumed>", call) and pid in pending:
            pending.discard(pid)
            if result and int(result.group(1)) >= 0:
                sizes.append(int(result.group(1)))
    return sizes


def main():
    if sys.argv[1] == "--resources":
        # A program that cannot run here: its resources alone.
        sys.exit(0 if all([report_resources(p) for p in sys.argv[2:]]) else 1)
    global WINE
    exe = os.path.abspath(sys.argv[1])
    build = os.path.dirname(exe)
    root = os.path.join(build, "wine-fixture")
    make_fixture(root)
    # Wine reads the command line and the names as the locale's UTF-8.
    env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(build, "wineprefix"), LANG="C.UTF-8")
    if is_32_bit(exe):
        WINE = WINE32
        env["WINEARCH"] = "win32"
    print(f"{exe}: under {WINE}")
    # The first start creates the prefix and takes a while.
    subprocess.run([WINE, "cmd", "/c", "exit"], env=env, capture_output=True)
    windows_exe = "Z:" + exe.replace("/", "\\")
    windows_root = "Z:" + os.path.abspath(root).replace("/", "\\")

    sorted_sub = [r"sub\.hidden.txt", r"sub\A.txt", r"sub\b.TXT", r"sub\c.txt"]
    cases = [
        ("the abc.txt example", ["abc.txt"], group("abc.txt"), 0),
        ("a file of many blocks, against OpenSSL and zlib", ["blocks.bin"], oracle_group("blocks.bin", MANY_BLOCKS), 0),
        ("a Japanese name: that file, shown in UTF-8", [r"unicode\日本.txt"], group(r"unicode\日本.txt"), 0),
        ("a Cyrillic name", [r"unicode\Привет.txt"], group(r"unicode\Привет.txt"), 0),
        ("a pattern of Japanese: its one match", [r"unicode\日*.txt"], group(r"unicode\日本.txt"), 0),
        ("a pattern of Cyrillic: its one match", [r"unicode\П*"], group(r"unicode\Привет.txt"), 0),
        ("-s with Japanese: the SHA-1 of its UTF-8 bytes, and no file touched", ["-s", "日本"],
         string_line("日本"), 0),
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
        ("names from a pattern open exactly as listed: x. is not x, y with a blank, NUL.txt, aux.txt and COM1 "
         "are files, not devices", [r"win32names\*"],
         "".join(oracle_group("win32names\\" + n, d)
                 for n, d in sorted(WIN32_NAMES, key=lambda e: e[0].lower())), 0),
        ("*.txt beside aux.txt, con.txt, NUL.txt and prn.txt: the files, no hang", [r"win32names\*.txt"],
         "".join(oracle_group("win32names\\" + n, d)
                 for n, d in sorted(WIN32_NAMES, key=lambda e: e[0].lower()) if n.endswith(".txt")), 0),
        ("patterns whose base is a device word match the files, not the device",
         [r"win32names\aux.*", r"win32names\AUX.T*", r"win32names\nul.*", r"win32names/con.*", r"win32names\prn.*",
          r"win32names\lpt1.?"],
         oracle_group(r"win32names\aux.txt", b"EEE") + oracle_group(r"win32names\aux.txt", b"EEE")
         + oracle_group(r"win32names\NUL.txt", b"DDD") + oracle_group("win32names/con.txt", b"GGG")
         + oracle_group(r"win32names\prn.txt", b"HHH") + oracle_group(r"win32names\lpt1.x", b"III"), 0),
        ("a name the user typed keeps Win32's meaning: x. is x, NUL.txt the device",
         [r"win32names\x.", r"win32names\NUL.txt"],
         oracle_group(r"win32names\x.", b"AAA") + oracle_group(r"win32names\NUL.txt", b""), 0),
        ("the same name typed, matched, typed: the device, the file, the device",
         [r"win32names\NUL.txt", r"win32names\N*.txt", r"win32names\NUL.txt"],
         oracle_group(r"win32names\NUL.txt", b"") + oracle_group(r"win32names\NUL.txt", b"DDD")
         + oracle_group(r"win32names\NUL.txt", b""), 0),
        ("a \\\\?\\ path is no pattern, and opens exactly",
         ["\\\\?\\" + windows_root + r"\win32names\x."],
         oracle_group("\\\\?\\" + windows_root + r"\win32names\x.", b"BBB"), 0),
    ]
    # The same patterns with no directory part, run in the files' own directory.
    cases.append(("aux.* and nul.* in their directory match the files", ["aux.*", "nul.*"],
                  oracle_group("aux.txt", b"EEE") + oracle_group("NUL.txt", b"DDD"), 0, "win32names"))
    failures = 0
    for what, args, expected, status, *where in cases:
        out, code = run_wine(exe, os.path.join(root, *where), args, env)
        if out != expected or code != status:
            failures += 1
            print(f"FAIL {what}: {args}\n  expected {expected!r} (status {status})\n  got      {out!r} (status {code})")
        else:
            print(f"ok   {what}")

    batch_cases = [
        ("a quoted pattern is never expanded", f'"{windows_exe}" "sub\\*.txt"', cant_open(r"sub\*.txt")),
        # (A backslash before a quote would escape it: these use /.)
        ("a wildcard between quotes anywhere in the word is literal", f'"{windows_exe}" sub/"*".txt',
         cant_open("sub/*.txt")),
        ("quotes around no wildcard leave the word a pattern", f'"{windows_exe}" "sub"/*.txt',
         "".join(group(n.replace("\\", "/")) for n in sorted_sub)),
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

    checks = len(cases) + len(batch_cases)

    # Patterns whose matches do not fit the argument vector of the build with
    # room for 64 words: said, naming the pattern, status 1, and no file
    # digested under a vector with names missing.
    small = os.path.join(build, "quilk_few_words.exe")
    sixty_three = os.path.join(root, "sixty-three")
    os.makedirs(sixty_three, exist_ok=True)
    for i in range(63):
        with open(os.path.join(sixty_three, f"f{i:02}"), "wb") as f:
            f.write(b"abc")
    overflows = [
        ("two patterns that overflow the vector, the second named", os.path.join(root, "many"), ["a*", "b*"], "b*"),
        # 63 matches after the program's name fill the 64 words with none
        # left to end the vector.
        ("63 matches in a vector of 64 words, none dropped", sixty_three, ["*"], "*"),
    ]
    for what, where, args, pattern in overflows:
        out, err, code = run_wine_full(small, where, args, env)
        checks += 1
        said = f'quilk: too many file names: "{pattern}" does not fit'.encode() in err
        if out != "" or not said or code != 1:
            failures += 1
            print(f"FAIL {what}: got {out[:200]!r}, {err!r} (status {code})")
        else:
            print(f"ok   {what}")

    # A word that is not valid Unicode (a lone surrogate) is refused, never
    # digested as substitute bytes, whether a -s string or a file name.
    launcher = os.path.join(build, "lone_surrogate.exe")
    for args in (["-s"], ["abc.txt", "b.txt"]):
        out = subprocess.run([WINE, launcher, windows_exe] + args, cwd=root, env=env, capture_output=True, timeout=300)
        checks += 1
        said = b"is not valid Unicode (a lone surrogate): refused" in out.stderr
        if out.returncode != 1 or not said or b"(SHA)" in out.stdout:
            failures += 1
            print(f"FAIL a lone surrogate after {args}: {out.stdout!r}, {out.stderr!r} (status {out.returncode})")
        else:
            print(f"ok   a lone surrogate after {args} is refused with status 1")

    # A file changed in place within the same second, its times put back,
    # over and over while quilk reads it: only the file's change time shows
    # it, and quilk must report it, never print lines of two contents.
    changing = os.path.join(root, "changing.bin")
    data = bytes(range(256)) * (1 << 20)  # 256 MiB: several seconds of passes under Wine
    with open(changing, "wb") as f:
        f.write(data)
    kept = os.stat(changing)
    stop = threading.Event()

    def flip():
        byte = 0
        while not stop.wait(0.05):
            byte ^= 1
            with open(changing, "r+b") as f:
                f.seek(len(data) // 2)
                f.write(bytes([byte]))
            os.utime(changing, ns=(kept.st_atime_ns, kept.st_mtime_ns))

    writer = threading.Thread(target=flip)
    writer.start()
    try:
        out, err, code = run_wine_full(exe, root, ["changing.bin"], env)
    finally:
        stop.set()
        writer.join()
    expected = oracle_group("changing.bin", data)
    checks += 1
    if code != 1 or b"changing.bin: file changed while being read" not in err or not expected.startswith(out):
        failures += 1
        print(f"FAIL a file rewritten in place with its times put back: {out!r}, {err!r} (status {code})")
    else:
        print("ok   a file rewritten in place with its times put back is reported as changed")
    os.remove(changing)

    # A sparse file over 4 GiB, read to its end by every pass.
    big = os.path.join(root, "big.bin")
    with open(big, "wb") as f:
        f.truncate((1 << 32) + 65)
        for at in (0, (1 << 32) - 1, 1 << 32, (1 << 32) + 64):
            f.seek(at)
            f.write(b"Q")
    digests = {"sha1": hashlib.sha1(), "md5": hashlib.md5()}
    crc = 0
    with open(big, "rb") as f:
        while chunk := f.read(1 << 24):
            for h in digests.values():
                h.update(chunk)
            crc = zlib.crc32(chunk, crc)
    expected = lines("big.bin", digests["sha1"].hexdigest(), digests["md5"].hexdigest(), openssl_md4(path=big), crc)
    out, code = run_wine(exe, root, ["big.bin"], env)
    os.remove(big)
    checks += 1
    if out != expected or code != 0:
        failures += 1
        print(f"FAIL a file over 4 GiB\n  expected {expected!r}\n  got      {out!r} (status {code})")
    else:
        print("ok   a file over 4 GiB, against OpenSSL and zlib")

    # The manifest and the version resource, read from the built file.
    checks += 1
    if not report_resources(exe):
        failures += 1

    # A name of 300 characters typed on the command line, as Win32 takes it.
    long_dir = os.path.join(root, "long", "d" * 100, "e" * 100)
    os.makedirs(long_dir, exist_ok=True)
    long_name = "long\\" + "d" * 100 + "\\" + "e" * 100 + "\\" + "f" * (300 - 2 * 101 - 5 - 4) + ".txt"
    with open(os.path.join(root, long_name.replace("\\", "/")), "wb") as f:
        f.write(b"abc")
    out, code = run_wine(exe, root, [long_name], env)
    checks += 1
    if len(long_name) != 300 or out != group(long_name) or code != 0:
        failures += 1
        print(f"FAIL a typed name of {len(long_name)} characters: {out!r} (status {code})")
    else:
        print("ok   a typed name of 300 characters")

    # On a console (Wine's, inside script's terminal), names, -s strings and
    # a report on standard error show as their characters, and a line longer
    # than one conversion's piece of 4,096 bytes arrives whole.
    if shutil.which("script"):
        japanese = os.path.join(root, "japanese")
        os.makedirs(japanese, exist_ok=True)
        for i in range(80):
            with open(os.path.join(japanese, f"日本{i:02}"), "wb") as f:
                f.write(b"abc")
        long_string = "x" * 5000
        console_cases = [
            ("a Japanese name", exe, root, [r"unicode\日本.txt"], group(r"unicode\日本.txt")),
            ("-s with Japanese", exe, root, ["-s", "日本"], string_line("日本")),
            ("a line of 5,054 bytes", exe, root, ["-s", long_string], string_line(long_string)),
            ("a report naming a Japanese pattern, on standard error", small, japanese, ["日本*"],
             'quilk: too many file names: "日本*" does not fit'),
        ]
        for what, program, where, args, expected in console_cases:
            checks += 1
            shown = run_console(program, where, args, env)
            if shown != re.sub(r"\s", "", expected):
                failures += 1
                print(f"FAIL on a console, {what}: shown {shown[:300]!r}")
            else:
                print(f"ok   on a console, {what}: shown as its characters")

    # Into a pipe, each word's output goes in one write of at most 4,096
    # bytes, its CRs counted, as strace sees the writes to the pipe (-y names
    # it by its inode); and four runs at once into one pipe keep every group
    # whole.
    if shutil.which("strace"):
        checks += 1
        log = os.path.join(build, "wine-writes.log")
        read_end, write_end = os.pipe()
        inode = os.fstat(write_end).st_ino
        run = subprocess.Popen(["strace", "-f", "-qq", "-y", "-e", "trace=write,writev", "-e", "signal=none",
                                "-s", "0", "-o", log, WINE, exe, r"many\*"], cwd=root, env=env, stdout=write_end)
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            out = pipe.read()
        run.wait(timeout=300)
        sizes = pipe_write_sizes(open(log).read(), inode)
        ends, at = [], 0
        for size in sizes:
            at += size
            ends.append(at)
        whole = all(out[end:end + 7] in (b"\r\n(SHA)", b"") for end in ends)
        if not sizes or max(sizes) > 4096 or at != len(out) or not whole:
            failures += 1
            print(f"FAIL writes into a pipe: {sizes} for {len(out)} bytes")
        else:
            print(f"ok   {len(sizes)} writes into a pipe, each at most 4,096 bytes and ending between groups")

        checks += 1
        alone, _ = run_wine(exe, root, [r"many\*"], env)
        read_end, write_end = os.pipe()
        runs = [subprocess.Popen([WINE, exe, r"many\*"], cwd=root, env=env, stdout=write_end) for _ in range(4)]
        os.close(write_end)
        with os.fdopen(read_end, "rb") as pipe:
            out = pipe.read().replace(b"\r\n", b"\n").decode("utf-8")
        for r in runs:
            r.wait(timeout=300)
        groups = lambda text: sorted("\n(SHA)" + g for g in text.split("\n(SHA)")[1:])
        if groups(out) != sorted(groups(alone) * 4):
            failures += 1
            print("FAIL four runs into one pipe: a group was torn")
        else:
            print("ok   four runs into one pipe: every group whole")

    print(f"{checks - failures} passed, {failures} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
