#!/usr/bin/env bash
# Includes run one way: host -> home -> {explore, mining} -> shell -> {ui, platform}. Lists every
# include in app/ that reaches a layer its folder may not use, and fails when there is one.
set -euo pipefail
app=${1:-$(dirname "$0")/../app}
declare -A allowed=(
  [home]="home explore mining shell ui platform"
  [explore]="explore shell ui platform"
  [mining]="mining shell ui platform"
  [shell]="shell ui platform"
  [ui]="ui platform"
  [platform]="platform win"
)
found=0
for layer in "${!allowed[@]}"; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<< "${hit#*:}")
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "$file reaches up into $target/: ${hit#*:}"; found=1 ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$app/$layer" | cut -d: -f1,3- || true)
done
exit $found
