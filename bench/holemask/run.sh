#!/usr/bin/env bash
# holemask beside an OpenCV/scipy/astropy script doing the same cleaning,
# labelling and statistics on the same synthetic maps, in one run.
# Prints whole-process wall time and peak memory of both, the ratios
# holemask / reference and the goal. holemask is single-threaded, so the
# reference that counts holds OpenCV to one thread ("1 thr"); the row with all
# of OpenCV's threads is for scale. Each side runs BENCH_ROUNDS (3) times,
# alternated, and gives its median.
set -euo pipefail
build=${1:-build}
rounds=${BENCH_ROUNDS:-3}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
holemask="$build/tools/holemask/holemask"
[ -x "$holemask" ] || { echo "missing $holemask (build first)"; exit 1; }
holemask=$(cd "$(dirname "$holemask")" && pwd)/holemask
config="$root/resources/coronal-engine/regions.config"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# wall seconds and peak KiB of one command, from /usr/bin/time -v
measure() {
  local log="$data/time.log"
  /usr/bin/time -v "$@" > "$data/cmd.out" 2> "$log" || { cat "$log"; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' "$log")
  rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$log")
  echo "$wall $rss"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "medians of $rounds alternated runs per side"
echo "case               holemask s  reference s  time ratio  goal     result holemask MiB  reference MiB  memory ratio"
threads=$(/usr/bin/python3 -c 'import cv2; print(cv2.getNumThreads())')
for size in 1024 4096; do
  /usr/bin/python3 "$here/reference.py" make "$data" "$size"
  # The shipped configuration, with the raw-area minimum that the reference also applies.
  cdelt=$(awk -v s="$size" 'BEGIN { printf "%.17g", 2.4 * 1024 / s }')
  minimal=$(awk -v c="$cdelt" 'BEGIN { printf "%.17g", 3000 * c * c }')
  mkdir -p "$data/out$size"
  : > "$data/ours"; : > "$data/ref1"; : > "$data/refN"
  for round in $(seq "$rounds"); do
    (cd "$data/out$size" && measure "$holemask" --config "$config" \
        --mapPreprocessing.useRawArea true --mapPreprocessing.minimalSize "$minimal" \
        --output "$data/out$size/regions.fits" --uncompressed true "$data/seg$size.fits" "$data/aia$size.fits") >> "$data/ours"
    for t in 1 "$threads"; do
      measure /usr/bin/python3 "$here/reference.py" run "$data/seg$size.fits" \
        "$data/aia$size.fits" "$data/ref$size.fits" 6 32 "$minimal" "$t" >> "$data/ref$([ "$t" = 1 ] && echo 1 || echo N)"
    done
  done
  ours_s=$(cut -d' ' -f1 "$data/ours" | median); ours_kb=$(cut -d' ' -f2 "$data/ours" | median)
  for ref in 1 N; do
    ref_s=$(cut -d' ' -f1 "$data/ref$ref" | median); ref_kb=$(cut -d' ' -f2 "$data/ref$ref" | median)
    label=$([ "$ref" = 1 ] && echo "1 thr" || echo "$threads thr")
    goal="-"
    if [ "$ref" = 1 ] && [ "$size" = 4096 ]; then goal="<= 0.30"; fi
    awk -v n="${size}x${size} ($label)" -v a="$ours_s" -v b="$ref_s" -v c="$ours_kb" -v d="$ref_kb" -v g="$goal" \
      'BEGIN { r = a / b; v = g == "-" ? "-" : (r <= 0.30 ? "met" : "MISSED")
               printf "%-18s %10.2f %12.2f %11.2f  %-8s %-6s %12.1f %14.1f %13.2f\n", n, a, b, r, g, v, c / 1024, d / 1024, c / d }'
  done
done
