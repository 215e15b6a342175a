#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that the program, its
# desktop entry and its icon land where desktops look, named by the identifier.
set -euo pipefail
build="$1"
id="com.corvane.desktop.prototype"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

entry="$prefix/share/applications/$id.desktop"
icon="$prefix/share/icons/hicolor/32x32/apps/$id.png"
fail=0
check() { if eval "$1"; then echo "ok   $2"; else echo "FAIL $2"; fail=1; fi; }
check '[ -x "$prefix/bin/corvane-desktop-prototype" ]' "the program is installed"
for f in classification holemask holetrace; do
  check '[ -x "$prefix/bin/coronal-engine/'$f'" ]' "the detection tool $f is installed beside the program"
done
check '[ -f "$prefix/bin/coronal-engine/regions.config" ]' "regions.config is installed in the engine folder"
check '[ -f "$entry" ]' "the desktop entry is named by the identifier"
check 'desktop-file-validate "$entry"' "the desktop entry is valid"
check 'grep -qx "Icon=$id" "$entry"' "the entry names the icon by the identifier"
check 'grep -qx "Exec=corvane-desktop-prototype" "$entry"' "the entry starts the installed program"
png_size() {
  python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(24)
print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8] == b"\x89PNG\r\n\x1a\n" else "none")' "$1"
}
check '[ "$(png_size "$icon")" = 32x32 ]' "the icon is a 32 x 32 PNG"
exit $fail
