#!/bin/sh
# Usage: check_exports.sh LIBRARY — fails unless the library's dynamic
# symbol table defines exactly the eleven functions of include/vesta/agentk9.h.
set -eu
expected="DeInicializaceK9Komunikace
InicializaceK9Komunikace
NactiZmenyVeSchrance
NactiZmenyVeSchrankach
PosliStavovouZpravu
PosliStavovouZpravuId
PotvrdPreneseniZmenVeSchrance
PotvrdPreneseniZmenVeSchrankach
RychlyTestZmenVeSchrankach
SetDebugLevel
ZastavAkci"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ from the contract:" >&2
  printf '%s\n' "$actual" >&2
  exit 1
fi
