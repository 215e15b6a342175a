#!/usr/bin/env bash
# holetrace beside a numpy/astropy reference on the same data, in one run, at
# 1024 x 1024 and 4096 x 4096: whole-process time and peak memory, and the time
# of the per-pixel coordinate conversion. Prints both and the ratios ours / reference.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/tools/holetrace/holetrace"
bench="$build/bench/holetrace/holetrace_bench"
for f in "$tool" "$bench"; do [ -x "$f" ] || { echo "missing $f (build first)"; exit 1; }; done
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
py=/usr/bin/python3
value() { awk -v k="$1" '$1 == k { print $2 }' "$2"; }
printf "%-6s %-22s %12s %12s %8s\n" size measure holetrace reference ratio
for size in 1024 4096; do
  d="$data/$size"
  mkdir -p "$d"
  $py "$here/reference.py" make "$d" "$size"
  $py "$here/reference.py" measure "$tool" "$d/aia.fits" "$d/hmi.fits" "$d/map.fits" "$d/result.json" > "$d/ours.txt"
  $py "$here/reference.py" measure $py "$here/reference.py" field "$d" > "$d/ref-process.txt" 2> /dev/null
  "$bench" "$d" > "$d/ours-share.txt" 2> /dev/null
  $py "$here/reference.py" field "$d" > "$d/ref-share.txt" 2> /dev/null
  ow=$(value wall "$d/ours.txt"); rw=$(value wall "$d/ref-process.txt")
  om=$(value maxrss "$d/ours.txt"); rm_=$(value maxrss "$d/ref-process.txt")
  oc=$(value convert "$d/ours-share.txt"); om2=$(value measure "$d/ours-share.txt")
  rc=$(value convert "$d/ref-share.txt"); rt=$(value total "$d/ref-share.txt")
  awk -v s="$size" -v ow="$ow" -v rw="$rw" -v om="$om" -v rm="$rm_" -v oc="$oc" -v rc="$rc" -v om2="$om2" 'BEGIN {
    printf "%-6s %-22s %12.3f %12.3f %8.2f\n", s, "process wall s", ow, rw, ow / rw
    printf "%-6s %-22s %12d %12d %8.2f\n", s, "process peak KiB", om, rm, om / rm
    printf "%-6s %-22s %12.3f %12.3f %8.2f\n", s, "conversion s", oc, rc, oc / rc
    printf "%-6s %-22s %11.0f%% %12s\n", s, "conversion share", 100 * oc / om2, "-"
  }'
done
