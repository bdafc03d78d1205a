#!/usr/bin/env bash
# plain_build.sh SOURCE_DIR BUILD_DIR
#
# The plain `cmake -S . -B build && cmake --build build` of a machine with only the build
# packages: GoogleTest, Google Benchmark, pixman and SDL2_ttf are hidden from CMake and
# pkg-config. Configuring and building must succeed without the tests and benchmarks, and asking
# for either outright must stop the configuration. BUILD_DIR is kept, so a second run only
# builds what changed.
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A pkg-config that knows nothing of the test and benchmark packages.
real=$(command -v pkg-config)
cat > "$work/pkg-config" <<END
#!/bin/sh
for arg in "\$@"; do
  case "\$arg" in pixman-1*|SDL2_ttf*|gtest*|gmock*|benchmark*) exit 1 ;; esac
done
exec "$real" "\$@"
END
chmod +x "$work/pkg-config"
hidden=(-DPKG_CONFIG_EXECUTABLE="$work/pkg-config" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)

# Asked for outright, the tests and the benchmarks need their packages.
for asked in VETRINA_TESTS:GTest VETRINA_BENCH:benchmark; do
  switch=${asked%:*} package=${asked#*:}
  rm -rf "$work/asked"
  if cmake -S "$source" -B "$work/asked" "${hidden[@]}" -D$switch=ON > "$work/asked.log" 2>&1; then
    fail "$switch=ON configured without its packages"
  fi
  grep -q "$package" "$work/asked.log" || fail "$switch=ON stopped without naming $package"
done

cmake -S "$source" -B "$build" "${hidden[@]}" > "$work/configure.log" ||
  { cat "$work/configure.log" >&2; fail "configuring"; }
for switch in VETRINA_TESTS VETRINA_BENCH; do
  grep -q "$switch is AUTO and its packages are missing: not built" "$work/configure.log" ||
    fail "the configuration does not say that $switch is left out"
done
[ ! -f "$build/CTestTestfile.cmake" ] || fail "tests were configured"
[ ! -d "$build/bench" ] || fail "benchmarks were configured"
cmake --build "$build" -j "$(nproc)" > "$work/build.log" ||
  { tail -n 40 "$work/build.log" >&2; fail "building"; }
"$build/app/vetrina" --version > /dev/null || fail "the built vetrina does not run"
echo "plain build: configured and built without the test and benchmark packages"
