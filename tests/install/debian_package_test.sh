#!/usr/bin/env bash
# The Debian package made by CPack from the built tree: lintian finds no
# error and no warning in it, its dependencies, and an install and a removal with dpkg into a scratch root whose package
# database is a copy of this machine's (so dpkg checks the dependencies and
# file conflicts against what is really installed here, and the machine
# itself is left alone).
# Usage: debian_package_test.sh BUILD WORK QML_SOURCES APP_ID VERSION
set -u
build=$1 work=$2 qml_sources=$3 app_id=$4 version=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in dpkg dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli lintian; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup installs it)"; exit 77; }
done

rm -rf "$work"
mkdir -p "$work"
# The tree is built already; a tree configured by hand for Makefiles would
# re-check every target before packaging (over a minute), Ninja's does not.
cat >"$work/CPackConfig.cmake" <<EOF
include("$build/CPackConfig.cmake")
set(CPACK_CMAKE_GENERATOR Ninja)
EOF
if ! cpack -G DEB --config "$work/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB"
  exit 1
fi
package=$(ls "$work"/out/*.deb)
echo "package: $(basename "$package"), $(stat -c %s "$package") bytes"
# A native package: the project's version as it is.
[ "$(dpkg-deb -f "$package" Version)" = "$version" ] ||
  fail "the package's version is $(dpkg-deb -f "$package" Version), not the project's $version"

# lintian, as Debian checks its own packages: any error or warning fails.
if lintian --info --fail-on error,warning "$package" >"$work/lintian.log" 2>&1; then
  echo "lintian: no errors or warnings"
else
  grep -v '^running with root privileges' "$work/lintian.log"
  fail "lintian reports errors or warnings"
fi

# Dependencies: one comma-separated list of package names (with versions).
depends=$(dpkg-deb -f "$package" Depends)
echo "Depends: $depends"
# The package owning a file, found under each of its names (/lib is /usr/lib).
owner_of() {
  local real candidate found
  real=$(realpath "$1")
  for candidate in "$1" "$real" "${real#/usr}" "/usr${1#/usr}"; do
    found=$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1)
    [ -n "$found" ] && echo "$found" && return
  done
}
depended() { tr ',|' '\n\n' <<<"$depends" | sed 's/([^)]*)//; s/^ *//; s/ *$//' | grep -qxF "$1"; }

# Every library the programs link directly comes from a package depended on.
root=$work/root
mkdir -p "$root"
dpkg-deb -x "$package" "$work/unpacked"
for program in orvane orvane-clean; do
  binary=$work/unpacked/usr/bin/$program
  for library in $(objdump -p "$binary" | awk '$1 == "NEEDED" {print $2}'); do
    path=$(ldd "$binary" | awk -v lib="$library" '$1 == lib {print $3} $1 ~ "/" lib "$" {print $1}')
    owner=$(owner_of "$path")
    [ -n "$owner" ] && depended "$owner" || fail "$program links $library (from '${owner:-no package}'), not depended on"
  done
done

# Every QML module the views import is installed by a package depended on,
# and so is every module those import in turn (Qt's own built-in QtQml aside).
modules=$(grep -rhoE '^import +[A-Z][A-Za-z0-9.]*' "$qml_sources" | awk '{print $2}' | grep -vx Orvane | sort -u)
seen=""
while [ -n "$modules" ]; do
  next=""
  for module in $modules; do
    case " $seen " in *" $module "*) continue ;; esac
    seen="$seen $module"
    [ "$module" = QtQml ] && continue
    qmldir=$(dpkg -S "qt6/qml/${module//.//}/qmldir" 2>/dev/null | head -n1)
    owner=${qmldir%%:*}
    if [ -z "$qmldir" ]; then
      fail "no installed package provides the QML module $module"
      continue
    fi
    depended "$owner" || fail "QML module $module comes from $owner, which is not depended on"
    file=${qmldir#*: }
    next="$next $(awk '$1 == "import" || $1 == "depends" {print $2}' "$file")"
  done
  modules=$next
done
echo "QML modules:$seen"

# Install into the scratch root.
admin=$root/var/lib/dpkg
mkdir -p "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
cp /var/lib/dpkg/info/*.list "$admin/info/"
touch "$admin/available"
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root "$@"; }
# The user's own files, made before and kept after.
mkdir -p "$root/home/someone/.config/Orvane/Orvane" "$root/home/someone/.config/autostart"
echo '{}' >"$root/home/someone/.config/Orvane/Orvane/preferences.json"
cp "$work/unpacked/usr/share/applications/orvane.desktop" "$root/home/someone/.config/autostart/"
before=$(cd "$root" && find . -path ./var -prune -o -print | sort)

if ! dpkg_root -i "$package" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  fail "dpkg -i"
fi
[ "$(dpkg-query --admindir="$admin" -W -f='${Status}' orvane)" = "install ok installed" ] || fail "orvane is not installed"
listed=$(dpkg-query --admindir="$admin" -L orvane)
for file in /usr/bin/orvane /usr/bin/orvane-clean /usr/share/applications/orvane.desktop \
  "/usr/share/metainfo/$app_id.metainfo.xml" /usr/share/icons/hicolor/scalable/apps/orvane.svg \
  /usr/share/icons/hicolor/16x16/apps/orvane.png /usr/share/icons/hicolor/512x512/apps/orvane.png \
  /usr/share/man/man1/orvane.1.gz /usr/share/man/man1/orvane-clean.1.gz \
  /usr/share/doc/orvane/copyright /usr/share/doc/orvane/changelog.gz; do
  grep -qx "$file" <<<"$listed" || fail "dpkg -L does not list $file"
  [ -e "$root$file" ] || fail "$file is not installed"
done
entry=$root/usr/share/applications/orvane.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects the installed entry"
[ "$(grep -E '^(Try)?Exec=' "$entry")" = $'Exec=/usr/bin/orvane\nTryExec=/usr/bin/orvane' ] ||
  fail "the installed entry does not start /usr/bin/orvane: $(grep -E '^(Try)?Exec=' "$entry")"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null ||
  fail "appstreamcli rejects the installed metainfo"
"$root/usr/bin/orvane-clean" --version >/dev/null || fail "the installed orvane-clean does not run"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/orvane" --version >/dev/null || fail "the installed orvane does not run"

# Removal leaves exactly what was there before: the user's files.
if ! dpkg_root -r orvane >"$work/remove.log" 2>&1; then
  cat "$work/remove.log"
  fail "dpkg -r"
fi
after=$(cd "$root" && find . -path ./var -prune -o -print | sort)
if [ "$before" != "$after" ]; then
  fail "after removal the scratch root differs from before installing:"
  diff <(echo "$before") <(echo "$after")
fi
[ -z "$(dpkg-query --admindir="$admin" -W -f='${Status}' orvane 2>/dev/null | grep -v 'not-installed')" ] ||
  fail "dpkg still lists orvane: $(dpkg-query --admindir="$admin" -W -f='${Status}' orvane)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "installed and removed cleanly: $(grep -c . <<<"$listed") paths"
rm -rf "$root" "$work/unpacked"
