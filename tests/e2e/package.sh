# The Debian package as a user installs it: both programs, their man pages,
# the help file, the copyright file and changelog, the libraries' packages
# as dependencies, hardened programs, and nothing lintian calls an error or
# a warning. The man pages are read cleanly by mandoc too.
set -euo pipefail
source "$(dirname "$0")/lib/outcome.bash"
need_command cpack dpkg-deb dpkg-shlibdeps lintian mandoc readelf
BUILD=$(dirname "$(readlink -f "$1")")
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/mt_package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

(cd "$BUILD" && cpack -G DEB -B "$WORK/package" > "$WORK/cpack.out" 2>&1) || fail "cpack: $(tail -3 "$WORK/cpack.out")"
deb=$(ls "$WORK"/package/marrowtune_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for library in libsdl2 libpulse0 libsndfile1 libc6; do
  grep -q "$library" <<< "$depends" || fail "package dependencies lack $library: $depends"
done
dpkg-deb -c "$deb" > "$WORK/contents"
for f in usr/bin/marrowtune usr/bin/marrowtune-song usr/share/man/man1/marrowtune.1.gz \
         usr/share/man/man1/marrowtune-song.1.gz usr/share/marrowtune/MRT.HLP usr/share/marrowtune/demo/ODE.CMS \
         usr/share/doc/marrowtune/copyright usr/share/doc/marrowtune/changelog.gz; do
  grep -q "\./$f\$" "$WORK/contents" || fail "not in the package: $f"
done

# The changelog's latest entry is this version.
dpkg-deb -x "$deb" "$WORK/root"
version=$(dpkg-deb -f "$deb" Version)
zcat "$WORK/root/usr/share/doc/marrowtune/changelog.gz" | head -1 | grep -qF "marrowtune ($version)" ||
  fail "the changelog does not begin with version $version"

# Hardened: position independent, relocations read-only and bound at start,
# the stack protector, and checked calls in use where the build uses them
# (not under the sanitizers).
for program in marrowtune marrowtune-song; do
  elf=$(readelf -W -h -l -d --dyn-syms "$WORK/root/usr/bin/$program")
  grep -q 'Type: *DYN' <<< "$elf" || fail "$program is not position independent"
  grep -q GNU_RELRO <<< "$elf" || fail "$program has no read-only relocations"
  grep -q BIND_NOW <<< "$elf" || fail "$program does not bind at start"
  grep -q __stack_chk_fail <<< "$elf" || fail "$program has no stack protector"
  [ "${MARROWTUNE_FORTIFIED:-1}" = 0 ] || grep -qE '__[a-z]+_chk@' <<< "$elf" || fail "$program calls no checked functions"
done

lintian --fail-on error,warning "$deb" > "$WORK/lintian.out" 2>&1 || fail "lintian: $(cat "$WORK/lintian.out")"
grep -E '^[EW]: ' "$WORK/lintian.out" && fail "lintian: $(cat "$WORK/lintian.out")"

cp -R "$SOURCE/data/man" "$WORK/man"
mandoc -Tlint -W warning "$WORK"/man/*.1 > "$WORK/mandoc.out" 2>&1 || fail "mandoc: $(cat "$WORK/mandoc.out")"
echo "package: ok"
