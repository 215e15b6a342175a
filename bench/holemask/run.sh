#!/usr/bin/env bash
# holemask beside an OpenCV/scipy/astropy script doing the same cleaning,
# labelling and statistics on the same synthetic maps, in one run.
# Prints whole-process wall time and peak memory of both, and the ratios
# holemask / reference.
set -euo pipefail
build=${1:-build}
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

echo "case        holemask s  reference s  time ratio   holemask MiB  reference MiB  memory ratio"
for size in 1024 4096; do
  /usr/bin/python3 "$here/reference.py" make "$data" "$size"
  # The shipped configuration, with the raw-area minimum that the reference also applies.
  cdelt=$(awk -v s="$size" 'BEGIN { printf "%.17g", 2.4 * 1024 / s }')
  minimal=$(awk -v c="$cdelt" 'BEGIN { printf "%.17g", 3000 * c * c }')
  mkdir -p "$data/out$size"
  read -r ours_s ours_kb < <(cd "$data/out$size" && measure "$holemask" --config "$config" \
      --mapPreprocessing.useRawArea true --mapPreprocessing.minimalSize "$minimal" \
      --output "$data/out$size/regions.fits" --uncompressed true "$data/seg$size.fits" "$data/aia$size.fits")
  read -r ref_s ref_kb < <(measure /usr/bin/python3 "$here/reference.py" run "$data/seg$size.fits" \
      "$data/aia$size.fits" "$data/ref$size.fits" 6 32 "$minimal")
  awk -v n="${size}x${size}" -v a="$ours_s" -v b="$ref_s" -v c="$ours_kb" -v d="$ref_kb" \
    'BEGIN { printf "%-11s %10.2f %12.2f %11.2f %14.1f %14.1f %13.2f\n", n, a, b, a / b, c / 1024, d / 1024, c / d }'
done
