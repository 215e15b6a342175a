#!/usr/bin/env bash
# The desktop program answers on the terminal and ends, with no display to
# open a window on: command_line_test.sh PROGRAM VERSION_LINE. Its help and
# usage name the command, and a wrong option or a stray argument (the program
# opens no files; named, with its control characters escaped) is refused with its usage line, exit 2 and nothing on
# standard output; no display to open is exit 101.
set -uo pipefail
program="$1"
version_line="$2"
fail=0
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
command="$(basename "$program")"
usage="$command [OPTION"
# arguments | exit code | text standard output must hold ("-" for none at all) | texts standard error must hold ("" for none)
while IFS='|' read -r args code out err more_err; do
  actual_out="$(env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 timeout 20 "$program" $args 2>"$errors")"
  actual_code=$?
  actual_err="$(cat "$errors")"
  ok=1
  [ "$actual_code" = "$code" ] || ok=0
  if [ "$out" = "-" ]; then [ -z "$actual_out" ] || ok=0
  elif [ -n "$out" ]; then grep -qF -- "$out" <<<"$actual_out" || ok=0; fi
  [ -z "$err" ] || grep -qF -- "$err" <<<"$actual_err" || ok=0
  [ -z "$more_err" ] || grep -qF -- "$more_err" <<<"$actual_err" || ok=0
  if ((ok)); then echo "ok   $args"; else
    echo "FAIL $args: exit $actual_code"; echo "$actual_out"; echo "$actual_err"; fail=1
  fi
done <<EOT
--version|0|$version_line|
--help|0|--version|
--help|0|$usage…]|
|101||cannot open the display
--help-all|0|Usage:|
--no-such-option|2|-|Unknown option --no-such-option|Usage: $usage…]
--bogus|2|-|Try '$command --help'|Unknown option --bogus
--display=:5555|101|-|cannot open the display|
somefile.txt|2|-|$command: unexpected argument 'somefile.txt'|Usage: $usage…]
--version-x|2|-|Unknown option --version-x|Usage: $usage…]
--gtk-module|2|-|Missing argument for --gtk-module|Usage: $usage…]
-- --version|2|-|$command: unexpected argument '--version'|Usage: $usage…]
a b|2|-|$command: unexpected argument 'a'|Try '$command --help'
EOT
exit $fail
