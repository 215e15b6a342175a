// Meshes at two levels of detail in one geometry: software GL pays for every
// triangle, and a small or a low-quality mesh looks the same with far fewer.
// Both levels sit in one buffer and the draw range picks one, so the renderer
// holds the same geometries whichever is drawn.
import * as THREE from '../../vendor/three.module.js';

// Below this radius on screen (device pixels) a sphere's coarse level is
// drawn: its 48 sides leave the outline within half a pixel of a circle there.
export const COARSE_BELOW_PIXELS = 200;

// One indexed geometry holding `levels` (indexed geometries with the same
// attributes) one after the other; `ranges[i]` is level i's [start, count].
// The first level is drawn until `use` picks another.
export function levelGeometry(levels) {
  const geometry = new THREE.BufferGeometry();
  for (const name of Object.keys(levels[0].attributes)) {
    const parts = levels.map((g) => g.attributes[name]);
    const array = new Float32Array(parts.reduce((n, a) => n + a.array.length, 0));
    let at = 0;
    for (const a of parts) {
      array.set(a.array, at);
      at += a.array.length;
    }
    geometry.setAttribute(name, new THREE.BufferAttribute(array, parts[0].itemSize));
  }
  const ranges = [];
  const index = new Uint32Array(levels.reduce((n, g) => n + g.index.count, 0));
  let at = 0;
  let offset = 0;
  for (const g of levels) {
    const source = g.index.array;
    for (let i = 0; i < source.length; i += 1) index[at + i] = source[i] + offset;
    ranges.push([at, source.length]);
    at += source.length;
    offset += g.attributes.position.count;
    g.dispose();
  }
  geometry.setIndex(new THREE.BufferAttribute(index, 1));
  geometry.setDrawRange(...ranges[0]);
  return {
    geometry,
    ranges,
    use(level) {
      const [start, count] = ranges[level];
      if (geometry.drawRange.start !== start || geometry.drawRange.count !== count) geometry.setDrawRange(start, count);
    },
  };
}

// A sphere, fine and coarse ([width, height] segments); `choose(pixels)` draws
// the level that suits its radius on screen.
export function detailedSphere(radius, fine, coarse) {
  const levels = levelGeometry([fine, coarse].map(([w, h]) => new THREE.SphereGeometry(radius, w, h)));
  levels.geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(), radius);
  return { ...levels, choose: (pixels) => levels.use(pixels < COARSE_BELOW_PIXELS ? 1 : 0) };
}

const centre = new THREE.Vector3();
// The radius on screen, in device pixels, of a sphere of `radius` (world units)
// around `at` (a point {x, y, z}), seen through a perspective camera; Infinity
// from inside it, 0 for a sphere that is not there.
export function screenRadius(camera, at, radius, heightPixels) {
  if (!at || !Number.isFinite(radius) || !(radius > 0)) return 0;
  const d = camera.position.distanceTo(centre.set(at.x, at.y, at.z));
  if (!Number.isFinite(d)) return 0;
  if (!(d > radius)) return Infinity;
  const angular = Math.asin(radius / d);
  return (Math.tan(angular) / Math.tan(THREE.MathUtils.degToRad(camera.fov) / 2)) * (heightPixels / 2);
}
