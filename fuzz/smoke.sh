#!/usr/bin/env bash
# Builds the fuzz targets with clang (address and undefined-behaviour checks)
# into build-fuzz/ and runs each one on its seeds for a few seconds. Any
# finding (crash, memory error, undefined behaviour, failed property, hang,
# memory blow-up) fails the script; the input that caused it is kept in
# build-fuzz/artifacts/. As in every other build, a compiler warning fails it.
#   FUZZ_SECONDS   run time per target (default 5)
#   FUZZ_TARGETS   names to run, e.g. "ini format" (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-5}"
build=build-fuzz

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DTESSALINE_BUILD_UI=OFF -DTESSALINE_BUILD_TESTS=OFF -DTESSALINE_BUILD_FUZZERS=ON -DTESSALINE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzzers

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/artifacts"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  for name in $FUZZ_TARGETS; do targets+=("$build/fuzz/fuzz_$name"); done
else
  targets=("$build"/fuzz/fuzz_*)
fi

failed=()
for target in "${targets[@]}"; do
  name="$(basename "$target")"
  name="${name#fuzz_}"
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  mkdir -p "$work/$name"
  echo "== $name: ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
       -artifact_prefix="$build/artifacts/$name-" -print_final_stats=1 \
       "$work/$name" "fuzz/corpus/$name" 2>"$work/$name.log"; then
    tail -n 60 "$work/$name.log" >&2
    failed+=("$name")
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$work/$name.log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found problems in: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "Fuzz smoke: ${#targets[@]} targets ran without a finding."
