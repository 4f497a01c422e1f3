#!/usr/bin/env bash
# The include check on small trees: each case writes one file with one
# include into an empty src/ and expects the check's verdict and, for a
# refusal, the words that name the file, its line and the include.
# Usage: check_includes_test.sh CHECK_SCRIPT
set -uo pipefail

check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expected exit | file under src/ | its include | text the report must hold
cases=(
  "0|controller/a.cpp|platform/system/b.h|"
  "0|codec/a.cpp|vesta/agentk9.h|"
  "0|platform/qt/a.cpp|platform/components/b.h|"
  "0|main.cpp|platform/qt/b.h|"
  "1|log/a.cpp|controller/b.h|log/a.cpp:2: log may not include controller: #include \"controller/b.h\""
  "1|clients/a.h|controller/b.h|clients/a.h:2: clients may not include controller"
  "1|platform/system/a.h|platform/core/b.h|platform/system may not include platform/core"
  "1|platform/systemd/a.h|platform/components/b.h|platform/systemd may not include platform/components"
  "1|controller/a.cpp|platform/virtual/b.h|controller may not include platform/virtual"
  "1|platform/core/a.cpp|language/b.h|platform/core may not include language"
  "1|newfolder/a.cpp|log/b.h|folder newfolder is not in the layer table"
)

failures=0
for c in "${cases[@]}"; do
  IFS='|' read -r want file header text <<<"$c"
  src="$work/src"
  rm -rf "$src"
  mkdir -p "$src/$(dirname "$file")" "$src/$(dirname "$header")"
  printf '#pragma once\n#include "%s"\n' "$header" >"$src/$file"
  touch "$src/$header"
  [[ $header == vesta/* ]] && rm -rf "$src/vesta"  # vesta/ lives outside src/
  report=$(bash "$check" "$src" 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL $file including $header: exit $got, expected $want; report: $report"
    failures=$((failures + 1))
  elif [ -n "$text" ] && [[ $report != *"$text"* ]]; then
    echo "FAIL $file including $header: report lacks \"$text\": $report"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "every case as expected"
[ "$failures" -eq 0 ]
