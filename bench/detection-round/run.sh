#!/usr/bin/env bash
# One detection round's tools on a synthetic SDO triple, as the chain runs
# them: classification, holemask and holetrace, each with the chain's
# arguments, at 1024 x 1024 (what the program runs) and 4096 x 4096, beside a
# numpy/astropy classification in the same run. Prints wall time and peak
# memory of each process, the ratios and their goals: our classification at
# most the reference's time; each tool at most 0.1 of the 60-s limit at 1024
# and 0.5 at 4096; every peak at most 1 GiB.
# BENCH_SIZES picks the sizes (default "1024 4096"); BENCH_ROUNDS (3)
# alternated rounds of BENCH_RUNS (2) runs of every command.
set -euo pipefail
source "$(dirname "$0")/../prologue.sh"
triple="$build/src/coronal_local/synthetic-triple"
classification="$build/tools/classification/classification"
holemask="$build/tools/holemask/holemask"
holetrace="$build/tools/holetrace/holetrace"
config="$root/resources/coronal-engine/regions.config"
triple=$(built "$triple"); classification=$(built "$classification"); holemask=$(built "$holemask")
holetrace=$(built "$holetrace")
py=/usr/bin/python3
gib=1048576
commands=""
rows=""
for size in ${BENCH_SIZES:-1024 4096}; do
  d="$work/$size"
  mkdir -p "$d"
  "$triple" "$d" "$(date +%s)" "$size"
  limit=$([ "$size" -le 1024 ] && echo 0.1 || echo 0.5)
  classify=("$classification" --imageType AIA --type HFCM --imagePreprocessing NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt
            --classification.binSize "(0.01,0.01)" --output "$d/segmentation.fits" --uncompressed true "$d/193.fits" "$d/211.fits")
  mask=("$holemask" --config "$config" --output "$d/regions.fits" --uncompressed true "$d/segmentation.fits")
  trace=("$holetrace" "$d/193.fits" "$d/hmi.fits" "$d/regions.fits" "$d/result.json")
  # Each tool reads what the one before it wrote: one round of the chain first,
  # so that the rounds may run the commands in any order.
  "${classify[@]}" > /dev/null; "${mask[@]}" > /dev/null; "${trace[@]}" > /dev/null
  json() { $py -c 'import json, sys; print(json.dumps(sys.argv[1:]))' "$@"; }
  commands+="\"classification$size\": {\"argv\": $(json "${classify[@]}")},
    \"reference$size\": {\"argv\": $(json $py "$here/reference.py" classify "$d/193.fits" "$d/211.fits" "$d/reference.fits")},
    \"holemask$size\": {\"argv\": $(json "${mask[@]}")},
    \"holetrace$size\": {\"argv\": $(json "${trace[@]}")},"
  rows+="{\"case\": \"${size}^2 classification\", \"ours\": \"classification$size\", \"reference\": \"reference$size\",
          \"label\": \"numpy/astropy\", \"goal\": 1.0},"
  for tool in classification holemask holetrace; do
    rows+="{\"case\": \"${size}^2 $tool / limit, peak / 1 GiB\", \"ours\": \"$tool$size\",
            \"reference\": {\"label\": \"60 s, 1 GiB\", \"seconds\": 60, \"kib\": $gib}, \"goal\": $limit,
            \"memory_goal\": 1.0},"
  done
done
cat > "$work/plan.json" <<EOF
{"rounds": $rounds, "runs": $runs, "commands": {${commands%,}}, "rows": [${rows%,}]}
EOF
$py "$root/bench/rounds.py" "$work/plan.json"
