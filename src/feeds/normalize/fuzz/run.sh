#!/usr/bin/env bash
# Short bounded run of every normaliser fuzzer: run.sh BUILD_DIR [SECONDS].
# New inputs go to a temporary folder; the committed seeds stay unchanged.
set -euo pipefail
build=$1
seconds=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
bin="$build/src/feeds/normalize/fuzz"
work=$(mktemp -d)
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for seeds in "$here"/corpus/*/; do
  name=$(basename "$seeds")
  case $name in
    parse_utc_seconds) fuzzer="$bin/fuzz_parse_utc_seconds" ;;
    strict_json) fuzzer="$bin/fuzz_strict_json" ;;
    *) fuzzer="$bin/fuzz_normalize_$name" ;;
  esac
  mkdir -p "$work/$name"
  echo "== $name"
  "$fuzzer" -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$artifacts/" -print_final_stats=0 "$work/$name" "$seeds" 2>"$work/$name.log" || {
    cat "$work/$name.log"
    echo "fuzzer $name failed" >&2
    exit 1
  }
  tail -n 1 "$work/$name.log"
done
