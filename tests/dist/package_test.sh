#!/usr/bin/env bash
# package_test.sh BUILD_DIR SOURCE_DIR VERSION RECORD
#
# Installs the build into a scratch prefix, then makes the Debian packages, checks each with
# lintian (no error, no warning), unpacks vetrina's with dpkg -x into a scratch root, checks its
# desktop entry, metainfo, icons and documents, and runs the unpacked program from another folder
# on the unpacked picture; with RECORD (ON: a build with recording) it records through the
# unpacked module too.
set -euo pipefail
build=$1 source=$2 version=$3 record=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expect_file() { [ -f "$1" ] || fail "missing $1"; }
# The file's lines that still hold a placeholder such as @VETRINA_DATADIR@.
placeholders() { grep -n '@[A-Z_]*@' "$1" || true; }
png_width() { od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}'; }
# The PNG's colour type: 6 is RGB with alpha.
png_colour_type() { od -An -tu1 -j25 -N1 "$1" | tr -d ' '; }

# The desktop entry and the manual page name the picture of the prefix they were installed to.
check_named_picture() {
  local share=$1 picture=$2
  local entry="$share/applications/vetrina.desktop" man="$share/man/man1/vetrina.1.gz"
  expect_file "$entry"
  expect_file "$man"
  expect_file "$share/man/man5/vetrina-show.5.gz"
  grep -qx "Exec=vetrina --picture $picture" "$entry" ||
    fail "$entry: Exec does not name $picture: $(grep Exec "$entry")"
  grep -qx "Icon=vetrina" "$entry" || fail "$entry: no Icon=vetrina"
  zcat "$man" > "$tmp/vetrina.1"
  grep -qF "$picture" "$tmp/vetrina.1" || fail "the manual page does not name $picture"
  [ -z "$(placeholders "$entry")$(placeholders "$tmp/vetrina.1")" ] ||
    fail "placeholders left: $(placeholders "$entry") $(placeholders "$tmp/vetrina.1")"
}

# 1. cmake --install into a prefix of our own.
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
check_named_picture "$prefix/share" "$prefix/share/vetrina/1.jpg"
# Started away from any 1.jpg, the installed program shows its own picture and says so.
mkdir "$tmp/nowhere"
(cd "$tmp/nowhere" && "$prefix/bin/vetrina" --headless 320x180 --frames 2 \
  --dump-picture "$tmp/installed.png" 2> "$tmp/installed.err") || fail "the installed vetrina"
grep -qx "vetrina: no 1.jpg in the working directory; showing $prefix/share/vetrina/1.jpg" \
  "$tmp/installed.err" || fail "no word of the installed picture: $(cat "$tmp/installed.err")"
[ "$(png_width "$tmp/installed.png")" = 319 ] || fail "the installed picture was not shown"

# 2. The package.
cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" > "$tmp/cpack.log" ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
for package in "$tmp"/package/*.deb; do
  lintian --fail-on error,warning "$package" > "$tmp/lintian.log" 2>&1 ||
    { cat "$tmp/lintian.log" >&2; fail "lintian on $(basename "$package")"; }
done
deb=$(ls "$tmp"/package/vetrina_*.deb)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libsdl2 libfreetype libfontconfig libjpeg libpng libx11 \
  fonts-dejavu-core fonts-linuxlibertine fonts-gfs-neohellenic; do
  [[ "$depends" == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ "$(dpkg-deb -f "$deb" Recommends)" == *fonts-wqy-microhei* ]] ||
  fail "Recommends lacks the CJK face"

root="$tmp/root"
dpkg -x "$deb" "$root"
[ -x "$root/usr/bin/vetrina" ] || fail "no executable usr/bin/vetrina"
cmp -s "$root/usr/share/vetrina/1.jpg" "$source/assets/1.jpg" || fail "usr/share/vetrina/1.jpg"
share="$root/usr/share"
check_named_picture "$share" /usr/share/vetrina/1.jpg
grep -q '<command arg="-root"/>' "$share/xscreensaver/config/vetrina.xml" ||
  fail "no xscreensaver hack description"
desktop-file-validate "$share/applications/vetrina.desktop" || fail "desktop-file-validate"
metainfo="$share/metainfo/org.vetrina.vetrina.metainfo.xml"
appstreamcli validate --no-net "$metainfo" > "$tmp/appstream.log" ||
  { cat "$tmp/appstream.log" >&2; fail "appstreamcli validate"; }
for size in 48 128; do
  icon="$share/icons/hicolor/${size}x${size}/apps/vetrina.png"
  expect_file "$icon"
  [ "$(png_width "$icon")" = $size ] || fail "$icon is $(png_width "$icon") wide"
  [ "$(png_colour_type "$icon")" = 6 ] || fail "$icon has no alpha"
done
expect_file "$share/icons/hicolor/scalable/apps/vetrina.svg"
# The changelog and the metainfo name this version as the latest.
zcat "$share/doc/vetrina/changelog.gz" | head -n 1 | grep -qF "vetrina ($version)" ||
  fail "the changelog's latest entry is not $version"
grep -qF "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"

# 3. The unpacked program, started from another folder on the unpacked picture. A picture that was
# read is fitted to the desktop width less one column; without one no picture would be written.
mkdir "$tmp/elsewhere"
cd "$tmp/elsewhere"
[ "$("$root/usr/bin/vetrina" --version | head -n 1)" = "vetrina $version" ] || fail "--version"
"$root/usr/bin/vetrina" --headless 320x180 --frames 20 \
  --picture "$root/usr/share/vetrina/1.jpg" --dump-picture "$tmp/p.png" ||
  fail "the unpacked vetrina ended with $?"
expect_file "$tmp/p.png"
[ "$(png_width "$tmp/p.png")" = 319 ] || fail "the dumped picture is $(png_width "$tmp/p.png") wide"
# It records through the module the package carries (usr/lib/<triplet>/vetrina), whose FFmpeg
# libraries the package depends on.
if [ "$record" = ON ]; then
  [[ "$depends" == *libavcodec* && "$depends" == *libavformat* ]] || fail "Depends lacks FFmpeg"
  [ -n "$(find "$root/usr/lib" -path '*/vetrina/vetrina-record.so')" ] || fail "no module"
  "$root/usr/bin/vetrina" --headless 64x36 --frames 5 --picture "$root/usr/share/vetrina/1.jpg" \
    --record "$tmp/r.mp4" 2> "$tmp/record.err" || fail "--record: $(cat "$tmp/record.err")"
  [ "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of csv=p=0 "$tmp/r.mp4")" = 5 ] || fail "the recording has not its 5 frames"
fi
echo "package $deb: installed and ran"
