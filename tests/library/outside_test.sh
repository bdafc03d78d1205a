#!/usr/bin/env bash
# outside_test.sh BUILD_DIR SOURCE_DIR
#
# libvetrina as its users meet it: installs the build into a scratch prefix, then builds and runs
# C programs through pkg-config (drawing; the version, the error texts, colours and alpha; four
# threads at once, also under helgrind), the first as a CMake project through find_package, and a
# program that dlopens the library; the first again with the picture on an X11 clipboard (an Xvfb
# of its own, xclip as the owner); and the same against the Debian packages, unpacked. The
# library needs no font library, and its package depends on none.
set -Eeuo pipefail
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
build=$1 source=$2
here=$source/tests/library
tmp=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libvetrina.so.1 | head -1)")
[ -n "$libdir" ] || fail "no libvetrina.so.1 installed"
[ -f "$prefix/include/vetrina.h" ] || fail "no include/vetrina.h installed"
# A plain install: the manual pages and a vetrina.pc of this prefix, none of the packages' own files.
for name in vetrina vetrina_load_picture vetrina_last_error fGDIp_2hBMP; do
  [ -f "$prefix/share/man/man3/$name.3.gz" ] || fail "no manual page $name(3)"
done
grep -qx "prefix=$prefix" "$libdir/pkgconfig/vetrina.pc" || fail "vetrina.pc's prefix is not $prefix"
leftovers=$(find "$prefix" -path '*/lintian/*' -o -path '*/doc/libvetrina*')
[ -z "$leftovers" ] || fail "the packages' own files in a plain install: $leftovers"
picture=$here/halves.png

unset DISPLAY

# The C programs through pkg-config, as strict as a C99 user may be, against the library whose
# vetrina.pc is in $1, run with $2 as LD_LIBRARY_PATH; $3 names the build.
c_programs() {
  local pc=$1 lib=$2 name=$3 flags version
  flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs vetrina) ||
    fail "$name: pkg-config does not know vetrina"
  version=$(PKG_CONFIG_PATH=$pc pkg-config --modversion vetrina)
  cc -std=c99 -pedantic -Wall -Wextra -Werror "$here/use_vetrina.c" $flags -o "$tmp/use_$name"
  LD_LIBRARY_PATH=$lib "$tmp/use_$name" "$picture" || fail "$name: use_vetrina"
  readelf -d "$tmp/use_$name" | grep -q 'NEEDED.*libvetrina.so.1' || fail "not linked to the soname"
  cc -std=c99 -pedantic -Wall -Wextra -Werror "$here/errors_vetrina.c" $flags -o "$tmp/errors_$name"
  LD_LIBRARY_PATH=$lib "$tmp/errors_$name" "$picture" "$here/alpha.png" "$here/use_vetrina.c" \
    "$here" "$version" "$here/huge.png" || fail "$name: errors_vetrina"
  cc -std=c99 -pedantic -Wall -Wextra -Werror -pthread "$here/threads_vetrina.c" $flags \
    -o "$tmp/threads_$name"
  LD_LIBRARY_PATH=$lib "$tmp/threads_$name" "$picture" 300 || fail "$name: four threads"
  # The library needs no font library (nor anything of the text's).
  LD_LIBRARY_PATH=$lib ldd "$lib/libvetrina.so.1" >"$tmp/ldd_$name"
  ! grep -Ei 'freetype|fontconfig|harfbuzz|graphite' "$tmp/ldd_$name" ||
    fail "$name: libvetrina.so.1 needs a font library"
}

libfile=$(readlink "$libdir/libvetrina.so.1")
[[ "$libfile" =~ ^libvetrina\.so\.1\.[0-9]+\.[0-9]+$ ]] ||
  fail "the soname libvetrina.so.1 points to $libfile, not libvetrina.so.1.x.y"
c_programs "$libdir/pkgconfig" "$libdir" prefix
export PKG_CONFIG_PATH=$libdir/pkgconfig
# helgrind: the library's own locking, every access of the four threads checked (fewer rounds:
# each is some 50 times slower under it).
LD_LIBRARY_PATH=$libdir valgrind -q --tool=helgrind --error-exitcode=9 \
  "$tmp/threads_prefix" "$picture" 20 >"$tmp/helgrind.log" 2>&1 ||
  { cp "$tmp/helgrind.log" /tmp/h32helgrind.log; cat "$tmp/helgrind.log" >&2; fail "helgrind on four threads"; }

# C through find_package(vetrina).
cmake -S "$here/project" -B "$tmp/project" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null ||
  fail "find_package(vetrina)"
cmake --build "$tmp/project" >/dev/null || fail "the CMake project's build"
LD_LIBRARY_PATH=$libdir "$tmp/project/use_vetrina" "$picture" || fail "the CMake project"

# dlopen + dlsym.
cc -std=c99 -pedantic -Wall -Werror "$here/load_vetrina.c" -o "$tmp/load" -ldl
LD_LIBRARY_PATH=$libdir "$tmp/load" "$picture" || fail "dlopen"

# The Debian packages: libvetrina1 and libvetrina-dev unpacked into a scratch root, the program's
# package without the library.
cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
for package in libvetrina1 libvetrina-dev; do
  deb=$(ls "$tmp/package/${package}"_*.deb) || fail "no $package package"
  dpkg -x "$deb" "$tmp/root"
  # Not a tag, pedantic and informational ones included (the symbols file, stripped notes).
  lintian --pedantic -I "$deb" 2>&1 | grep -v 'root privileges' >"$tmp/lintian.log" || true
  [ ! -s "$tmp/lintian.log" ] || { cat "$tmp/lintian.log" >&2; fail "lintian on $package"; }
done
[[ "$(dpkg-deb -f "$tmp"/package/libvetrina-dev_*.deb Depends)" == libvetrina1* ]] ||
  fail "libvetrina-dev does not depend on libvetrina1"
! grep -i warning "$tmp/cpack.log" || fail "cpack warns"
synopses=$(for deb in "$tmp"/package/*.deb; do dpkg-deb -f "$deb" Description | sed -n 1p; done)
[ "$(sort -u <<<"$synopses" | wc -l)" = 3 ] || fail "the packages share a synopsis: $synopses"
depends=$(dpkg-deb -f "$tmp"/package/libvetrina1_*.deb Depends)
! grep -Eq 'fonts-|freetype|fontconfig' <<<"$depends" || fail "libvetrina1 depends on fonts: $depends"
dpkg-deb -c "$tmp"/package/vetrina_*.deb >"$tmp/program.list"
! grep -q 'libvetrina\|vetrina\.h' "$tmp/program.list" || fail "the program's package holds library files"
deb_libdir=$(dirname "$(find "$tmp/root" -name libvetrina.so.1)")
# The packaged vetrina.pc names /usr, as installed; pkg-config's sysroot takes the scratch root.
grep -qx 'prefix=/usr' "$deb_libdir/pkgconfig/vetrina.pc" || fail "the packaged vetrina.pc's prefix"
export PKG_CONFIG_SYSROOT_DIR=$tmp/root
c_programs "$deb_libdir/pkgconfig" "$deb_libdir" deb
unset PKG_CONFIG_SYSROOT_DIR

# The clipboard.
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$tmp/display")
xclip -selection clipboard -t image/png -i "$picture" 2>/dev/null &
pids+=($!)
for _ in $(seq 300); do
  xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png && break
  sleep 0.1
done
LD_LIBRARY_PATH=$libdir "$tmp/use_prefix" "$picture" clipboard || fail "the clipboard"
echo "libvetrina works from outside"
