# Sourced by each benchmark's run.sh, after `set -euo pipefail`: the build
# folder (the first argument, "build" if none), the rounds and runs
# (BENCH_ROUNDS and BENCH_RUNS, else the defaults the script set in
# default_rounds and default_runs, else 3 and 2), the benchmark's folder
# (here), the project's (root), a scratch folder removed on exit (work), and
# `built PATH`, which prints PATH made absolute or stops when it is not built.
build=${1:-build}
rounds=${BENCH_ROUNDS:-${default_rounds:-3}}
runs=${BENCH_RUNS:-${default_runs:-2}}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
built() {
  [ -x "$1" ] || { echo "missing $1 (build first)" >&2; exit 1; }
  echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
}
