#!/usr/bin/env bash
# `cmake --install --strip` of the built tree into PREFIX, as the README has
# it: exactly the files a Linux desktop looks for, each one accepted by its
# validator, the programs without their debugging information.
# Usage: install_tree_test.sh BUILD PREFIX APP_ID
set -u
build=$1 prefix=$2 app_id=$3
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

# `cmake --install` writes the list of what it installed to
# BUILD/install_manifest.txt, from which a user removes an install of their
# own: that list is put back as it was.
manifest=$build/install_manifest.txt
kept=$prefix.manifest
rm -f "$kept"
[ -e "$manifest" ] && cp -p "$manifest" "$kept"
trap 'if [ -e "$kept" ]; then mv -f "$kept" "$manifest"; else rm -f "$manifest"; fi' EXIT

rm -rf "$prefix"
if ! cmake --install "$build" --prefix "$prefix" --strip >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  echo "FAIL: cmake --install"
  exit 1
fi

# The whole file list: nothing missing, nothing else.
expected=$(
  printf '%s\n' bin/orvane bin/orvane-clean share/applications/orvane.desktop \
    "share/metainfo/$app_id.metainfo.xml" share/icons/hicolor/scalable/apps/orvane.svg \
    share/man/man1/orvane.1.gz share/man/man1/orvane-clean.1.gz \
    share/doc/orvane/copyright share/doc/orvane/changelog.gz
  for size in 16 22 24 32 48 64 128 256 512; do echo "share/icons/hicolor/${size}x${size}/apps/orvane.png"; done
)
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||')
if [ "$(sort <<<"$expected")" != "$(sort <<<"$actual")" ]; then
  fail "installed files differ from the expected list:"
  diff <(sort <<<"$expected") <(sort <<<"$actual")
fi
[ -x "$prefix/bin/orvane" ] && [ -x "$prefix/bin/orvane-clean" ] || fail "the programs are not executable"
for program in orvane orvane-clean; do
  ! readelf -S "$prefix/bin/$program" | grep -qE '\.(debug_info|symtab)\b' || fail "bin/$program is not stripped"
done

# The desktop entry starts the installed program by its whole path.
entry=$prefix/share/applications/orvane.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
exec_line=$(grep '^Exec=' "$entry")
[ "$exec_line" = "Exec=$prefix/bin/orvane" ] || fail "desktop entry has '$exec_line', not Exec=$prefix/bin/orvane"
grep -qx "TryExec=$prefix/bin/orvane" "$entry" || fail "desktop entry has '$(grep '^TryExec=' "$entry")'"
grep -qx 'Icon=orvane' "$entry" || fail "desktop entry names another icon"

metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli rejects $metainfo"
grep -q "<id>$app_id</id>" "$metainfo" || fail "metainfo id is not $app_id"
grep -q '<launchable type="desktop-id">orvane.desktop</launchable>' "$metainfo" || fail "metainfo does not launch orvane.desktop"
grep -q '<project_license>[^<]' "$metainfo" || fail "metainfo names no project_license"

# Each icon is a PNG of the size its folder names.
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/orvane.png
  found=$(python3 -c '
import struct, sys
head = open(sys.argv[1], "rb").read(24)
ok = head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR"
print("%dx%d" % struct.unpack(">II", head[16:24]) if ok else "not a PNG")' "$icon")
  [ "$found" = "${size}x${size}" ] || fail "$icon is $found, not ${size}x${size}"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/orvane.svg" || fail "the scalable icon is not an SVG"

# The manual pages read, and the installed programs work.
for name in orvane orvane-clean; do
  page=$prefix/share/man/man1/$name.1.gz
  gzip -t "$page" || fail "the manual page $name.1.gz is not gzip"
  if command -v man >/dev/null; then
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns on $name.1.gz: $warnings"
  fi
done
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/orvane" --version)
[[ "$version" == "orvane "[0-9]* ]] || fail "installed orvane --version printed '$version'"
cleaned=$(echo 'https://shop.example.org/item?id=5&utm_source=news' | "$prefix/bin/orvane-clean")
[ "$cleaned" = 'https://shop.example.org/item?id=5' ] || fail "installed orvane-clean printed '$cleaned'"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "installed tree in $prefix: $(wc -l <<<"$actual") files, all valid"
