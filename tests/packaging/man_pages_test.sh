#!/usr/bin/env bash
# The packaged man pages render without a warning of man or groff, and each
# one's title names the page.
# usage: man_pages_test.sh PACKAGE_OUT
# Exit 77: skipped (no man).
set -euo pipefail
root="$1/root"
pages=("$root"/usr/share/man/man*/*.gz)
[ ${#pages[@]} -eq 3 ] && [ -f "${pages[0]}" ] ||
  { echo "FAIL: expected three packaged man pages, found: ${pages[*]}" >&2; exit 1; }
if ! command -v man > /dev/null; then
  echo "SKIP: man is not installed (package man-db)"
  exit 77
fi
failures=0
for page in "${pages[@]}"; do
  name=$(basename "$page" .gz)   # vesta-agent.8
  title=$(zcat "$page" | sed -n 's/^\.TH \([^ ]*\) \([^ ]*\) .*/\1.\2/p' | sed 's/\\-/-/g' | tr '[:upper:]' '[:lower:]')
  [ "$title" = "$name" ] || { echo "FAIL: $name has the title '$title'" >&2; failures=$((failures + 1)); }
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 > /dev/null || true)
  [ -z "$warnings" ] || { echo "FAIL: $name: $warnings" >&2; failures=$((failures + 1)); }
  if zcat "$page" | grep -q '@[A-Z_]*@'; then
    echo "FAIL: $name keeps a placeholder" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "ok: ${#pages[@]} man pages"
