#!/usr/bin/env bash
# Builds Quillo twice (a normal build and one with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# Outside app/, only Form1<Area>.cpp files may include headers of app/; xml/
# reaches remote/ only through remote/Remote.h, and remote/ includes neither
# xml/ nor Qt.
bash scripts/check-shape.sh
# Test sources are <Unit>_test.cpp; suites end in Test.
bash scripts/check-test-names.sh

jobs=$(nproc)
# Both builds compile the same sources; ccache keys them by paths relative to
# the tree, so a rebuild in a fresh clone reuses what an earlier one compiled.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build/asan -DCMAKE_BUILD_TYPE=Debug -DQUILLO_SANITIZE=ON
