#!/bin/sh
# Makes the gzip-compressed section-1 page of a built program with help2man,
# from its own help and --version: man-page-help.awk turns the help's option
# lists into the page's OPTIONS, and the include file adds what the help
# does not say (exit statuses, files, environment).
# usage: make-man-page.sh PROGRAM_DIR PROGRAM "one-line description" OUT.1.gz HELP_OPTION INCLUDE.h2m
set -eu
dir="$1" program="$2" name="$3" out="$4" help_option="$5" include="$6"
here="$(cd "$(dirname "$0")" && pwd)"
# Run by name from PATH, so its usage line names the command, not the build
# folder. A sanitised build's leak report at exit is no part of the page.
PATH="$dir:$PATH"
ASAN_OPTIONS=detect_leaks=0
export PATH ASAN_OPTIONS
version="$("$program" --version | sed -n '1s/.* //p')"
page="${out%.gz}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$program" "$help_option" > "$work/help.txt"
: > "$work/options.roff"
awk -v options="$work/options.roff" -f "$here/man-page-help.awk" "$work/help.txt" > "$work/help.text"
{
  echo "[>OPTIONS]"
  cat "$work/options.roff"
  cat "$include"
} > "$work/include.h2m"
# help2man reads the reshaped help from a stand-in of the same name.
mkdir "$work/bin"
printf '#!/bin/sh\ncat "%s"\n' "$work/help.text" > "$work/bin/$program"
chmod +x "$work/bin/$program"
help2man --no-info --locale=C.UTF-8 --section=1 --name="$name" --version-string="$program $version" \
  --help-option=--help --include="$work/include.h2m" --output="$page" "$work/bin/$program"
# -n: no name or time in the header, so the page is the same on every build.
gzip -n -9 -f "$page"
