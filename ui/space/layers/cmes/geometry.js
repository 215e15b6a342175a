// Small helpers the CME layers share: vectors from outside values, ray and
// sphere crossings, and the snapshot and layer switch they follow.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_LAYERS, listen } from '../../../shared/events.js';

// A Vector3 from a Vector3, {x, y, z} or [x, y, z] of finite numbers, else null.
export function toVector(v) {
  const c = Array.isArray(v) ? v : [own(v, 'x'), own(v, 'y'), own(v, 'z')];
  return c.length === 3 && c.every(finite) ? new THREE.Vector3(c[0], c[1], c[2]) : null;
}

// The origin and unit direction of a Ray or a Raycaster, else null.
export function rayParts(ray) {
  const r = own(ray, 'ray') ?? ray;
  const from = toVector(own(r, 'origin'));
  const along = toVector(own(r, 'direction'));
  if (!from || !along || !(along.lengthSq() > 0)) return null;
  return { from, along: along.normalize() };
}

// The distances (near, far) where a unit ray crosses a sphere, or null.
export function sphereCrossings({ from, along }, centre, radius) {
  const offset = from.clone().sub(centre);
  const b = offset.dot(along);
  const disc = b * b - (offset.lengthSq() - radius * radius);
  if (disc < 0) return null;
  const root = Math.sqrt(disc);
  return [-b - root, -b + root];
}

// The latest "cv-solar-data" snapshot (none after a session clear) and the cme layer switch.
export function followCmeInputs() {
  const inputs = { snapshot: null, layerOn: true };
  listen(SOLAR_DATA, (e) => {
    inputs.snapshot = e.detail;
  });
  listen(SPACE_LAYERS, (e) => {
    inputs.layerOn = own(e.detail, 'cme') !== false;
  });
  listen(PULSE_SESSION_CLEARED, () => {
    inputs.snapshot = null;
  });
  return inputs;
}
