// The frame and geometry of an archived HMI observation projected onto the Sun.
import { finite, own } from '../../shared/guards.js';
import * as Astronomy from '../../vendor/astronomy.js';
import { bodyFixedBasis, sunEarthAxes } from './science.js';

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const unit = (v) => { const n = Math.hypot(v[0], v[1], v[2]); return [v[0] / n, v[1] / n, v[2] / n]; };
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const toScene = (v) => [v[0], v[2], -v[1]];

export function solarImageBasis(seconds) {
  const time = Astronomy.MakeTime(new Date(seconds * 1000));
  const { north: n, earth } = sunEarthAxes(time);
  const front = toScene(earth);
  const pole = toScene(n);
  const along = dot(pole, front);
  const north = unit([pole[0] - along * front[0], pole[1] - along * front[1], pole[2] - along * front[2]]);
  const right = cross(north, front);
  const axes = bodyFixedBasis('sun', seconds);
  const local = (v) => axes.map((axis) => dot(v, axis));
  return { front: local(front), north: local(north), right: local(right) };
}

// Tiles of 2.4″ pixels, four of them making a 1,024-pixel composite.
const TILE_ARCSEC = 2.4;
const COMPOSITE = 1024;
const SUN_KM = 695700;

export function imageGeometry(metadata) {
  const scale = own(metadata, 'scale');
  const rsun = own(metadata, 'rsun');
  const dsun = own(metadata, 'dsun');
  if (!finite(scale) || scale < 0.1 || scale > 2) return null;
  if (!finite(rsun) || rsun < 1000 || rsun > 2000) return null;
  if (!finite(dsun) || dsun < 1e11 || dsun > 2e11) return null;
  for (const key of ['rotation', 'offsetX', 'offsetY']) if (own(metadata, key) !== 0) return null;
  return { radius: scale * rsun / TILE_ARCSEC / COMPOSITE, distance: dsun / 1000 / SUN_KM };
}
