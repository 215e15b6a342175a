// The IAU constellation boundaries as faint lines on the sky of the
// true-scale view; the host activates them only in physical mode.
import { finite } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import * as Astronomy from '../../vendor/astronomy.js';
import { SPACE_BOUNDARIES, listen } from '../../shared/events.js';

export const BOUNDARY_RADIUS = 3400000;
// The epoch of the library's own constellation lookup (UT days from J2000).
const B1875 = -45655.74141261017;


// Vertices of one ring, [longitude, latitude] pairs of finite numbers; null otherwise.
function ringOf(value) {
  if (!Array.isArray(value) || value.length < 2) return null;
  const ring = [];
  for (const vertex of value) {
    if (!Array.isArray(vertex) || vertex.length < 2 || !finite(vertex[0]) || !finite(vertex[1]) || Math.abs(vertex[1]) > 90) return null;
    ring.push([vertex[0], vertex[1]]);
  }
  return ring;
}

// The groups of the boundary file as a Map of abbreviation to ring.
export function boundaryRings(document) {
  const groups = document !== null && typeof document === 'object' && Object.hasOwn(document, 'groups') ? document.groups : null;
  const rings = new Map();
  if (groups === null || typeof groups !== 'object') return rings;
  for (const name of Object.keys(groups)) {
    const ring = ringOf(groups[name]);
    if (ring) rings.set(name, ring);
  }
  return rings;
}

// Points along one edge, about one per degree, interpolated in longitude and
// latitude with the longitude step wrapped into -180..180.
export function edgePoints([a0, b0], [a1, b1]) {
  let da = a1 - a0;
  da -= 360 * Math.round(da / 360);
  const db = b1 - b0;
  const pieces = Math.max(1, Math.ceil(Math.max(Math.abs(da), Math.abs(db))));
  const points = [];
  for (let i = 0; i <= pieces; i++) points.push([a0 + (da * i) / pieces, b0 + (db * i) / pieces]);
  return points;
}

// B1875 equatorial degrees to a scene unit vector of the J2000 sky.
export function b1875Turn() {
  const rotation = Astronomy.Rotation_EQD_EQJ(new Astronomy.AstroTime(B1875));
  const time = new Astronomy.AstroTime(B1875);
  const rad = Math.PI / 180;
  return ([a, b]) => {
    const v = Astronomy.RotateVector(rotation, new Astronomy.Vector(Math.cos(b * rad) * Math.cos(a * rad), Math.cos(b * rad) * Math.sin(a * rad), Math.sin(b * rad), time));
    return [v.x, v.z, -v.y];
  };
}

// Line-segment coordinates of every ring edge at the boundary radius, and each ring's mean direction.
export function boundaryGeometry(rings) {
  const turn = b1875Turn();
  const coordinates = [];
  const centres = new Map();
  for (const [name, ring] of rings) {
    const sum = [0, 0, 0];
    for (let i = 0; i < ring.length; i++) {
      const from = ring[i];
      const to = ring[(i + 1) % ring.length];
      const points = edgePoints(from, to).map(turn);
      for (let k = 0; k + 1 < points.length; k++) coordinates.push(...points[k].map((c) => c * BOUNDARY_RADIUS), ...points[k + 1].map((c) => c * BOUNDARY_RADIUS));
      const v = turn(from);
      sum[0] += v[0];
      sum[1] += v[1];
      sum[2] += v[2];
    }
    const length = Math.hypot(...sum);
    if (length > 0) centres.set(name, new THREE.Vector3(sum[0] / length, sum[1] / length, sum[2] / length));
  }
  return { coordinates, centres };
}

async function loadRings() {
  try {
    const reply = await fetch('./assets/iau-boundaries.json');
    return reply.ok ? boundaryRings(await reply.json()) : new Map();
  } catch {
    return new Map();
  }
}

export async function createConstellations(scene) {
  const { coordinates, centres } = boundaryGeometry(await loadRings());
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(coordinates, 3));
  const material = new THREE.LineBasicMaterial({ color: 0x5090a6, transparent: true, opacity: 0.2, depthWrite: false });
  const lines = new THREE.LineSegments(geometry, material);
  lines.name = 'constellation-boundaries';
  lines.frustumCulled = false;
  lines.renderOrder = -20;
  lines.visible = false;
  scene.add?.(lines);
  let enabled = false;
  listen(SPACE_BOUNDARIES, (event) => {
    enabled = event.detail === true;
  });

  // The boundaries belong to the true sky: physical proportions only.
  const update = ({ camera, inSpace, physical }) => {
    lines.visible = enabled && Boolean(inSpace && physical) && coordinates.length > 0;
    if (lines.visible) lines.position.copy(camera.position);
  };

  return { update, centres: Object.fromEntries(centres), lines };
}
