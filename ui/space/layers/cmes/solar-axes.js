// The Sun's axes in the educational layout and a heliographic direction in them.
import * as THREE from '../../../vendor/three.module.js';
import { astronomy } from '../../base/astronomy.js';
import { toVector as vector } from './geometry.js';

// The Sun's axes in the educational frame at a time: its rotation axis, the
// Sun–Earth direction (+X) without its north part, and west = north × central.
const axesCache = new Map();
export function solarAxes(seconds) {
  const hour = Math.round(seconds / 3600);
  let axes = axesCache.get(hour);
  if (!axes) {
    let north = new THREE.Vector3(0, 1, 0);
    try {
      const n = astronomy(new Date(hour * 3600 * 1000)).sunNorth;
      const v = vector(n);
      if (v && v.lengthSq() > 0) north = v.normalize();
    } catch {
      // Outside the library's dates the ecliptic pole stands in.
    }
    const central = new THREE.Vector3(1, 0, 0).addScaledVector(north, -north.x).normalize();
    axes = { north, central, west: new THREE.Vector3().crossVectors(north, central) };
    if (axesCache.size >= 64) axesCache.delete(axesCache.keys().next().value);
    axesCache.set(hour, axes);
  }
  return axes;
}

export function educationalDirection(axes, lon, lat) {
  return new THREE.Vector3()
    .addScaledVector(axes.central, Math.cos(lat) * Math.cos(lon))
    .addScaledVector(axes.west, Math.cos(lat) * Math.sin(lon))
    .addScaledVector(axes.north, Math.sin(lat))
    .normalize();
}
