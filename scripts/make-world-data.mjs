#!/usr/bin/env node
// Builds the two country files from the pinned npm packages (Natural Earth
// 1:110m through world-atlas, codes and English names from i18n-iso-countries):
//   --world-map FILE   the pages' map: code, name, label point and border rings
//   --geography FILE   the aurora rule's data set: code, name and the 1-degree
//                      grid cells of every coded country
// Usage: node scripts/make-world-data.mjs [--world-map FILE] [--geography FILE]
import { mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname } from 'node:path';
import { feature } from 'topojson-client';
import { geoArea, geoBounds, geoCentroid, geoContains } from 'd3-geo';

const require = createRequire(import.meta.url);
const topology = require('world-atlas/countries-110m.json');
const isoCountries = require('i18n-iso-countries');
isoCountries.registerLocale(require('i18n-iso-countries/langs/en.json'));

const SOURCE = 'Natural Earth 1:110m, public domain';
const NO_CODE = '-99';
const COLUMNS = 360;
const ROWS = 181;

const round = (x) => Math.round(x * 1e4) / 1e4;

function parseArgs(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if ((key !== '--world-map' && key !== '--geography') || value === undefined) {
      throw new Error(`usage: make-world-data.mjs [--world-map FILE] [--geography FILE] (got ${key})`);
    }
    out[key.slice(2)] = value;
  }
  return out;
}

function polygonsOf(geometry) {
  if (!geometry) return [];
  if (geometry.type === 'Polygon') return [geometry.coordinates];
  if (geometry.type === 'MultiPolygon') return geometry.coordinates;
  return [];
}

// The label point: the centroid of the largest part, so that an overseas
// territory does not pull it into the sea.
function labelPoint(geometry) {
  let best = null;
  let bestArea = -1;
  for (const polygon of polygonsOf(geometry)) {
    const part = { type: 'Polygon', coordinates: polygon };
    const area = geoArea(part);
    if (area > bestArea) {
      bestArea = area;
      best = part;
    }
  }
  return best ? geoCentroid(best) : [0, 0];
}

const cellIndex = (lat, lon) =>
  (Math.floor(lat) + 90) * COLUMNS + (((Math.floor(lon) % COLUMNS) + COLUMNS) % COLUMNS);

// Cells whose centre the country holds, testing only cells inside its bounds.
function cellsOf(country, label) {
  const [[west, south], [east, north]] = geoBounds(country);
  const firstRow = Math.max(0, Math.floor(south) + 90);
  const lastRow = Math.min(ROWS - 2, Math.floor(north) + 90);
  const firstColumn = Math.floor(west);
  let span = Math.floor(east) - firstColumn; // bounds crossing the antimeridian wrap
  if (east < west) span += COLUMNS;
  const cells = new Set();
  for (let row = firstRow; row <= lastRow; row += 1) {
    const lat = row - 90 + 0.5;
    for (let step = 0; step <= Math.min(span, COLUMNS - 1); step += 1) {
      const column = (((firstColumn + step) % COLUMNS) + COLUMNS) % COLUMNS;
      const lon = column + 0.5 > 180 ? column + 0.5 - 360 : column + 0.5;
      if (geoContains(country, [lon, lat])) cells.add(row * COLUMNS + column);
    }
  }
  if (cells.size === 0) cells.add(cellIndex(label[1], label[0]));
  return [...cells].sort((a, b) => a - b);
}

function build() {
  const features = feature(topology, topology.objects.countries).features;
  const worldMap = [];
  const geography = [];
  const seen = new Set();
  for (const country of features) {
    const alpha2 = country.id === undefined ? undefined : isoCountries.numericToAlpha2(country.id);
    const code = alpha2 ?? NO_CODE;
    const name = (alpha2 && isoCountries.getName(alpha2, 'en')) || country.properties.name;
    const label = labelPoint(country.geometry);
    const rings = polygonsOf(country.geometry).flatMap((polygon) =>
      polygon.map((ring) => ring.map(([lon, lat]) => [round(lon), round(lat)])),
    );
    worldMap.push({ code, name, lon: round(label[0]), lat: round(label[1]), rings });
    if (code === NO_CODE) continue;
    if (seen.has(code)) throw new Error(`two countries share the code ${code}`);
    seen.add(code);
    geography.push({ code, name, cells: cellsOf(country, label) });
  }
  return {
    worldMap: { source: SOURCE, countries: worldMap },
    geography: { source: SOURCE, resolution: 1, countries: geography },
  };
}

function writeAtomically(path, value) {
  mkdirSync(dirname(path), { recursive: true });
  const temporary = `${path}.${process.pid}.tmp`;
  writeFileSync(temporary, `${JSON.stringify(value)}\n`);
  renameSync(temporary, path);
}

const args = parseArgs(process.argv.slice(2));
const { worldMap, geography } = build();
if (args['world-map']) writeAtomically(args['world-map'], worldMap);
if (args.geography) writeAtomically(args.geography, geography);
const cellCount = geography.countries.reduce((n, c) => n + c.cells.length, 0);
console.log(
  `world data: ${worldMap.countries.length} map entries, ${geography.countries.length} countries, ${cellCount} cells`,
);
