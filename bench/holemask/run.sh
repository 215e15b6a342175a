#!/usr/bin/env bash
# holemask beside an OpenCV/scipy/astropy script doing the same cleaning,
# labelling and statistics on the same synthetic maps and writing the same
# step files, in one run; and
# holemask on the map under the header the chain's classification leaves
# (201 cards) beside the same map under a minimal header. Prints whole-process
# wall time and peak memory, the ratios and their goals. holemask is
# single-threaded, so the reference that counts holds OpenCV to one thread
# ("1 thr"); the row with all of OpenCV's threads is for scale.
# BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs of every command.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
holemask=$(built "$build/tools/holemask/holemask")
config="$root/resources/coronal-engine/regions.config"
py=/usr/bin/python3
threads=$($py -c 'import cv2; print(cv2.getNumThreads())')

commands=""
rows=""
for size in 1024 4096; do
  $py "$here/reference.py" make "$work" "$size"
  # The shipped configuration, with the raw-area minimum that the reference also applies.
  cdelt=$(awk -v s="$size" 'BEGIN { printf "%.17g", 2.4 * 1024 / s }')
  minimal=$(awk -v c="$cdelt" 'BEGIN { printf "%.17g", 3000 * c * c }')
  mkdir -p "$work/out$size" "$work/real$size"
  for map in seg segreal; do
    out=$([ "$map" = seg ] && echo "out$size" || echo "real$size")
    commands+="\"$map$size\": {\"cwd\": \"$work/$out\", \"argv\": [\"$holemask\", \"--config\", \"$config\",
      \"--mapPreprocessing.useRawArea\", \"true\", \"--mapPreprocessing.minimalSize\", \"$minimal\",
      \"--output\", \"$work/$out/regions.fits\", \"--uncompressed\", \"true\", \"$work/$map$size.fits\",
      \"$work/aia$size.fits\"]},"
  done
  for t in 1 "$threads"; do
    commands+="\"ref$t-$size\": {\"argv\": [\"$py\", \"$here/reference.py\", \"run\", \"$work/seg$size.fits\",
      \"$work/aia$size.fits\", \"$work/ref$size.fits\", \"6\", \"32\", \"$minimal\", \"$t\"]},"
  done
  goal=$([ "$size" = 4096 ] && echo 0.30 || echo null)
  rows+="{\"case\": \"${size}^2 holemask (1 thr)\", \"ours\": \"seg$size\", \"reference\": \"ref1-$size\",
          \"label\": \"python 1 thr\", \"goal\": $goal},
         {\"case\": \"${size}^2 holemask ($threads thr)\", \"ours\": \"seg$size\", \"reference\": \"ref$threads-$size\",
          \"label\": \"python $threads thr\"},
         {\"case\": \"${size}^2 chain header / minimal\", \"ours\": \"segreal$size\", \"reference\": \"seg$size\",
          \"label\": \"minimal header\", \"goal\": 1.1},"
done
cat > "$work/plan.json" <<EOF
{"rounds": $rounds, "runs": $runs, "commands": {${commands%,}}, "rows": [${rows%,}]}
EOF
$py "$root/bench/rounds.py" "$work/plan.json"
