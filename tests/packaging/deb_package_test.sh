#!/usr/bin/env bash
# Builds the Debian package with CPack and checks what it holds: every file
# the installation promises, the links, the settings file, the control
# fields and the maintainer scripts. Leaves the package and its unpacked
# tree in OUT for the tests that follow (unit, man pages).
# usage: deb_package_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION OUT [LIBRARY_FILE...]
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 out=$5
shift 5
libraries=()
for library in "$@"; do [ -n "$library" ] && libraries+=("$library"); done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; echo "FAIL: cpack did not build the package" >&2; exit 1; }
debs=("$out"/vesta-agent_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single vesta-agent_*.deb in $out" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

# --- contents -------------------------------------------------------------
dpkg-deb --contents "$deb" | awk '{ $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' > "$out/contents"

expect_file() {
  grep -qxF "./$1" "$out/contents" || fail "the package lacks /$1"
}
expect_link() {
  grep -qxF "./$1 -> $2" "$out/contents" || fail "the package lacks the link /$1 -> $2"
}

for program in vesta-agent vesta-exchange vesta-client; do
  expect_file "opt/vesta-agent/$program"
  expect_link "usr/bin/$program" "/opt/vesta-agent/$program"
done
for language in "$source"/lang/VAgent.*; do
  expect_file "opt/vesta-agent/$(basename "$language")"
done
for page in "$source"/resources/help/*; do
  expect_file "opt/vesta-agent/help/$(basename "$page")"
done
for library in "${libraries[@]}"; do
  expect_file "opt/vesta-agent/$library"
done
expect_file etc/opt/vesta-agent/vesta-agent.INI
expect_link opt/vesta-agent/vesta-agent.INI /etc/opt/vesta-agent/vesta-agent.INI
expect_file etc/opt/vesta-agent/agentk9.conf
expect_link opt/vesta-agent/agentk9.conf /etc/opt/vesta-agent/agentk9.conf
expect_file usr/share/doc/vesta-agent/copyright
expect_file usr/share/doc/vesta-agent/changelog.gz
expect_file usr/share/lintian/overrides/vesta-agent
expect_file lib/systemd/system/VestaAgent.service
expect_file usr/share/doc/vesta-agent/examples/99-vesta-exchange.rules
expect_file usr/share/man/man8/vesta-agent.8.gz
expect_file usr/share/man/man1/vesta-exchange.1.gz
expect_file usr/share/man/man1/vesta-client.1.gz

# The program folder holds these and nothing else (no test program, no
# static library slips in).
expected_folder=$( {
  printf '%s\n' vesta-agent vesta-exchange vesta-client vesta-agent.INI agentk9.conf "${libraries[@]}"
  for language in "$source"/lang/VAgent.*; do basename "$language"; done
  for page in "$source"/resources/help/*; do echo "help/$(basename "$page")"; done
} | sort)
packaged_folder=$(grep -E '^\./opt/vesta-agent/.*[^/]$' "$out/contents" |
                  sed -E 's|^\./opt/vesta-agent/||; s| -> .*||' | sort)
[ "$packaged_folder" = "$expected_folder" ] ||
  fail "/opt/vesta-agent differs from what is expected:
$(diff <(echo "$expected_folder") <(echo "$packaged_folder") || true)"

# --- control fields -------------------------------------------------------
dpkg-deb --info "$deb" > "$out/info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = vesta-agent ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project's is $version"
[ "$(field Section)" = comm ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# The package names alone, without versions.
depends=$(field Depends | tr ',' '\n' | awk '{ print $1 }')
# The shared-library scan's findings (Qt's platform plugins ship in
# libqt6gui6) and what it cannot see.
for package in adduser libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6httpserver6; do
  grep -qxF "$package" <<< "$depends" || fail "Depends lacks $package: $(field Depends)"
done
# The distribution's mail system, or any other already there.
[ "$(field Recommends)" = "default-mta | mail-transport-agent" ] || fail "Recommends is '$(field Recommends)'"

# --- control files --------------------------------------------------------
mkdir -p "$out/control" "$out/root"
dpkg-deb --control "$deb" "$out/control"
dpkg-deb --extract "$deb" "$out/root"
[ "$(sort "$out/control/conffiles")" = "$(printf '%s\n' /etc/opt/vesta-agent/agentk9.conf \
                                                          /etc/opt/vesta-agent/vesta-agent.INI)" ] ||
  fail "conffiles are not the settings and the mail configuration: $(cat "$out/control/conffiles")"
for script in postinst prerm postrm; do
  [ -x "$out/control/$script" ] || { fail "$script missing or not executable"; continue; }
  sh -n "$out/control/$script" || fail "$script is no valid shell script"
  # Commands by name, as the policy asks: the administrator's PATH decides
  # (the interpreter line aside).
  ! sed 1d "$out/control/$script" | grep -nE '(^|[^[:alnum:]_./-])/(usr/)?s?bin/' ||
    fail "$script names a command by its path"
  if command -v shellcheck > /dev/null; then
    shellcheck "$out/control/$script" || fail "shellcheck finds fault with $script"
  fi
done

# --- the version ----------------------------------------------------------
# The program names the version the package carries, beside its own
# rendering, so that a user can match them; the man pages carry it too.
shown=$("$out/root/opt/vesta-agent/vesta-agent" --version) ||
  fail "vesta-agent --version failed"
[[ "$shown" == "Vesta Agent "*" (package $(field Version))" ]] ||
  fail "vesta-agent --version says '$shown'; the package is $(field Version)"
zcat "$out/root/usr/share/man/man8/vesta-agent.8.gz" | head -n 1 | grep -qF "\"Vesta Agent $(field Version)\"" ||
  fail "the man page's header does not name version $(field Version)"
zcat "$out/root/usr/share/doc/vesta-agent/changelog.gz" | head -n 1 | grep -qF "vesta-agent ($(field Version))" ||
  fail "the changelog's last entry is not version $(field Version)"

# --- the settings file ----------------------------------------------------
ini="$out/root/etc/opt/vesta-agent/vesta-agent.INI"
if [ -f "$ini" ]; then
  lines=$(wc -l < "$ini")
  crlf=$(grep -c $'\r$' "$ini" || true)
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "the settings file has $crlf CR LF lines of $lines"
  # Shipped with every key commented out: a missing key is its default.
  active=$(tr -d '\r' < "$ini" | grep -vE '^\s*(;|\[|$)' || true)
  [ -z "$active" ] || fail "the settings file sets keys: $active"
  # Every key the agent reads or writes (a call naming a section of the file
  # and a key) is shown.
  keys=$(grep -ohE '\("(Set|Log|Timer|M602|Trapy)", "[^"]+"' "$source"/src/*/*.cpp |
         sed -E 's/.*, "([^"]+)"$/\1/' | sort -u)
  [ -n "$keys" ] || fail "found no settings keys in $source/src"
  for key in $keys; do
    grep -qF ";$key=" "$ini" || fail "the settings file does not show the key $key"
  done
else
  fail "the unpacked package has no $ini"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s); contents:" >&2
  cat "$out/contents" >&2
  exit 1
fi
echo "ok: $(grep -vc '/$' "$out/contents") files and links"
