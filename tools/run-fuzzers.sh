#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a bounded time from the seed corpus in fuzz/corpus. Any crash, leak or hang
# fails the run; the input that caused it is left in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ORVANE_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${ORVANE_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$build"
for target in output_lines answer config instance_message; do
  work="$build/corpus-$target"
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds}s"
  (cd "$build" && "./fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "corpus-$target" "$OLDPWD/fuzz/corpus/$target" 2>&1 | tail -4)
done
