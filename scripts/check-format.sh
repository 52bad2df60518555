#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted with the project's .clang-format.
#   scripts/check-format.sh              lists the files clang-format would change and, as file:line:columns,
#                                        the lines wider than the column limit; exits 1 when there are any
#   scripts/check-format.sh --fix        formats those files in place (exit 0); a wide line clang-format
#                                        cannot break (a long string) is left to be broken by hand
#   scripts/check-format.sh --long-lines lists the wide lines with --fix too
# Every run ends with the count of lines wider than the column limit.
# CLANG_FORMAT names the binary to use; by default clang-format-14, the version the layout is kept with.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=check
list_long=false
for arg in "$@"; do
  case "$arg" in
    --fix) mode=fix ;;
    --long-lines) list_long=true ;;
    -h | --help)
      sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    *)
      echo "check-format: unknown argument '$arg' (see --help)" >&2
      exit 2
      ;;
  esac
done

if [ -z "${CLANG_FORMAT:-}" ]; then
  for candidate in clang-format-14 /usr/bin/clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
      CLANG_FORMAT=$(command -v "$candidate")
      break
    fi
  done
fi
if [ -z "${CLANG_FORMAT:-}" ]; then
  echo "check-format: clang-format not found (scripts/setup.sh installs it)" >&2
  exit 2
fi
version=$("$CLANG_FORMAT" --version)
case "$version" in
  *"version 14."*) ;;
  *) echo "check-format: warning: $CLANG_FORMAT is not clang-format 14 ($version); its layout may differ" >&2 ;;
esac
# A .clang-format it cannot read would fail every file below for that reason alone.
if ! config=$("$CLANG_FORMAT" --dump-config); then
  echo "check-format: $CLANG_FORMAT cannot read .clang-format" >&2
  exit 2
fi

# Tracked C++ sources, without generated, installed or vendored trees, and without those
# deleted from the working tree.
files=$(mktemp)
unformatted=$(mktemp)
trap 'rm -f "$files" "$unformatted"' EXIT
git ls-files -z -- '*.cpp' '*.h' '*.hpp' '*.cc' |
  grep -z -v -E '(^|/)(build[^/]*|node_modules|third[-_]party|vendor(ed)?)/' |
  while IFS= read -r -d '' f; do
    [ -f "$f" ] && printf '%s\0' "$f"
  done >"$files" || true

jobs=$(nproc 2>/dev/null || echo 4)
# clang-format runs once per batch of files (starting it costs more than formatting a file);
# a dry run with --Werror names each file whose formatting would change in a diagnostic
# "<file>:<line>:<column>: error: code should be clang-formatted". A batch that fails
# without such a line failed for another reason, which ends the check.
if ! xargs -0 -r -n 32 -P "$jobs" sh -c '
  out=$("$0" --dry-run --Werror --ferror-limit=1 "$@" 2>&1 >/dev/null) && exit 0
  names=$(printf "%s\n" "$out" | sed -n "s/:[0-9]*:[0-9]*: error: code should be clang-formatted.*//p")
  if [ -z "$names" ]; then
    printf "%s\n" "$out" >&2
    exit 1
  fi
  printf "%s\n" "$names"' "$CLANG_FORMAT" <"$files" >"$unformatted"; then
  echo "check-format: $CLANG_FORMAT failed" >&2
  exit 2
fi
LC_ALL=C sort -u -o "$unformatted" "$unformatted"

total=$(tr -cd '\0' <"$files" | wc -c)
count=$(wc -l <"$unformatted")
status=0
if [ "$count" -eq 0 ]; then
  echo "check-format: all $total C++ files are formatted"
elif [ "$mode" = fix ]; then
  tr '\n' '\0' <"$unformatted" | xargs -0 -r -n 32 -P "$jobs" "$CLANG_FORMAT" -i
  echo "check-format: formatted $count of $total C++ files:"
  cat "$unformatted"
else
  echo "check-format: $count of $total C++ files are not formatted (scripts/check-format.sh --fix formats them):"
  cat "$unformatted"
  status=1
fi

# Lines wider than the column limit, counted as clang-format counts columns: a character
# (not a byte) is one column, a tab reaches the next multiple of the tab width. Any fails the
# check; --fix only lists them.
[ "$mode" = check ] && list_long=true
limit=$(printf '%s\n' "$config" | sed -n 's/^ColumnLimit: *\([0-9][0-9]*\).*/\1/p')
tab_width=$(printf '%s\n' "$config" | sed -n 's/^TabWidth: *\([0-9][0-9]*\).*/\1/p')
if ! python3 - "${limit:-120}" "${tab_width:-8}" "$list_long" "$files" <<'EOF'
import sys

limit, tab_width, list_long, listing = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "true", sys.argv[4]
with open(listing, "rb") as f:
    names = [n.decode() for n in f.read().split(b"\0") if n]
wide = []
for name in names:
    with open(name, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            width = len(line.rstrip("\r\n").expandtabs(tab_width))
            if width > limit:
                wide.append((name, number, width))
if list_long:
    for name, number, width in wide:
        print(f"{name}:{number}:{width}")
files = len({name for name, _, _ in wide})
print(f"check-format: {len(wide)} lines in {files} files are wider than {limit} columns")
sys.exit(1 if wide else 0)
EOF
then
  [ "$mode" = check ] && status=1
fi
exit "$status"
