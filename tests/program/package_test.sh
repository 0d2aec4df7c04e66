#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian (where installed),
# installs it on this machine, runs the installed quilk and finds its manual
# page, then removes the package. It changes the
# machine, so it runs only as root and when QUILK_TEST_PACKAGE=1 (CI sets it).
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
skip=77
if [ "$(id -u)" != 0 ] || [ "${QUILK_TEST_PACKAGE:-}" != 1 ]; then
    echo "skipped: needs root and QUILK_TEST_PACKAGE=1, since it installs a package"
    exit $skip
fi
if dpkg -s quilk >/dev/null 2>&1; then
    echo "skipped: a quilk package is installed already"
    exit $skip
fi

work=$(mktemp -d)
trap 'dpkg -r quilk >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/quilk_*.deb)

# Debian's own checks: no error, no warning, no hardening flag missing.
if command -v lintian >/dev/null; then
    report=$(lintian -I --tag-display-limit 0 "$deb" 2>/dev/null || true)
    if printf '%s\n' "$report" | grep -E '^(E|W): |hardening-'; then
        echo "lintian finds fault with the package"
        exit 1
    fi
    [ -z "$report" ] || printf 'lintian notes:\n%s\n' "$report"
else
    echo "lintian is not installed: the package's own checks were not run"
fi
dpkg -i "$deb" >/dev/null

printf abc > "$work/abc.txt"
expected=$(printf '\n(SHA)          abc.txt:   A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n(MD5)          abc.txt:   900150983cd24fb0d6963f7d28e17f72\n(MD4)          abc.txt:   a448017aaf21d8525fc10ae87aa6729d\n(CRC)          abc.txt:   352441c2x')
actual=$(cd "$work" && /usr/bin/quilk abc.txt; printf x)
[ "$actual" = "$expected" ] || { echo "installed quilk printed: $actual"; exit 1; }
[ "$(man -w quilk)" = /usr/share/man/man1/quilk.1.gz ] || { echo "man -w quilk: $(man -w quilk 2>&1)"; exit 1; }
man quilk 2>/dev/null | grep -q 'print the SHA-1, MD5, MD4 and CRC-32 of files' || { echo "man quilk shows no page"; exit 1; }

dpkg -r quilk >/dev/null
[ ! -e /usr/bin/quilk ] || { echo "/usr/bin/quilk left after removal"; exit 1; }
echo "package built, installed, run, documented and removed: $(basename "$deb")"
