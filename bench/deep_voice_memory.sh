#!/usr/bin/env bash
# Peak memory of a voice too large to hold: 64 explicit samples of one
# harmonic at 0.01 Hz normalised together, whose points in doubles would
# take 2.3 GB. kalvox runs it under /usr/bin/time -v; its bank must equal
# 64 copies of the points of the same sample made alone (a voice small
# enough to be held whole, normalised by the same largest point).
#
# Usage: bench/deep_voice_memory.sh [kalvox binary]   (default build/kalvox)
set -euo pipefail
kalvox=$(realpath "${1:-build/kalvox}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 69766 /dev/zero > init.s1m

describe() {  # name, samples
  printf 'file %s\noption lowfreq 0.01\nvoice Deep Ba 0 0 127 voice\nwave\n' "$1"
  for ((k = 0; k < $2; ++k)); do printf 'sample 0 0 0 0.01\nharmonic 1 0 0.1\n'; done
}
describe deep 64 > deep.txt
describe alone 1 > alone.txt

/usr/bin/time -v "$kalvox" deep.txt 2> time.txt > /dev/null
"$kalvox" alone.txt > /dev/null

header=69766
# A 0.01 Hz sample: its cycle of 4,410,000 points and two more, two bytes
# each; the padding to 128 bytes comes after the last sample.
points_bytes=$(( 2 * 4410002 ))
same=yes
for ((k = 0; k < 64; ++k)); do
  cmp -s <(tail -c +$((header + 1 + k * points_bytes)) deep.s1m | head -c $points_bytes) \
         <(tail -c +$((header + 1)) alone.s1m | head -c $points_bytes) || same=no
done
peak_kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt)
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt)
echo "64 samples at 0.01 Hz, per-voice normalisation: $(stat -c %s deep.s1m) bytes"
echo "peak resident set: $((peak_kb / 1024)) MB ($peak_kb kB), wall clock $wall"
echo "points equal to the sample made alone, all 64: $same"
[ "$same" = yes ] && [ "$peak_kb" -lt $((256 * 1024)) ]
