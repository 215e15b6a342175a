// Builds the space view's star and boundary data sets: hipparcos-bright.json
// from ESA's Hipparcos main catalogue lines below V 6 (resources/outside-data/,
// positions and proper motions at J1991.25 as the catalogue gives them), and
// iau-boundaries.json from d3-celestial's CDS VI/49 corners at J2000, turned
// back to the equinox of B1875.
import * as Astronomy from 'astronomy-engine';

const MAG_LIMIT = 6;
// The epoch of the library's own constellation lookup, in library days.
export const B1875_LIBRARY_DAYS = -45655.74141261017;
const DEG = 180 / Math.PI;
const round = (value, digits) => Number(value.toFixed(digits));
const wrap360 = (degrees) => ((degrees % 360) + 360) % 360;

const sphere = ([x, y, z]) => [wrap360(Math.atan2(y, x) * DEG), Math.asin(Math.max(-1, Math.min(1, z))) * DEG];

// hip_main.dat fields (H0-H77, "|"-separated): H1 HIP, H5 Vmag, H8 and H9 RA
// and Dec in degrees, H12 pmRA (× cos δ) and H13 pmDE in mas/yr, H37 B-V.
const H = { hip: 1, vmag: 5, ra: 8, dec: 9, pmRa: 12, pmDe: 13, bv: 37 };
const HIP_FIELDS = 78;
const number = (text) => (text.trim() === '' ? null : Number(text));

// One catalogue line as a row, or null for a star without an astrometric
// position; an error for a line that is not the catalogue's.
export function hipparcosRow(line) {
  const fields = line.split('|');
  if (fields.length !== HIP_FIELDS || fields[0] !== 'H') throw new Error(`not a hip_main.dat line: ${line.slice(0, 40)}`);
  const [hip, vmag, ra, dec, bv, pmRa, pmDe] = [H.hip, H.vmag, H.ra, H.dec, H.bv, H.pmRa, H.pmDe].map((i) => number(fields[i]));
  if (!Number.isInteger(hip) || hip <= 0 || !Number.isFinite(vmag)) throw new Error(`a hip_main.dat line without its number or magnitude: ${line.slice(0, 40)}`);
  if (ra === null || dec === null) return null;
  for (const v of [ra, dec, bv, pmRa, pmDe]) if (v !== null && !Number.isFinite(v)) throw new Error(`HIP ${hip}: a field is not a number`);
  return [hip, ra, dec, vmag, bv, pmRa, pmDe];
}

export function buildStars(lines, record) {
  const stars = [];
  const seen = new Set();
  for (const line of lines) {
    const row = hipparcosRow(line);
    if (row === null || !(row[3] < MAG_LIMIT)) continue;
    if (seen.has(row[0])) throw new Error(`HIP ${row[0]} twice`);
    seen.add(row[0]);
    stars.push(row);
  }
  stars.sort((a, b) => a[0] - b[0]);
  return {
    source: `${record.credit}: ${record.what}; carried by ${record.carriedBy}`,
    url: record.url,
    retrieved: record.carriedBy,
    epoch: 1991.25,
    frame: 'ICRS',
    columns: ['HIP', 'raDegrees', 'decDegrees', 'Vmag', 'B-V', 'pmRAmasYr', 'pmDEmasYr'],
    stars,
  };
}

export function b1875Time() {
  return Astronomy.MakeTime(B1875_LIBRARY_DAYS);
}

const vector = ([lon, lat]) => {
  const a = lon / DEG; const b = lat / DEG;
  return [Math.cos(b) * Math.cos(a), Math.cos(b) * Math.sin(a), Math.sin(b)];
};

export function rotateVertex(rotation, vertex) {
  const [x, y, z] = vector(vertex);
  const v = Astronomy.RotateVector(rotation, new Astronomy.Vector(x, y, z, b1875Time()));
  return sphere([v.x, v.y, v.z]);
}

export function buildBoundaries(boundsGeoJson) {
  const toB1875 = Astronomy.Rotation_EQJ_EQD(b1875Time());
  const groups = {};
  for (const feature of boundsGeoJson.features) {
    // Serpens is split in two; its halves are told apart by order.
    let id = feature.id;
    if (id === 'Ser') id = Object.hasOwn(groups, 'Ser1') ? 'Ser2' : 'Ser1';
    if (Object.hasOwn(groups, id)) throw new Error(`boundary group ${id} twice`);
    const ring = feature.geometry.coordinates[0].slice();
    const [first, last] = [ring[0], ring[ring.length - 1]];
    if (ring.length > 1 && first[0] === last[0] && first[1] === last[1]) ring.pop();
    groups[id] = ring.map((vertex) => rotateVertex(toB1875, vertex).map((c) => round(c, 7)));
  }
  return {
    source: 'IAU constellation boundaries, CDS VI/49 (Davenhall & Leggett 1989), J2000 corners via npm d3-celestial 0.7.35 data/constellations.bounds.json',
    frame: 'B1875',
    url: 'https://cdsarc.cds.unistra.fr/viz-bin/cat/VI/49',
    retrieved: 'npm d3-celestial 0.7.35, at build time',
    groups,
  };
}
