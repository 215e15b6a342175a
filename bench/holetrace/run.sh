#!/usr/bin/env bash
# holetrace beside a numpy/astropy reference doing the same work on the same
# data, in one run, at 1024 x 1024 and 4096 x 4096: the whole process (the
# three images read, the field measurement, the contours written as JSON; wall
# time and peak memory) and the per-pixel coordinate conversion alone. Prints
# both sides, the ratios ours / reference and their goals.
# BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) runs of every command.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
tool=$(built "$build/tools/holetrace/holetrace")
bench=$(built "$build/bench/holetrace/holetrace_bench")
py=/usr/bin/python3
commands=""
rows=""
for size in 1024 4096; do
  d="$work/$size"
  mkdir -p "$d"
  $py "$here/reference.py" make "$d" "$size"
  commands+="\"ours$size\": {\"argv\": [\"$tool\", \"$d/aia.fits\", \"$d/hmi.fits\", \"$d/map.fits\", \"$d/result.json\"]},
    \"ref$size\": {\"argv\": [\"$py\", \"$here/reference.py\", \"run\", \"$d\", \"$d/reference.json\"]},
    \"oursconv$size\": {\"argv\": [\"$bench\", \"$d\"], \"report\": \"convert\"},
    \"refconv$size\": {\"argv\": [\"$py\", \"$here/reference.py\", \"field\", \"$d\"], \"report\": \"convert\"},"
  rows+="{\"case\": \"${size}^2 holetrace process\", \"ours\": \"ours$size\", \"reference\": \"ref$size\",
          \"label\": \"numpy/astropy\", \"goal\": 1.0},
         {\"case\": \"${size}^2 coordinate conversion\", \"ours\": \"oursconv$size\", \"reference\": \"refconv$size\",
          \"label\": \"numpy\", \"goal\": 1.0, \"memory\": false},"
done
cat > "$work/plan.json" <<EOF
{"rounds": $rounds, "runs": $runs, "commands": {${commands%,}}, "rows": [${rows%,}]}
EOF
$py "$root/bench/rounds.py" "$work/plan.json"
