#!/usr/bin/env bash
# holetrace beside a numpy/astropy reference on the same data, in one run, at
# 1024 x 1024 and 4096 x 4096: whole-process time and peak memory, and the time
# of the per-pixel coordinate conversion. Prints both, the ratios ours / reference
# and their goals ("-": none set, the ratio is for scale).
# Each process is measured by /usr/bin/time, which forks from itself: a fork of a
# Python parent would count the parent's resident pages as the child's peak.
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
# "wall SECONDS" and "maxrss KiB" of one command, from /usr/bin/time -v.
measure() {
  local log="$data/time.log"
  /usr/bin/time -v "$@" > /dev/null 2> "$log" || { cat "$log"; exit 1; }
  awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print "wall", s }
              /Maximum resident set size/ { print "maxrss", $2 }' "$log"
}
printf "%-6s %-22s %12s %12s %8s %7s\n" size measure holetrace reference ratio goal
for size in 1024 4096; do
  d="$data/$size"
  mkdir -p "$d"
  $py "$here/reference.py" make "$d" "$size"
  measure "$tool" "$d/aia.fits" "$d/hmi.fits" "$d/map.fits" "$d/result.json" > "$d/ours.txt"
  measure $py "$here/reference.py" field "$d" > "$d/ref-process.txt"
  "$bench" "$d" > "$d/ours-share.txt" 2> /dev/null
  $py "$here/reference.py" field "$d" > "$d/ref-share.txt" 2> /dev/null
  ow=$(value wall "$d/ours.txt"); rw=$(value wall "$d/ref-process.txt")
  om=$(value maxrss "$d/ours.txt"); rm_=$(value maxrss "$d/ref-process.txt")
  oc=$(value convert "$d/ours-share.txt"); om2=$(value measure "$d/ours-share.txt")
  rc=$(value convert "$d/ref-share.txt")
  awk -v s="$size" -v ow="$ow" -v rw="$rw" -v om="$om" -v rm="$rm_" -v oc="$oc" -v rc="$rc" -v om2="$om2" 'BEGIN {
    printf "%-6s %-22s %12.3f %12.3f %8.2f %7s\n", s, "process wall s", ow, rw, ow / rw, "-"
    printf "%-6s %-22s %12d %12d %8.2f %7s\n", s, "process peak KiB", om, rm, om / rm, "-"
    printf "%-6s %-22s %12.3f %12.3f %8.2f %7s\n", s, "conversion s", oc, rc, oc / rc, "-"
    printf "%-6s %-22s %11.0f%% %12s\n", s, "conversion share", 100 * oc / om2, "-"
  }'
done
