#!/usr/bin/env bash
# Runs the console-tool examples of README.md and docs/console-tools.md as
# written, from a stand-in for the clone's root (its build/ and resources/),
# and checks that they succeed and leave that root as it was.
set -euo pipefail
source="$1" build="$2"
root="$(mktemp -d)" scratch="$(mktemp -d)"
trap 'rm -rf "$root" "$scratch"' EXIT
ln -s "$build" "$root/build"
ln -s "$source/resources" "$root/resources"
fail=0
for doc in README.md docs/console-tools.md; do
  example="$(sed -n '/^    clone=\$PWD$/,/^    cd "\$clone"$/s/^    //p' "$source/$doc")"
  if [ -z "$example" ]; then echo "FAIL $doc has no console-tool example"; fail=1; continue; fi
  if ! (cd "$root" && TMPDIR="$scratch" bash -euo pipefail -c "$example" >/dev/null); then echo "FAIL the example of $doc ends with an error"; fail=1; fi
  left="$(cd "$root" && ls -A | tr '\n' ' ')"
  if [ "$left" = "build resources " ]; then echo "ok   the example of $doc leaves the clone as it was"
  else echo "FAIL the example of $doc left: $left"; fail=1; fi
done
exit $fail
