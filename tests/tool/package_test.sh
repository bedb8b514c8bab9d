#!/bin/sh
# The Debian package as `make deb` builds it: it holds the two programs, the desktop entry, the
# icon in every hicolor size and as SVG, the man pages, the AppStream file, the copyright file
# and the changelog; its dependencies came from dpkg-shlibdeps; lintian finds no error, warning
# or note for information in it; it is compressed with xz; the programs are hardened and stripped
# as Debian's own; and addressbook-tool runs from a scratch root it was unpacked into, without Qt
# Widgets.
# Usage: package_test.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "package test: $*" >&2; exit 1; }

# Its own package folder, so a `make deb` at the same time does not meet this one.
(cd "$build" && cpack -G DEB -B "$scratch/out" > "$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/out/addressbook_"$version"_*.deb) || fail "no package built"

dpkg-deb -c "$deb" | awk '{print $6}' > "$scratch/contents"
for file in ./usr/bin/addressbook ./usr/bin/addressbook-tool \
            ./usr/share/applications/addressbook.desktop \
            ./usr/share/icons/hicolor/scalable/apps/addressbook.svg \
            ./usr/share/man/man1/addressbook.1.gz ./usr/share/man/man1/addressbook-tool.1.gz \
            ./usr/share/metainfo/org.example.addressbook.metainfo.xml \
            ./usr/share/doc/addressbook/copyright ./usr/share/doc/addressbook/changelog.gz \
            ./usr/lib/systemd/user/addressbook-sync@.service ./usr/lib/systemd/user/addressbook-sync@.timer; do
  grep -qx "$file" "$scratch/contents" || fail "the package lacks $file"
done
for size in 16 22 24 32 48 64 128 256; do
  grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/addressbook.png" "$scratch/contents" \
    || fail "the package lacks the ${size} px icon"
done

# Errors, warnings and lintian's notes for information all fail (pedantic ones and the
# overrides the package answers in its own file do not). A tag in the log that --fail-on let
# through fails too.
lintian --fail-on error,warning,info --display-info "$deb" > "$scratch/lintian.log" 2>&1 \
  || { cat "$scratch/lintian.log" >&2; fail "lintian"; }
if grep -E '^[EWI]: ' "$scratch/lintian.log" >&2; then fail "lintian tags"; fi
[ "$(ar t "$deb" | grep '^data\.tar')" = data.tar.xz ] \
  || fail "the package's data is not xz-compressed: $(ar t "$deb" | tr '\n' ' ')"

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6core6 libqt6widgets6 libsqlite3-0 libmdb3; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

dpkg -x "$deb" "$scratch/root"
tool="$scratch/root/usr/bin/addressbook-tool"
[ "$("$tool" --version)" = "addressbook-tool $version" ] || fail "the unpacked tool's --version says otherwise"
if readelf -d "$tool" | grep NEEDED | grep -q Widgets; then
  fail "addressbook-tool links Qt Widgets"
fi
gzip -t "$scratch/root/usr/share/man/man1/addressbook-tool.1.gz" || fail "a man page is not gzip"
for program in addressbook addressbook-tool; do
  readelf -d "$scratch/root/usr/bin/$program" | grep -q 'FLAGS.*NOW' || fail "$program is not linked with -z now"
  readelf -lW "$scratch/root/usr/bin/$program" | grep -q GNU_RELRO || fail "$program has no RELRO"
done
# Both built with _FORTIFY_SOURCE: each calls checked variants of libc functions (what the
# lintian override for addressbook-tool rests on), and neither keeps the compiler's notes.
for program in addressbook addressbook-tool; do
  readelf --dyn-syms -W "$scratch/root/usr/bin/$program" | grep -qE '__[a-z0-9]+_(chk|2)\b' \
    || fail "$program was built without _FORTIFY_SOURCE"
  for section in .comment .note; do
    if readelf -SW "$scratch/root/usr/bin/$program" | grep -qE "\\$section\\s"; then
      fail "$program keeps the $section section"
    fi
  done
done
echo "package test: $deb"
