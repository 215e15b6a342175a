#!/usr/bin/env bash
# Solar-image library beside numpy/scipy/OpenCV on the same 4096 x 4096 data, in one run.
# Prints each operation's best time for both and the ratio library / reference.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
bench="$build/bench/solar-maps/solar_maps_bench"
[ -x "$bench" ] || { echo "missing $bench (build first)"; exit 1; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
/usr/bin/python3 "$here/reference.py" make "$data"
"$bench" "$data" > "$data/ours.txt"
/usr/bin/python3 "$here/reference.py" time "$data" > "$data/reference.txt"
echo "operation (4096x4096)   library s   reference s   ratio"
awk 'NR == FNR { ours[$1] = $2; next }
     { op = $1; base = op; sub(/-scipy$/, "", base);
       if (base in ours) printf "%-22s %10.4f %13.4f %7.2f\n", op, ours[base], $2, ours[base] / $2 }' \
  "$data/ours.txt" "$data/reference.txt"
