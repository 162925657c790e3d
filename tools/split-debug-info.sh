#!/usr/bin/env bash
# Ships stripped Windows program files and keeps their debug information beside the build.
#   split-debug-info.sh <installed folder> <symbols folder>
# Every .exe, .dll, .pyd and app.so under the installed folder is stripped. One that carries
# DWARF debug information first leaves it in <symbols folder>/<its path>.debug, and the shipped
# file gets a .gnu_debuglink naming that file (and its checksum), so that a debugger or
# addr2line on the kept file finds functions and lines for the shipped one. Nothing of the
# debug information itself ships. tools/crash-location.sh reads the kept files.
set -euo pipefail
layout=$(realpath "$1")
symbols=$2
mkdir -p "$symbols"
symbols=$(realpath "$symbols")
objcopy=x86_64-w64-mingw32-objcopy
strip=x86_64-w64-mingw32-strip
objdump=x86_64-w64-mingw32-objdump

kept=0
while IFS= read -r -d '' file; do
  relative=${file#"$layout"/}
  if "$objdump" -h "$file" 2>/dev/null | grep -q '\.debug_info'; then
    debug=$symbols/$relative.debug
    mkdir -p "$(dirname "$debug")"
    "$objcopy" --only-keep-debug "$file" "$debug"
    "$strip" --strip-unneeded "$file"
    # The link holds the kept file's name and CRC; the name alone is looked up beside the
    # program, in its .debug folder or in the debugger's own search path.
    "$objcopy" --add-gnu-debuglink="$debug" "$file"
    kept=$((kept + 1))
  else
    "$strip" --strip-unneeded "$file"
  fi
done < <(find "$layout" -type f \( -iname '*.exe' -o -iname '*.dll' -o -iname '*.pyd' -o -name 'app.so' \) -print0)
echo "split-debug-info: debug information of $kept files kept in $symbols"
