#!/usr/bin/env bash
# A Windows program built as the release is (-g, then tools/split-debug-info.sh) crashes under
# Wine; the module and offset of the crash, as Windows' event 1000 gives them, go through
# tools/crash-location.sh and come back as the function and source line that crashed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
prefix=$work/prefix
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"

cat > fault.c <<'SOURCE'
__declspec(dllexport) int fault_here(volatile int* where)
{
    int written = 7;
    *where = written; /* the crash: line 4 */
    return written + 1;
}
SOURCE
cat > main.c <<'SOURCE'
__declspec(dllimport) int fault_here(volatile int* where);
int main(void) { return fault_here(0); }
SOURCE
mkdir layout
x86_64-w64-mingw32-gcc -g -O1 -shared -o layout/fault.dll fault.c -Wl,--out-implib,libfault.a
x86_64-w64-mingw32-gcc -g -O1 -o layout/crash.exe main.c -L. -lfault

"$root/tools/split-debug-info.sh" layout symbols > /dev/null
for file in crash.exe fault.dll; do
  sections=$(x86_64-w64-mingw32-objdump -h "layout/$file")
  grep -q '\.debug_info' <<< "$sections" && fail "$file ships its debug information"
  grep -q '\.gnu_debuglink' <<< "$sections" || fail "$file has no link to its debug information"
  [ -s "symbols/$file.debug" ] || fail "no symbols/$file.debug kept"
done

# The crash, and where Wine says it was: the address and the list of modules with their ranges.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
wineboot -i > /dev/null 2>&1 || true
report=$(wine layout/crash.exe 2>&1 || true)
address=$(sed -n 's/.*Unhandled page fault .* at address \([0-9A-Fa-f]*\).*/\1/p' <<< "$report" | head -n1)
[ -n "$address" ] || fail "no crash reported: $report"
module='' base=''
while read -r kind range _ name; do
  [ "$kind" = PE ] && [[ $range == *-* ]] || continue
  low=$((16#${range%-*})) high=$((16#${range#*-}))
  if (( 16#$address >= low && 16#$address < high )); then
    module=$name base=${range%-*}
    break
  fi
done <<< "$(sed -n '/^Modules:/,$p' <<< "$report")"
[ "$module" = fault ] || fail "the crash is not placed in fault.dll: $report"
offset=$(printf '0x%x' $((16#$address - 16#$base)))

location=$("$root/tools/crash-location.sh" symbols fault.dll "$offset")
grep -q '^fault_here at .*fault\.c:4' <<< "$(tail -n1 <<< "$location")" \
  || fail "fault.dll+$offset should be fault_here at fault.c:4, not: $location"
# An offset that Windows writes without its 0x reads the same.
[ "$("$root/tools/crash-location.sh" symbols fault.dll "${offset#0x}")" = "$location" ] \
  || fail "the offset without 0x reads otherwise"
"$root/tools/crash-location.sh" symbols missing.dll 0x10 2> /dev/null && fail "a module without symbols gave a place"
echo "PASS: fault.dll+$offset is $(tail -n1 <<< "$location")"
