#!/usr/bin/env bash
# outside_test.sh BUILD_DIR SOURCE_DIR
#
# libvetrina as its users meet it: installs the build into a scratch prefix, then builds and runs
# a C program through pkg-config, the same program as a CMake project through find_package, and a
# program that dlopens the library; the first again with the picture on an X11 clipboard (an Xvfb
# of its own, xclip as the owner); and the pkg-config build against the Debian packages, unpacked.
set -euo pipefail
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
picture=$here/halves.png

# C through pkg-config, as strict as a C99 user may be.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=$(pkg-config --cflags --libs vetrina) || fail "pkg-config does not know vetrina"
cc -std=c99 -pedantic -Wall -Wextra -Werror "$here/use_vetrina.c" $flags -o "$tmp/use_pc"
LD_LIBRARY_PATH=$libdir "$tmp/use_pc" "$picture" || fail "the pkg-config build"
readelf -d "$tmp/use_pc" | grep -q 'NEEDED.*libvetrina.so.1' || fail "not linked to the soname"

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
cpack -G DEB -B "$tmp/package" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
for package in libvetrina1 libvetrina-dev; do
  deb=$(ls "$tmp/package/${package}"_*.deb) || fail "no $package package"
  dpkg -x "$deb" "$tmp/root"
done
[[ "$(dpkg-deb -f "$tmp"/package/libvetrina-dev_*.deb Depends)" == libvetrina1* ]] ||
  fail "libvetrina-dev does not depend on libvetrina1"
dpkg-deb -c "$tmp"/package/vetrina_*.deb >"$tmp/program.list"
! grep -q 'libvetrina\|vetrina\.h' "$tmp/program.list" || fail "the program's package holds library files"
deb_libdir=$(dirname "$(find "$tmp/root" -name libvetrina.so.1)")
flags=$(PKG_CONFIG_PATH=$deb_libdir/pkgconfig pkg-config --cflags --libs vetrina)
[[ "$flags" == *"$tmp/root/"* ]] || fail "the packaged vetrina.pc points elsewhere: $flags"
cc -std=c99 -pedantic -Wall -Werror "$here/use_vetrina.c" $flags -o "$tmp/use_deb"
LD_LIBRARY_PATH=$deb_libdir "$tmp/use_deb" "$picture" || fail "against the Debian packages"

# The clipboard.
Xvfb -displayfd 3 -screen 0 320x240x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start"
export DISPLAY=:$(head -1 "$tmp/display")
xclip -selection clipboard -t image/png -i "$picture" 2>/dev/null &
pids+=($!)
for _ in $(seq 50); do
  xclip -selection clipboard -t TARGETS -o 2>/dev/null | grep -q image/png && break
  sleep 0.1
done
LD_LIBRARY_PATH=$libdir "$tmp/use_pc" "$picture" clipboard || fail "the clipboard"
echo "libvetrina works from outside"
