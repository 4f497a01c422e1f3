#!/usr/bin/env bash
# Debian's policy checker on the package the first packaging test built:
# no error and no warning, apart from the tags the package overrides (and
# says why, in /usr/share/lintian/overrides/vesta-agent). Informational
# tags are shown, not counted. Skipped (77) where lintian is not installed.
# usage: lintian_test.sh OUT
set -euo pipefail
out=$1

command -v lintian > /dev/null ||
  { echo "lintian is not installed (scripts/install-deps.sh installs it)"; exit 77; }
debs=("$out"/vesta-agent_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no vesta-agent_*.deb in $out" >&2; exit 1; }

# Its exit status says only whether it found errors; the lines say all.
lintian -I --pedantic --show-overrides "${debs[0]}" > "$out/lintian.txt" 2> "$out/lintian.err" || true
cat "$out/lintian.txt"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# The overrides are read: the /opt tags show as overridden ("O:").
grep -q '^O: vesta-agent: dir-or-file-in-opt' "$out/lintian.txt" ||
  fail "lintian did not check the package, or did not read its overrides: $(cat "$out/lintian.err")"
if grep -E '^[EW]: ' "$out/lintian.txt" > "$out/lintian.faults"; then
  fail "$(wc -l < "$out/lintian.faults") error(s) and warning(s):
$(cat "$out/lintian.faults")"
fi
[ "$failures" -eq 0 ] || exit 1
echo "ok: no error or warning; $(grep -c '^O: ' "$out/lintian.txt") overridden, $(grep -c '^[IP]: ' "$out/lintian.txt" || true) informational"
