#!/usr/bin/env bash
# Builds the RPM package, checks it with rpmlint (no error, no warning
# beyond those packaging/rpmlint.toml explains), checks that it holds
# exactly the program, its manual page, the license and the changelog, and
# that the program is hardened as the Debian package's is; installs it into
# a scratch root with its own database, runs the installed quilk there,
# removes it and checks that nothing is left. The machine's own packages and
# files are never touched, so it runs wherever rpm and rpmbuild are
# installed (Debian: rpm, rpmlint).
#   rpm_package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
skip=77
for tool in rpm rpmbuild rpmlint rpm2cpio cpio readelf; do
    command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit $skip; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cpack -G RPM --config "$build/CPackConfig.cmake" >cpack.log 2>&1) || { cat "$work/cpack.log"; exit 1; }
package=$(ls "$work"/quilk-*.rpm)
[ "$(basename "$package")" = "quilk-1.0.0-1.$(uname -m).rpm" ] || { echo "the package is $(basename "$package")"; exit 1; }

rpmlint -c "$source/packaging/rpmlint.toml" "$package" >"$work/rpmlint.log" 2>&1 || true
grep -q ' 0 errors, 0 warnings' "$work/rpmlint.log" || { cat "$work/rpmlint.log"; echo "rpmlint finds fault with the package"; exit 1; }

expected='/usr/bin/quilk
/usr/share/doc/quilk
/usr/share/doc/quilk/changelog
/usr/share/licenses/quilk
/usr/share/licenses/quilk/copyright
/usr/share/man/man1/quilk.1.gz'
listed=$(rpm -qlp "$package")
[ "$listed" = "$expected" ] || { printf 'the package holds:\n%s\nnot:\n%s\n' "$listed" "$expected"; exit 1; }
[ "$(rpm -qp --qf '[%{FILENAMES} %{FILEFLAGS:fflags}\n]' "$package" | grep -c ' l$')" = 1 ] || { echo "no %license file"; exit 1; }
rpm -qp --qf '[%{FILENAMES} %{FILEFLAGS:fflags}\n]' "$package" | grep -qx '/usr/share/licenses/quilk/copyright l' \
    || { echo "the copyright is not the package's %license"; exit 1; }
# The C library alone: its sonames and its loader's hash style.
requires=$(rpm -qp --requires "$package" | grep -v '^rpmlib(' | sed 's/(.*//' | sort -u | tr '\n' ' ')
[ "$requires" = "libc.so.6 rtld " ] || { echo "the package requires: $requires"; exit 1; }
for field in LICENSE URL GROUP SUMMARY; do
    [ -n "$(rpm -qp --qf "%{$field}" "$package" | grep -v '^(none)$')" ] || { echo "no $field"; exit 1; }
done
[ "$(rpm -qp --qf '%{LICENSE}' "$package")" = MIT ] || { echo "the license is not MIT"; exit 1; }

# The same hardened build as the Debian package: a position-independent
# program, relocations read-only and bound at start-up, a stack protector.
mkdir "$work/unpacked"
(cd "$work/unpacked" && rpm2cpio "$package" | cpio -id --quiet)
program="$work/unpacked/usr/bin/quilk"
readelf -h "$program" | grep -q 'DYN (Position-Independent Executable file)' || { echo "not PIE"; exit 1; }
readelf -l "$program" | grep -q GNU_RELRO || { echo "no RELRO"; exit 1; }
readelf -d "$program" | grep -q 'BIND_NOW' || { echo "not bound at start-up"; exit 1; }
readelf -W --dyn-syms "$program" | grep -q __stack_chk_fail || { echo "no stack protector"; exit 1; }

# Installed into a scratch root with its own database, run, removed.
root="$work/root"
mkdir -p "$root"
rpm --root "$root" --initdb
rpm --root "$root" -i --nodeps "$package"
[ "$(rpm --root "$root" -q quilk)" = "quilk-1.0.0-1.$(uname -m)" ] || { echo "not installed"; exit 1; }
"$root/usr/bin/quilk" -v | grep -q 'Passed!' || { echo "the installed quilk's self-test did not pass"; exit 1; }
printf abc >"$work/abc.txt"
expected=$(printf '\n(SHA)          abc.txt:   A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D \n(MD5)          abc.txt:   900150983cd24fb0d6963f7d28e17f72\n(MD4)          abc.txt:   a448017aaf21d8525fc10ae87aa6729d\n(CRC)          abc.txt:   352441c2x')
actual=$(cd "$work" && "$root/usr/bin/quilk" abc.txt; printf x)
[ "$actual" = "$expected" ] || { echo "installed quilk printed: $actual"; exit 1; }
gzip -dc "$root/usr/share/man/man1/quilk.1.gz" | grep -q '^\.TH QUILK 1' \
    || { echo "no manual page installed"; exit 1; }
cmp -s "$root/usr/share/licenses/quilk/copyright" "$source/packaging/copyright" || { echo "no license installed"; exit 1; }
rpm --root "$root" -e quilk
! rpm --root "$root" -q quilk >/dev/null || { echo "still installed"; exit 1; }
# The directories above the package's own (the system's, which rpm made for
# it here) and rpm's database stay; nothing of the package's.
left=$(cd "$root" && find . -name '*quilk*' | sort)
[ -z "$left" ] || { printf 'left after removal:\n%s\n' "$left"; exit 1; }
echo "package built, checked, installed, run and removed: $(basename "$package")"
