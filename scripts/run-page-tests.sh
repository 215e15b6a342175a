#!/usr/bin/env bash
# Runs the page tests: node's test runner over every *.test.mjs under ui/ and tests/pages/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The pages read the world map that the build makes; make it here too, so the
# page tests need no build.
node scripts/make-world-data.mjs --world-map ui/pulse/assets/world-map.json
# Likewise the space view's media and the places, into build-pages/ (the page
# harness looks there after the build tree).
assets=build-pages/generated-pages/pulse/assets
mkdir -p "$assets/provenance"
node --import ./tests/pages/vendor-loader.mjs scripts/page-assets/space-assets.mjs "$assets" node_modules/d3-celestial /usr/share/stellarium > /dev/null
[ -s "$assets/places.json" ] || node scripts/page-assets/places.mjs "$assets/places.json"
# The Earth maps and their records, as the build makes them.
cp /usr/share/xplanet/images/earth.jpg "$assets/earth-day.jpg"
cp /usr/share/xplanet/images/night.jpg "$assets/earth-night-2016.jpg"
node scripts/page-assets/provenance.mjs "$assets/earth-day.jpg" "$assets/provenance/earth-day.jpg.json" \
  "NASA Visible Earth (Debian xplanet-images)" "public domain" /usr/share/xplanet/images/earth.jpg
node scripts/page-assets/provenance.mjs "$assets/earth-night-2016.jpg" "$assets/provenance/earth-night-2016.jpg.json" \
  "NASA Visible Earth city lights (Debian xplanet-images)" "public domain" /usr/share/xplanet/images/night.jpg
mapfile -t files < <(find ui tests/pages -name '*.test.mjs' 2>/dev/null | sort)
if ((${#files[@]} == 0)); then
  echo "No page tests yet."
  exit 0
fi
# Each browser test file starts its own chromium with software GL: a few at a time.
node --import ./tests/pages/vendor-loader.mjs --test --test-concurrency="${PAGE_TEST_JOBS:-2}" "${files[@]}"
