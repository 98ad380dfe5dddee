#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs all three for the given number of
# seconds each, side by side: whole descriptions and the line reader from a
# corpus seeded with the project's descriptions, kalvox-bank's reader from
# the banks of the examples.
# Findings land in fuzz/findings/; copy each into fuzz/regressions/ once
# fixed, where the suite runs it.
#   fuzz/run_fuzzers.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}

if ! command -v clang++ >/dev/null || [ ! -d /usr/lib/llvm-14/lib/clang ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq clang-14 libclang-rt-14-dev
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DKALVOX_FUZZ=ON -DKALVOX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target fuzz_description fuzz_words fuzz_bank kalvox

mkdir -p fuzz/corpus/description fuzz/corpus/words fuzz/corpus/bank fuzz/findings
for f in examples/*.txt tests/listings/fixtures/*.txt fuzz/regressions/description/*; do
  [ -f "$f" ] && cp "$f" "fuzz/corpus/description/seed-$(basename "$f")"
done
cp fuzz/corpus/description/* fuzz/corpus/words/ 2>/dev/null || true
for f in fuzz/regressions/words/*; do [ -f "$f" ] && cp "$f" fuzz/corpus/words/; done
seeds=$(mktemp -d)
for f in examples/*.txt; do
  (cd "$seeds" && "$OLDPWD/build-fuzz/kalvox" "$OLDPWD/$f" "$OLDPWD/examples/init.s1m" >/dev/null) || true
done
cp "$seeds"/*.s1m fuzz/corpus/bank/ 2>/dev/null || true
rm -rf "$seeds"
for f in fuzz/regressions/bank/*; do [ -f "$f" ] && cp "$f" fuzz/corpus/bank/; done

run() {
  local target=$1 max_len=$2
  shift 2
  build-fuzz/fuzz/$target "$@" -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=3072 -max_len="$max_len" -print_final_stats=1 \
    -artifact_prefix="fuzz/findings/$target-" "fuzz/corpus/${target#fuzz_}"
}
run fuzz_description 8192 -dict=fuzz/kalvox.dict &
run fuzz_words 8192 -dict=fuzz/kalvox.dict &
run fuzz_bank 131072 &
wait
