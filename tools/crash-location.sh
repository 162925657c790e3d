#!/usr/bin/env bash
# Turns where a Windows program crashed into a function and a source line.
#   crash-location.sh <symbols folder> <module> <offset>
# Windows' Application log has event 1000 for a crash: "Faulting module name" (app.so,
# orvane.exe, Qt6Core.dll ...) and "Fault offset" (0x... from the module's start). The symbols
# folder is the one tools/split-debug-info.sh filled for that very release (build-windows/
# symbols): another release's files give wrong answers. Prints each function at that place, the
# innermost first (inlined calls included), with its file and line.
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 <symbols folder> <module> <offset>" >&2; exit 2; }
symbols=$1 module=$2
# Windows writes the offset in hexadecimal, with or without its 0x.
hex=${3#0[xX]}
[[ $hex =~ ^[0-9a-fA-F]+$ ]] || { echo "not a hexadecimal offset: $3" >&2; exit 2; }
offset=$((16#$hex))
mapfile -t found < <(find "$symbols" -type f -iname "$module.debug")
case ${#found[@]} in
  0) echo "no debug information for $module in $symbols" >&2; exit 1 ;;
  1) ;;
  *) echo "more than one $module.debug in $symbols: ${found[*]}" >&2; exit 1 ;;
esac
debug=${found[0]}
# The offset counts from where the module was loaded; the debug information, from the address
# it was linked for.
base=$(x86_64-w64-mingw32-objdump -p "$debug" | awk '$1 == "ImageBase" { print $2 }')
[ -n "$base" ] || { echo "no ImageBase in $debug" >&2; exit 1; }
address=$(printf '0x%x' $((16#$base + offset)))
echo "$module+$(printf '0x%x' "$offset") = $address in $debug"
x86_64-w64-mingw32-addr2line --exe="$debug" --functions --demangle --inlines --pretty-print "$address"
