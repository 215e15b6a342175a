#!/bin/sh
# Makes the gzip-compressed section-1 page of a built program with help2man,
# from its own --help and --version.
# usage: make-man-page.sh PROGRAM_DIR PROGRAM "one-line description" OUT.1.gz
set -eu
dir="$1" program="$2" name="$3" out="$4"
# Run by name from PATH, so its usage line names the command, not the build
# folder. A sanitised build's leak report at exit is no part of the page.
PATH="$dir:$PATH"
ASAN_OPTIONS=detect_leaks=0
export PATH ASAN_OPTIONS
version="$("$program" --version | sed -n '1s/.* //p')"
page="${out%.gz}"
help2man --no-info --locale=C.UTF-8 --section=1 --name="$name" --version-string="$program $version" \
  --output="$page" "$program"
# -n: no name or time in the header, so the page is the same on every build.
gzip -n -9 -f "$page"
