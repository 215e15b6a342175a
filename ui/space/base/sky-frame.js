// Directions of the sky: catalogue stars at a date, the turn of the physical
// sky into the Sun-fixed educational frame, and the Milky Way map's coordinates.
import * as Astronomy from '../../vendor/astronomy.js';
import { sunFixedTurn } from './astronomy.js';

const CATALOG_EPOCH = 1991.25;
const J2000_UNIX = Date.UTC(2000, 0, 1, 12) / 1000;
const JULIAN_YEAR = 365.25 * 86400;
const MAS = Math.PI / (180 * 3600000);

export function decimalYear(seconds) {
  return 2000 + (seconds - J2000_UNIX) / JULIAN_YEAR;
}

// row: HIP, raDegrees, decDegrees, Vmag, B-V, pmRAmasYr (× cos δ), pmDEmasYr.
export function starDirection(row, year) {
  const ra = row[1] * Math.PI / 180;
  const dec = row[2] * Math.PI / 180;
  const base = [Math.cos(dec) * Math.cos(ra), Math.cos(dec) * Math.sin(ra), Math.sin(dec)];
  const pmRa = row[5];
  const pmDe = row[6];
  if (!Number.isFinite(pmRa) || !Number.isFinite(pmDe) || !Number.isFinite(year)) return base;
  const dt = (year - CATALOG_EPOCH) * MAS;
  const east = [-Math.sin(ra), Math.cos(ra), 0];
  const north = [-Math.sin(dec) * Math.cos(ra), -Math.sin(dec) * Math.sin(ra), Math.cos(dec)];
  const moved = [0, 1, 2].map((i) => base[i] + dt * (pmRa * east[i] + pmDe * north[i]));
  const length = Math.hypot(...moved);
  return moved.map((c) => c / length);
}

function quaternionOfBasis(x, y, z) {
  // Columns x, y, z of a rotation matrix; the standard trace-based conversion.
  const [m11, m21, m31] = x;
  const [m12, m22, m32] = y;
  const [m13, m23, m33] = z;
  const trace = m11 + m22 + m33;
  if (trace > 0) {
    const s = 0.5 / Math.sqrt(trace + 1);
    return { x: (m32 - m23) * s, y: (m13 - m31) * s, z: (m21 - m12) * s, w: 0.25 / s };
  }
  if (m11 > m22 && m11 > m33) {
    const s = 2 * Math.sqrt(1 + m11 - m22 - m33);
    return { x: 0.25 * s, y: (m12 + m21) / s, z: (m13 + m31) / s, w: (m32 - m23) / s };
  }
  if (m22 > m33) {
    const s = 2 * Math.sqrt(1 + m22 - m11 - m33);
    return { x: (m12 + m21) / s, y: 0.25 * s, z: (m23 + m32) / s, w: (m13 - m31) / s };
  }
  const s = 2 * Math.sqrt(1 + m33 - m11 - m22);
  return { x: (m13 + m31) / s, y: (m23 + m32) / s, z: 0.25 * s, w: (m21 - m12) / s };
}

let cached = null;

// Quaternion {x, y, z, w} turning scene directions of the physical sky into the educational frame.
export function educationalSkyQuaternion(seconds) {
  if (cached !== null && Math.abs(seconds - cached.seconds) < 1) return cached.quaternion;
  const time = Astronomy.MakeTime(new Date(seconds * 1000));
  const turn = sunFixedTurn(time);
  const rotation = Astronomy.Rotation_EQJ_ECT(time);
  const image = (x, y, z) => {
    const v = turn(Astronomy.RotateVector(rotation, new Astronomy.Vector(x, y, z, time)));
    return [v.x, v.y, v.z];
  };
  const quaternion = Object.freeze(quaternionOfBasis(image(1, 0, 0), image(0, 0, 1), image(0, -1, 0)));
  cached = { seconds, quaternion };
  return quaternion;
}

// Map coordinates {u, v} of a scene direction; right ascension 0 (scene +x) is the centre column.
export function skyUV(direction) {
  const [x, y, z] = Array.isArray(direction) ? direction : [direction?.x, direction?.y, direction?.z];
  const length = Math.hypot(x, y, z);
  if (!Number.isFinite(length) || length === 0) return null;
  const ra = Math.atan2(-z / length, x / length);
  const u = 0.5 - ra / (2 * Math.PI);
  return { u: u - Math.floor(u), v: 0.5 + Math.asin(Math.min(1, Math.max(-1, y / length))) / Math.PI };
}
