#!/usr/bin/env bash
# Feed normalisation benchmark: run.sh BUILD_DIR [REPETITIONS]
# Each family runs in its own process (peak memory per family); the aurora and
# series documents also go through the Python json + plain-loop reference in
# the same run (with /usr/bin/python3), and the ratios ours / reference are
# printed for each with their goal: the whole step no slower and no larger than
# the reference, and the strict parse alone at most half of json.loads.
set -euo pipefail
build=$1
reps=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/bench/feed-normalisation/bench_feed_normalisation"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" generate "$work"

printf '%-8s %10s %10s %10s %10s %10s  %s\n' family input_B output_B parse_ms total_ms peak_KiB impl
for family in series aurora holes cme; do
  read -r name in out parse total peak < <("$bin" run "$work" "$family" "$reps")
  printf '%-8s %10s %10s %10s %10s %10s  %s\n' "$name" "$in" "$out" "$parse" "$total" "$peak" "c++"
  if [[ $family == series || $family == aurora ]]; then
    read -r rname rin rout rparse rtotal rpeak < <(/usr/bin/python3 "$here/reference.py" "$work" "$family" "$reps")
    printf '%-8s %10s %10s %10s %10s %10s  %s\n' "$rname" "$rin" "$rout" "$rparse" "$rtotal" "$rpeak" "python json + loops"
    awk -v f="$family" -v p="$parse" -v t="$total" -v rp="$rparse" -v rt="$rtotal" -v m="$peak" -v rm="$rpeak" \
      'BEGIN { printf "%-8s ratio c++/python: parse %.2f (goal <= 0.50 %s), parse+normalise %.2f (goal <= 1.00 %s), peak memory %.2f (goal <= 1.00 %s)\n",
                      f, p/rp, p <= 0.5 * rp ? "met" : "MISSED", t/rt, t <= rt ? "met" : "MISSED", m/rm, m <= rm ? "met" : "MISSED" }'
    if cmp -s "$work/$family.cpp.out" "$work/$family.py.out"; then same=yes; else same=NO; fi
    echo "$family   outputs byte-identical: $same"
  fi
done
