#!/usr/bin/env bash
# The packaged VestaAgent.service: no setting that would stop the service
# from running Postfix's setgid sendmail, and `systemd-analyze verify`
# accepts it. systemd-analyze checks that ExecStart's program exists, so it
# reads a copy whose ExecStart names the built agent; the man page its
# Documentation= names is looked up among the packaged ones.
# usage: systemd_unit_test.sh PACKAGE_OUT BUILT_AGENT
# Exit 77: skipped (no systemd-analyze, or one that cannot run here).
set -euo pipefail
out=$1 agent=$2
root="$out/root"
unit="$root/lib/systemd/system/VestaAgent.service"
[ -f "$unit" ] || { echo "FAIL: no unpacked unit $unit (the package test runs first)" >&2; exit 1; }

# systemd.exec(5): for a service with User= these imply NoNewPrivileges=yes,
# under which sendmail's set-group-id bit has no effect.
implying='NoNewPrivileges|DynamicUser|LockPersonality|MemoryDenyWriteExecute|PrivateDevices|ProtectClock|ProtectHostname|ProtectKernelLogs|ProtectKernelModules|ProtectKernelTunables|RestrictAddressFamilies|RestrictNamespaces|RestrictRealtime|RestrictSUIDSGID|SystemCallArchitectures|SystemCallFilter|SystemCallLog'
if grep -nE "^\s*($implying)\s*=" "$unit" | grep -viE '=\s*(no|false|0|off)?\s*$'; then
  echo "FAIL: the unit sets what implies NoNewPrivileges (above)" >&2
  exit 1
fi

# ExecStart names a program of the package.
exec_start=$(sed -nE 's/^ExecStart=([^ ]+).*/\1/p' "$unit")
[ -x "$root$exec_start" ] || { echo "FAIL: ExecStart=$exec_start is not in the package" >&2; exit 1; }

if ! command -v systemd-analyze > /dev/null; then
  echo "SKIP: systemd-analyze is not installed (package systemd)"
  exit 77
fi
work="$out/unit-verify"
rm -rf "$work"
mkdir -p "$work"
# A unit known to be sound first: if that fails, systemd-analyze cannot run here.
printf '[Unit]\nDescription=probe\n[Service]\nExecStart=/bin/true\n' > "$work/probe.service"
if ! (cd "$work" && systemd-analyze verify --man=no ./probe.service) > "$work/probe.log" 2>&1; then
  echo "SKIP: systemd-analyze verify does not run in this environment:"
  cat "$work/probe.log"
  exit 77
fi
rm "$work/probe.service"

sed "s|^ExecStart=$exec_start|ExecStart=$agent|" "$unit" > "$work/VestaAgent.service"
status=0
(cd "$work" && MANPATH="$root/usr/share/man" systemd-analyze verify ./VestaAgent.service) \
  > "$work/verify.log" 2>&1 || status=$?
# systemd-analyze exits 0 after mere warnings (an unknown key, a bad value),
# so anything it says counts.
if [ "$status" -ne 0 ] || [ -s "$work/verify.log" ]; then
  echo "FAIL: systemd-analyze verify (exit $status):" >&2
  cat "$work/verify.log" >&2
  exit 1
fi
echo "ok: systemd-analyze verify accepts VestaAgent.service"
