#!/usr/bin/env bash
# Checks how tests are named: every test source is <Unit>_test.cpp (besides a
# program's main.cpp) and every GoogleTest suite ends in Test, as <Unit>Test,
# <Unit><Aspect>Test and Form1<Area>Test do.
#   check-test-names.sh [TESTS_ROOT]   (default: the tree's tests/, without its data/)
set -euo pipefail
root=${1:-"$(dirname "$0")/../tests"}
[ -d "$root" ] || { echo "check-test-names: no folder $root" >&2; exit 2; }

broken=0
while IFS= read -r -d '' file; do
  case "$(basename "$file")" in
  *_test.cpp | main.cpp) ;;
  *)
    echo "check-test-names: $file is a test source not named <Unit>_test.cpp" >&2
    broken=1
    ;;
  esac
  # The file as one line: a suite's name may stand on the line after TEST(.
  while IFS= read -r suite; do
    echo "check-test-names: $file: suite $suite does not end in Test" >&2
    broken=1
  done < <(tr '\n' ' ' <"$file" |
           grep -oE '(^|[^A-Za-z0-9_])TEST(_F|_P)?\([[:space:]]*[A-Za-z0-9_]+' |
           sed -E 's/.*\([[:space:]]*//' | grep -v 'Test$' | sort -u)
done < <(find "$root" -path "$root/data" -prune -o -type f -name '*.cpp' -print0)
exit $broken
