#!/usr/bin/env bash
# The desktop program answers on the terminal and ends, with no display to
# open a window on: command_line_test.sh PROGRAM VERSION_LINE
set -uo pipefail
program="$1"
version_line="$2"
fail=0
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
# arguments | exit code | text standard output must hold | text standard error must hold ("" for none)
while IFS='|' read -r args code out err; do
  actual_out="$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" $args 2>"$errors")"
  actual_code=$?
  actual_err="$(cat "$errors")"
  ok=1
  [ "$actual_code" = "$code" ] || ok=0
  [ -z "$out" ] || grep -qF -- "$out" <<<"$actual_out" || ok=0
  [ -z "$err" ] || grep -qF -- "$err" <<<"$actual_err" || ok=0
  if ((ok)); then echo "ok   $args"; else
    echo "FAIL $args: exit $actual_code"; echo "$actual_out"; echo "$actual_err"; fail=1
  fi
done <<EOT
--version|0|$version_line|
--help|0|--version|
|101||cannot open the display
--help-all|0|Usage:|
--no-such-option|1||Unknown option --no-such-option
EOT
exit $fail
