// The numerical core of the physical-scale space view: body table, analytical
// ephemeris, body frames, CME launch direction, magnetopause model and feed provenance.
import { finite, own } from '../../shared/guards.js';
import * as Astronomy from '../../vendor/astronomy.js';
import { classifications, recent } from './solar-data.js';

const { Body } = Astronomy;

export const AU_KM = 149597870.7;
export const EARTH_KM = 6371.0084;
export const C_KM_S = 299792.458;

const freezeRows = (rows) => Object.freeze(rows.map((row) => Object.freeze(row)));

export const bodies = freezeRows([
  { id: 'sun', name: 'Sun', radius: 695700, color: 0xffd99a },
  { id: 'mercury', name: 'Mercury', radius: 2439.4, color: 0x9a938b },
  { id: 'venus', name: 'Venus', radius: 6051.8, color: 0xe5c28c },
  { id: 'earth', name: 'Earth', radius: 6371.0084, color: 0x608fc2 },
  { id: 'moon', name: 'Moon', radius: 1737.4, color: 0xb6b4ae },
  { id: 'mars', name: 'Mars', radius: 3389.5, color: 0xb46a44 },
  { id: 'jupiter', name: 'Jupiter', radius: 69911, color: 0xc0a17d },
  { id: 'saturn', name: 'Saturn', radius: 58232, color: 0xd5bd87 },
  { id: 'uranus', name: 'Uranus', radius: 25362, color: 0x9eced1 },
  { id: 'neptune', name: 'Neptune', radius: 24622, color: 0x497ed1 },
  { id: 'pluto', name: 'Pluto', radius: 1188.3, color: 0xb19d8c },
]);

export const extraBodies = freezeRows([
  { id: 'ceres', name: 'Ceres', radius: 469.7 },
  { id: 'vesta', name: 'Vesta', radius: 261.385 },
  { id: 'eros', name: 'Eros', radius: 8.42 },
  { id: 'eris', name: 'Eris', radius: 1200 },
  { id: 'makemake', name: 'Makemake', radius: 714 },
  { id: 'haumea', name: 'Haumea', radius: 715 },
  { id: 'io', name: 'Io', radius: 1821.49 },
  { id: 'europa', name: 'Europa', radius: 1560.8 },
  { id: 'ganymede', name: 'Ganymede', radius: 2631.2 },
  { id: 'callisto', name: 'Callisto', radius: 2410.3 },
  { id: 'titan', name: 'Titan', radius: 2575.5 },
  { id: 'enceladus', name: 'Enceladus', radius: 252.3 },
  { id: 'triton', name: 'Triton', radius: 1352.6 },
  { id: 'charon', name: 'Charon', radius: 606 },
]);

const libraryBody = Object.freeze({
  sun: Body.Sun, mercury: Body.Mercury, venus: Body.Venus, earth: Body.Earth, moon: Body.Moon, mars: Body.Mars,
  jupiter: Body.Jupiter, saturn: Body.Saturn, uranus: Body.Uranus, neptune: Body.Neptune, pluto: Body.Pluto,
});

export const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const norm = (v) => Math.hypot(v[0], v[1], v[2]);
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const scale = (v, s) => [v[0] * s, v[1] * s, v[2] * s];
const unit = (v) => scale(v, 1 / norm(v));
const array = (v) => [v.x, v.y, v.z];
// EQJ (x, y, z) in scene axes, y up.
const toScene = (v) => [v[0], v[2], -v[1]];

const MIN_YEAR = 1700;
const MAX_YEAR = 2200;

function libraryTime(seconds) {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds)) throw new Error('Invalid UTC time');
  const date = new Date(seconds * 1000);
  const year = date.getUTCFullYear();
  if (!Number.isFinite(year) || year < MIN_YEAR || year > MAX_YEAR) {
    throw new Error('Ephemeris date outside supported 1700–2200 range');
  }
  return Astronomy.MakeTime(date);
}

const unixOf = (time) => time.date.getTime() / 1000;

export function ephemeris(seconds, options = {}) {
  const apparent = options.apparent === true;
  const observer = options.observer === undefined ? 'earth' : options.observer;
  const time = libraryTime(seconds);
  const positions = {};
  for (const { id } of bodies) positions[id] = scale(array(Astronomy.HelioVector(libraryBody[id], time)), AU_KM);
  const result = {
    positions,
    apparent,
    observer,
    time: { utc: time.date.toISOString(), utDays: time.ut, ttDays: time.tt },
    frame: 'Heliocentric EQJ (J2000)',
    classification: 'MODELLED',
    model: 'Astronomy Engine 2.1.19',
    note: 'Analytical ephemeris; not a live JPL Horizons response. UTC→UT/TT uses the library Delta-T model; TDB is not supplied.',
  };
  if (!apparent) return result;
  if (typeof observer !== 'string' || !Object.hasOwn(libraryBody, observer)) throw new Error('Unsupported observer');
  const origin = positions[observer];
  const seen = { [observer]: origin };
  const emitted = { [observer]: seconds };
  for (const { id } of bodies) {
    if (id === observer) continue;
    const back = Astronomy.BackdatePosition(time, libraryBody[observer], libraryBody[id], true);
    const offset = scale(array(back), AU_KM);
    seen[id] = [origin[0] + offset[0], origin[1] + offset[1], origin[2] + offset[2]];
    emitted[id] = unixOf(back.t);
  }
  result.positions = seen;
  result.emitted = emitted;
  result.frame = `Apparent EQJ directions from ${observer} centre, placed relative to the observer at reception`;
  return result;
}

export function renderVector(position, origin) {
  return scale(toScene(sub(position, origin)), 1 / EARTH_KM);
}

export function earthFixedBasis(seconds) {
  const time = libraryTime(seconds);
  const g = Astronomy.SiderealTime(time) * Math.PI / 12;
  const rotation = Astronomy.Rotation_EQD_EQJ(time);
  const axis = ([x, y, z]) => toScene(array(Astronomy.RotateVector(rotation, new Astronomy.Vector(x, y, z, time))));
  return [axis([Math.cos(g), Math.sin(g), 0]), axis([0, 0, 1]), axis([Math.sin(g), -Math.cos(g), 0])];
}

export function bodyFixedBasis(id, seconds) {
  if (id === 'earth') return earthFixedBasis(seconds);
  if (!Object.hasOwn(libraryBody, id)) return null;
  const time = libraryTime(seconds);
  const axis = Astronomy.RotationAxis(libraryBody[id], time);
  const rad = Math.PI / 180;
  const ra = axis.ra * 15 * rad;
  const dec = axis.dec * rad;
  const w = axis.spin * rad;
  const node = [-Math.sin(ra), Math.cos(ra), 0];
  const pole = [Math.cos(dec) * Math.cos(ra), Math.cos(dec) * Math.sin(ra), Math.sin(dec)];
  const east = [-Math.sin(dec) * Math.cos(ra), -Math.sin(dec) * Math.sin(ra), Math.cos(dec)];
  const prime = [0, 1, 2].map((i) => node[i] * Math.cos(w) + east[i] * Math.sin(w));
  const third = [0, 1, 2].map((i) => node[i] * Math.sin(w) - east[i] * Math.cos(w));
  return [toScene(prime), toScene(pole), toScene(third)];
}

// The Sun's north pole and Earth's direction, both EQJ unit vectors, at a library time.
export function sunEarthAxes(time) {
  const north = unit(array(Astronomy.RotationAxis(Body.Sun, time).north));
  const earth = unit(array(Astronomy.HelioVector(Body.Earth, time)));
  return { north, earth };
}

// Heliographic Stonyhurst directions at a Unix time: (longitude, latitude) in
// degrees to scene unit vectors. Longitude 0 points at Earth, west = north × Earth.
export function heliographicDirections(seconds) {
  const { north: n, earth } = sunEarthAxes(libraryTime(seconds));
  const x = unit(sub(earth, scale(n, dot(earth, n))));
  const y = cross(n, x);
  const rad = Math.PI / 180;
  return (longitude, latitude) => {
    const lat = latitude * rad;
    const lon = longitude * rad;
    return toScene([0, 1, 2].map((i) => x[i] * Math.cos(lat) * Math.cos(lon) + y[i] * Math.cos(lat) * Math.sin(lon) + n[i] * Math.sin(lat)));
  };
}

export function cmeLaunchDirection(event) {
  return heliographicDirections(event?.referenceTime)(Number(event.longitude), Number(event.latitude));
}


export function protonPressure(density, speed) {
  if (!finite(density) || !(density > 0 && density <= 1000)) return null;
  if (!finite(speed) || !(speed > 0 && speed <= 5000)) return null;
  return 1.67262192369e-6 * density * speed * speed;
}

export function shue98(bz, pressure, theta) {
  if (!finite(bz) || Math.abs(bz) > 100) return null;
  if (!finite(pressure) || pressure < 0.1 || pressure > 100) return null;
  if (!finite(theta) || theta < 0 || theta > 150 * Math.PI / 180) return null;
  const r0 = (10.22 + 1.29 * Math.tanh(0.184 * (bz + 8.14))) * pressure ** (-1 / 6.6);
  const alpha = (0.58 - 0.007 * bz) * (1 + 0.024 * Math.log(pressure));
  return {
    radius: r0 * (2 / (1 + Math.cos(theta))) ** alpha,
    r0,
    alpha,
    classification: 'MODELLED',
    model: 'Shue et al. (1998)',
    note: 'Axisymmetric empirical boundary, not field lines or an MHD simulation. L1 proton pressure; no propagation-delay correction. Tail truncated at 150°.',
  };
}

function sampleTime(data, selected) {
  if (Array.isArray(data)) {
    for (let i = data.length - 1; i >= 0; i -= 1) {
      const t = own(data[i], 't');
      if (recent(t, selected, Infinity, 0)) return t;
    }
    return null;
  }
  const t = own(data, 't');
  return finite(t) ? t : null;
}

export function provenance(feed, id, selected) {
  const own_ = own(feed, 'classification');
  const classification = typeof own_ === 'string' && own_ ? own_ : (Object.hasOwn(classifications, id) ? classifications[id] : 'OBSERVED');
  const checked = own(feed, 'checked');
  const error = own(feed, 'error');
  return {
    source: id,
    classification,
    sampleTime: sampleTime(own(feed, 'data'), selected),
    retrieved: checked === undefined ? null : checked,
    error: error === undefined ? null : error,
    uncertainty: 'Not supplied by this feed; no numerical confidence inferred.',
  };
}
