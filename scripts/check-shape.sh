#!/usr/bin/env bash
# Checks the rules that keep the layers apart:
# - outside app/, only handler files (Form1<Area>.cpp) include headers of app/;
# - xml/ includes nothing of remote/ but its public header, remote/Remote.h;
# - remote/ includes nothing of xml/ and no Qt header.
#   check-shape.sh [SOURCE_ROOT]   (default: the tree's src/)
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
[ -d "$root" ] || { echo "check-shape: no folder $root" >&2; exit 2; }

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*'
broken=0

# sources FOLDER: the C++ files below FOLDER of the root, NUL-separated.
sources() {
  [ -d "$root/$1" ] || return 0
  find "$root/$1" -type f \( -name '*.cpp' -o -name '*.h' \) -print0
}

# refuse FILE PATTERN WHY [ALLOWED]: fails when FILE has an include line
# matching PATTERN (and not ALLOWED).
refuse() {
  if grep -nE "$2" "$1" | grep -vE "${4:-^$}"; then
    echo "check-shape: $1 $3" >&2
    broken=1
  fi
}

while IFS= read -r -d '' file; do
  case "$(basename "$file")" in
  Form1*.cpp) continue ;;
  esac
  refuse "$file" "${include}[\"<]app/" "includes a header of app/ but is no Form1<Area>.cpp file"
done < <(find "$root" -path "$root/app" -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

while IFS= read -r -d '' file; do
  refuse "$file" "${include}[\"<]remote/" "includes a header of remote/ other than remote/Remote.h" \
    '["<]remote/Remote\.h[">]'
done < <(sources xml)

while IFS= read -r -d '' file; do
  refuse "$file" "${include}[\"<]xml/" "includes a header of xml/"
  refuse "$file" "${include}<Q[A-Za-z]" "includes a Qt header"
done < <(sources remote)

exit $broken
