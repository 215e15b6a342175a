#!/usr/bin/env bash
# Feed normalisation benchmark: run.sh BUILD_DIR [REPETITIONS]
# Each family runs in its own process (peak memory per family). The series
# (magnetometer), X-ray and aurora documents have the providers' sizes and
# layouts (documents.py) and also go through the Python json + plain-loop
# reference; the ratios ours / reference are printed with their goals: the read
# (parse, tree and freeing it) at most half of json.loads and freeing its
# result, the whole step (read, normalise, free) no slower and no larger than
# the reference. The holes and cme documents are the generator's largest ones, C++
# only. Every process parses and normalises REPETITIONS (5) times and reports
# its median; BENCH_ROUNDS (3) alternated rounds of BENCH_RUNS (2) processes each.
set -euo pipefail
reps=${2:-5}
source "$(dirname "$0")/../prologue.sh"
bin=$(built "$build/bench/feed-normalisation/bench_feed_normalisation")
py=/usr/bin/python3
"$bin" generate "$work"
# The providers' layouts replace the generator's series and aurora documents
# and add the X-ray one.
$py "$here/documents.py" "$work"

printf '%-8s %10s %10s %10s %10s %10s  %s\n' family input_B output_B read_ms total_ms peak_KiB impl
for family in series xray aurora holes cme; do
  read -r name in out parse total peak < <("$bin" run "$work" "$family" "$reps")
  printf '%-8s %10s %10s %10s %10s %10s  %s\n' "$name" "$in" "$out" "$parse" "$total" "$peak" "c++"
  if [[ $family == series || $family == xray || $family == aurora ]]; then
    read -r rname rin rout rparse rtotal rpeak < <($py "$here/reference.py" "$work" "$family" "$reps")
    printf '%-8s %10s %10s %10s %10s %10s  %s\n' "$rname" "$rin" "$rout" "$rparse" "$rtotal" "$rpeak" "python json + loops"
    if cmp -s "$work/$family.cpp.out" "$work/$family.py.out"; then same=yes; else same=NO; fi
    echo "$family   outputs byte-identical: $same"
  fi
done

commands=""
rows=""
for family in series xray aurora; do
  for part in read:3 total:4; do
    name=${part%:*}; column=${part#*:}
    commands+="\"c++ $family $name\": {\"argv\": [\"$bin\", \"run\", \"$work\", \"$family\", \"$reps\"], \"report\": [$column, 0.001]},
      \"python $family $name\": {\"argv\": [\"$py\", \"$here/reference.py\", \"$work\", \"$family\", \"$reps\"], \"report\": [$column, 0.001]},"
  done
  rows+="{\"case\": \"$family read (parse, tree, free)\", \"ours\": \"c++ $family read\", \"reference\": \"python $family read\",
          \"label\": \"json.loads\", \"goal\": 0.5, \"memory\": false},
         {\"case\": \"$family read + normalise + free\", \"ours\": \"c++ $family total\", \"reference\": \"python $family total\",
          \"label\": \"python\", \"goal\": 1.0, \"memory_goal\": 1.0},"
done
cat > "$work/plan.json" <<EOF
{"rounds": $rounds, "runs": $runs, "commands": {${commands%,}}, "rows": [${rows%,}]}
EOF
$py "$root/bench/rounds.py" "$work/plan.json"
