#!/usr/bin/env bash
# Makes what the pages read from the build without a build: the world map, the
# space view's media, the places and the Earth maps with their records, into
# build-pages/ (the page harness looks there after the build tree).
set -euo pipefail
cd "$(dirname "$0")/.."
assets=build-pages/generated-pages/pulse/assets
mkdir -p "$assets/provenance"
node scripts/make-world-data.mjs --world-map "$assets/world-map.json" > /dev/null
node --import ./tests/pages/vendor-loader.mjs scripts/page-assets/space-assets.mjs "$assets" node_modules/d3-celestial /usr/share/stellarium > /dev/null
[ -s "$assets/places.json" ] || node scripts/page-assets/places.mjs "$assets/places.json"
cp /usr/share/xplanet/images/earth.jpg "$assets/earth-day.jpg"
cp /usr/share/xplanet/images/night.jpg "$assets/earth-night-city-lights.jpg"
node scripts/page-assets/provenance.mjs "$assets/earth-day.jpg" "$assets/provenance/earth-day.jpg.json" \
  "NASA Visible Earth (Debian xplanet-images)" "public domain" /usr/share/xplanet/images/earth.jpg
node scripts/page-assets/provenance.mjs "$assets/earth-night-city-lights.jpg" "$assets/provenance/earth-night-city-lights.jpg.json" \
  "NASA Visible Earth city lights (Debian xplanet-images)" "public domain" /usr/share/xplanet/images/night.jpg
