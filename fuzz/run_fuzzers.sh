#!/usr/bin/env bash
# Builds the fuzzers (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs both for the given number of seconds
# each, side by side, from a corpus seeded with the project's descriptions.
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
cmake --build build-fuzz -j2 --target fuzz_description fuzz_words

mkdir -p fuzz/corpus/description fuzz/corpus/words fuzz/findings
for f in examples/*.txt tests/diag/fixtures/*.txt fuzz/regressions/description/*; do
  [ -f "$f" ] && cp "$f" "fuzz/corpus/description/seed-$(basename "$f")"
done
cp fuzz/corpus/description/* fuzz/corpus/words/ 2>/dev/null || true
for f in fuzz/regressions/words/*; do [ -f "$f" ] && cp "$f" fuzz/corpus/words/; done

run() {
  local target=$1
  build-fuzz/fuzz/$target -dict=fuzz/kalvox.dict -max_total_time="$seconds" \
    -timeout=30 -rss_limit_mb=3072 -max_len=8192 -print_final_stats=1 \
    -artifact_prefix="fuzz/findings/$target-" "fuzz/corpus/${target#fuzz_}"
}
run fuzz_description &
run fuzz_words &
wait
