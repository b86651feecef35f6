#!/usr/bin/env bash
# The Debian package of a built tree: builds it with CPack, checks what it holds and what it
# depends on, installs it with dpkg into a scratch root and starts its programs from there.
# Usage: deb_package_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

SECONDS=0
cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one .deb, found: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB, built in $SECONDS s)"

# What it holds.
app_id=org.dvrclient.DvrClient
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/dvr-client ./usr/bin/dvr-cli ./usr/bin/dvr-emulator \
  ./usr/share/applications/$app_id.desktop \
  ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
  ./usr/share/metainfo/$app_id.metainfo.xml; do
  grep -qx "$path" <<<"$contents" || fail "the package lacks $path"
done

# Dependencies computed from the libraries: every library a program links belongs to a package
# the control file names.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package names no dependencies"
depends_names=$(sed -E 's/\([^)]*\)//g; s/[,|]/\n/g' <<<"$depends" | tr -d ' ')
dpkg-deb -x "$deb" "$work/files"
libraries=()
for program in dvr-client dvr-cli dvr-emulator; do
  binary="$work/files/usr/bin/$program"
  for lib in $(objdump -p "$binary" | awk '/NEEDED/{print $2}'); do
    path=$(ldd "$binary" | awk -v l="$lib" '$1 == l {print $3}')
    [ -n "$path" ] || fail "$program: $lib not found on this system"
    # Debian's merged /usr: dpkg knows a library under /lib or under /usr/lib.
    libraries+=("*${path#/usr}")
  done
done
# One look-up for all of them: dpkg -S reads its whole database each time.
found=$(dpkg -S "${libraries[@]}" 2>"$work/dpkg-S.err") || true
for pattern in "${libraries[@]}"; do
  grep -q "${pattern#\*}\$" <<<"$found" || fail "no package owns $pattern: $(cat "$work/dpkg-S.err")"
done
owners=$(sed -E 's/:.*//' <<<"$found" | sort -u)
for owner in $owners; do
  grep -qxF "$owner" <<<"$depends_names" ||
    fail "the programs link a library of $owner, which Depends does not name: $depends"
done

# Every dependency is met on this system (the package installs here as it is).
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  met=0
  IFS='|' read -ra alternatives <<<"$group"
  for alt in "${alternatives[@]}"; do
    read -r name op version <<<"$(sed -E 's/[()]//g' <<<"$alt")"
    name=${name%%:*}
    installed=$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null) || continue
    if [ -z "${op:-}" ] || dpkg --compare-versions "$installed" "$op" "$version"; then
      met=1
    fi
  done
  [ $met -eq 1 ] || fail "dependency not met on this system: $group"
done

# The desktop entry and the AppStream metadata as the desktop's tools read them.
desktop-file-validate "$work/files/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not validate"
appstreamcli validate --no-net "$work/files/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream metadata does not validate"
grep -q "<release version=\"$(dpkg-deb -f "$deb" Version)\"" \
  "$work/files/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "the AppStream release is not the package's version"

# Installed with dpkg into a scratch root.
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
dpkg --root="$root" --log=/dev/null --force-depends --force-script-chrootless \
  --install "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg --install"; }
[ "$(dpkg-query --root="$root" -W -f='${Status}' dvr-client)" = "install ok installed" ] ||
  fail "dpkg does not list dvr-client as installed in the scratch root"

# Its programs start from there, without a display.
version=$(dpkg-deb -f "$deb" Version)
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
out=$("$root/usr/bin/dvr-client" --version) || fail "dvr-client --version exited $?"
[ "$(head -1 <<<"$out")" = "dvr-client $version" ] || fail "dvr-client --version said: $out"
out=$("$root/usr/bin/dvr-cli" --help) || fail "dvr-cli --help exited $?"
grep -q "^usage: dvr-cli COMMAND" <<<"$out" || fail "dvr-cli --help said: $out"
out=$("$root/usr/bin/dvr-emulator" --version) || fail "dvr-emulator --version exited $?"
[ "$out" = "dvr-emulator $version" ] || fail "dvr-emulator --version said: $out"
echo "installed into a scratch root; dvr-client $version, dvr-cli and dvr-emulator start"
