#!/usr/bin/env bash
# Checks that every #include "..." under src/ goes down the layers: a file
# may include headers of its own folder and of the folders its layer names
# below. Prints each include that breaks the order, with its file and line,
# and exits 1; exits 0 when there is none.
# Usage: check-includes.sh [SRC_DIR]   (default: the src/ beside this script)
set -euo pipefail

src=${1:-$(dirname "$0")/../src}
src=${src%/}

# The backend-neutral platform, which everything above it may use.
platform="platform/system platform/core platform/systemd platform/components"

# The layers, lowest first: a folder under src/ (`.` is src/ itself), then
# the folders it may include besides its own. A folder may name only folders
# of earlier lines, so the table is the order; folders that do not name each
# other are siblings and stay apart. The backends (qt, virtual) are for the
# program's entry alone: nothing else above the platform sees them.
layers="
platform/system:
platform/core:       platform/system
platform/systemd:    platform/core platform/system
platform/components: platform/core platform/system
platform/virtual:    $platform
platform/qt:         $platform
language:            $platform
link:                $platform language
log:                 $platform language
watch:               $platform language
clients:             $platform language
codec:               $platform language
desk:                $platform language codec
mail:                $platform language codec
dialogs:             $platform language
service:             $platform language
controller:          $platform language link log watch clients codec desk mail dialogs service
.:                   $platform language link log watch clients codec desk mail dialogs service controller platform/qt platform/virtual
"

declare -A may_include=()
while IFS=: read -r folder below; do
  [ -n "$folder" ] || continue
  for name in $below; do
    if [ -z "${may_include[$name]+set}" ]; then
      echo "check-includes: the layer table lets $folder include $name, which is not on an earlier line" >&2
      exit 2
    fi
  done
  may_include[$folder]=" $below "
done <<<"$layers"

# The folder of a path relative to src/ into REPLY: `.` for src/ itself.
folder_of() {
  if [[ $1 == */* ]]; then REPLY=${1%/*}; else REPLY=.; fi
}

status=0
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  [[ ${rest#*:} =~ \"([^\"]*)\" ]] && header=${BASH_REMATCH[1]}
  folder_of "${file#"$src"/}" && from=$REPLY
  folder_of "$header" && to=$REPLY
  if [ -z "${may_include[$from]+set}" ]; then
    echo "$file:$line: folder $from is not in the layer table of $0" >&2
    status=1
  elif [ "$to" = . ] || [ "$to" = "$from" ]; then
    continue
  elif [ -z "${may_include[$to]+set}" ]; then
    # A header from outside src/ (include/vesta/...) is no layer's.
    [ -d "$src/$to" ] || continue
    echo "$file:$line: folder $to is not in the layer table of $0 (#include \"$header\")" >&2
    status=1
  elif [[ ${may_include[$from]} != *" $to "* ]]; then
    echo "$file:$line: $from may not include $to: #include \"$header\"" >&2
    status=1
  fi
done < <(grep -rnE --include='*.h' --include='*.hpp' --include='*.c' --include='*.cc' --include='*.cpp' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" | sort)

if [ "$status" -ne 0 ]; then
  echo "check-includes: includes that break the layering; the order is in $0 and README.md (Architecture)" >&2
fi
exit "$status"
