#!/bin/sh
# The Debian package as `make deb` builds it: it holds the two programs, the desktop entry, the
# icon, the man pages and the AppStream file; its dependencies came from dpkg-shlibdeps; and
# addressbook-tool runs from a scratch root it was unpacked into, without Qt Widgets.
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
            ./usr/share/icons/hicolor/256x256/apps/addressbook.png \
            ./usr/share/man/man1/addressbook.1.gz ./usr/share/man/man1/addressbook-tool.1.gz \
            ./usr/share/metainfo/org.example.addressbook.metainfo.xml \
            ./usr/lib/systemd/user/addressbook-sync@.service ./usr/lib/systemd/user/addressbook-sync@.timer; do
  grep -qx "$file" "$scratch/contents" || fail "the package lacks $file"
done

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
echo "package test: $deb"
