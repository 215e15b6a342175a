#!/usr/bin/env bash
# One detection round's tools on a synthetic SDO triple, as the chain runs
# them: classification, holemask and holetrace, each with the chain's
# arguments, at 1024 x 1024 (what the program runs) and 4096 x 4096, beside a
# numpy/astropy classification in the same run. Prints wall time and peak
# memory (GNU time -v) of each process, the ratios and their goals: our
# classification at most the reference's time; each tool at most 0.1 of the
# 60-s limit at 1024 and 0.5 at 4096; every peak at most 1 GiB.
# BENCH_SIZES picks the sizes (default "1024 4096").
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
triple="$build/src/coronal_local/synthetic-triple"
classification="$build/tools/classification/classification"
holemask="$build/tools/holemask/holemask"
holetrace="$build/tools/holetrace/holetrace"
config="$root/resources/coronal-engine/regions.config"
for f in "$triple" "$classification" "$holemask" "$holetrace"; do
  [ -x "$f" ] || { echo "missing $f (build first)"; exit 1; }
done
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
py=/usr/bin/python3
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
measure() {
  local log="$data/time.log"
  /usr/bin/time -v "$@" > /dev/null 2> "$log" || { cat "$log"; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print "wall", s }
              /Maximum resident set size/ { print "maxrss", $2 }' "$log"
}
printf "%-6s %-24s %10s %10s %10s %8s %8s\n" size tool "wall s" "peak MiB" "ref s" ratio goal
for size in ${BENCH_SIZES:-1024 4096}; do
  d="$data/$size"
  mkdir -p "$d"
  "$triple" "$d" "$(date +%s)" "$size"
  limit=$([ "$size" -le 1024 ] && echo 6 || echo 30)
  measure "$classification" --imageType AIA --type HFCM --imagePreprocessing NAR=1.2,DivExpTime,ALC,ThrMaxPer=80,TakeSqrt \
    --classification.binSize "(0.01,0.01)" --output "$d/segmentation.fits" --uncompressed true "$d/193.fits" "$d/211.fits" \
    > "$d/classification.txt"
  measure $py "$here/reference.py" classify "$d/193.fits" "$d/211.fits" "$d/reference.fits" > "$d/reference.txt"
  measure "$holemask" --config "$config" --output "$d/regions.fits" --uncompressed true "$d/segmentation.fits" > "$d/holemask.txt"
  measure "$holetrace" "$d/193.fits" "$d/hmi.fits" "$d/regions.fits" "$d/result.json" > "$d/holetrace.txt"
  rw=$(value wall "$d/reference.txt"); rm_=$(value maxrss "$d/reference.txt")
  for tool in classification holemask holetrace; do
    w=$(value wall "$d/$tool.txt"); m=$(value maxrss "$d/$tool.txt")
    awk -v s="$size" -v t="$tool" -v w="$w" -v m="$m" -v rw="$rw" -v rm="$rm_" -v limit="$limit" 'BEGIN {
      if (t == "classification") printf "%-6s %-24s %10.3f %10.1f %10.3f %8.2f %8s\n", s, t, w, m / 1024, rw, w / rw, "<= 1.0"
      else printf "%-6s %-24s %10.3f %10.1f %10s %8s %8s\n", s, t, w, m / 1024, "-", "-", "-"
      printf "%-6s %-24s %10s %10s %10s %8.3f %8s\n", s, t " / limit", "", "", "", w / 60, (limit == 6 ? "<= 0.1" : "<= 0.5")
      printf "%-6s %-24s %10s %10s %10s %8.3f %8s\n", s, t " peak GiB", "", "", "", m / 1048576, "<= 1"
    }'
  done
  awk -v s="$size" -v rm="$rm_" 'BEGIN { printf "%-6s %-24s %10s %10.1f\n", s, "reference peak", "", rm / 1024 }'
done
