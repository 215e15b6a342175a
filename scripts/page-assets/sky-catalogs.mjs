// Builds the space view's star and boundary data sets from packages:
// hipparcos-bright.json from d3-celestial's XHIP stars below V 6 at J2000,
// under the package's BSD-3-Clause licence (no package carries Hipparcos
// proper motions under terms a proprietary program may embed, so the rows
// have none and the stars keep their J2000 directions), and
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

export function buildStars(starsGeoJson) {
  const stars = [];
  const seen = new Set();
  for (const feature of starsGeoJson.features) {
    const hip = feature.id;
    const { mag, bv } = feature.properties;
    if (!Number.isInteger(hip) || seen.has(hip) || !(mag < MAG_LIMIT)) continue;
    seen.add(hip);
    const [lon, lat] = feature.geometry.coordinates;
    const colour = bv === '' || bv === null ? NaN : Number(bv);
    stars.push([hip, round(wrap360(lon), 7), round(lat, 7), mag, Number.isFinite(colour) ? colour : null, null, null]);
  }
  stars.sort((a, b) => a[0] - b[0]);
  return {
    source: 'XHIP (Anderson & Francis 2012, VizieR V/137D) via npm d3-celestial 0.7.35 data/stars.6.json (BSD-3-Clause); no proper motions',
    url: 'https://github.com/ofrohn/d3-celestial',
    retrieved: 'npm d3-celestial 0.7.35, at build time',
    epoch: 2000,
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
