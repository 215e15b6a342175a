// The bright Hipparcos stars as points in their true directions for the
// selected date, the star search and star picks.
import { finite } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import * as Astronomy from '../../vendor/astronomy.js';
import { decimalYear, educationalSkyQuaternion, starDirection } from '../base/sky-frame.js';

export const STAR_RADIUS = 3500000;
const RECOMPUTE_SECONDS = 86400;
const PICK_COSINE = 0.999998;
const HIP_QUERY = /^(?:hip\s*)?(\d{1,6})$/i;


// Rows of the catalogue file that can be drawn: [HIP, ra, dec, V, B-V, pmRA, pmDE].
export function catalogRows(document) {
  const stars = document !== null && typeof document === 'object' && Object.hasOwn(document, 'stars') ? document.stars : null;
  if (!Array.isArray(stars)) return [];
  const rows = [];
  for (const row of stars) {
    if (!Array.isArray(row) || row.length < 4) continue;
    const [hip, ra, dec, magnitude] = row;
    if (!Number.isInteger(hip) || hip <= 0 || !finite(ra) || !finite(dec) || Math.abs(dec) > 90 || !finite(magnitude)) continue;
    rows.push([hip, ra, dec, magnitude, row[4], row[5], row[6]]);
  }
  return rows;
}

// EQJ (x, y, z) in scene axes: (x, z, -y).
const toScene = (v) => [v[0], v[2], -v[1]];

// Scene directions × radius of every row at a Unix time, into `out`.
export function starPositions(rows, seconds, out = new Float32Array(rows.length * 3)) {
  const year = decimalYear(seconds);
  rows.forEach((row, i) => {
    const [x, y, z] = toScene(starDirection(row, year));
    out[i * 3] = x * STAR_RADIUS;
    out[i * 3 + 1] = y * STAR_RADIUS;
    out[i * 3 + 2] = z * STAR_RADIUS;
  });
  return out;
}

// The catalogue number a search text asks for, or null.
export function hipQuery(text) {
  const match = HIP_QUERY.exec(String(text ?? '').trim());
  return match ? Number(match[1]) : null;
}

export function findStar(rows, byNumber, text, seconds) {
  const hip = hipQuery(text);
  if (hip === null || !byNumber.has(hip)) return null;
  const row = rows[byNumber.get(hip)];
  const [x, y, z] = toScene(starDirection(row, decimalYear(finite(seconds) ? seconds : Date.now() / 1000)));
  return { id: row[0], magnitude: row[3], direction: new THREE.Vector3(x, y, z), constellation: constellationOf(row) };
}

function constellationOf(row) {
  try {
    return Astronomy.Constellation(row[1] / 15, row[2]).name;
  } catch {
    return 'unknown constellation';
  }
}

export function starPickText(row) {
  return {
    title: `HIP ${row[0]}`,
    text: `OBSERVED CATALOG · ESA Hipparcos (1997), ICRS epoch J1991.25. V magnitude ${row[3]}. Constellation: ${constellationOf(row)}. Proper motion propagated linearly; annual parallax, aberration and perspective acceleration are not applied. Sky directions only, not stellar distances. Point brightness and colour are illustrative.`,
  };
}

const VERTEX = `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute float magnitude;
varying float vBrightness;
void main() {
  vec4 viewPosition = modelViewMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * viewPosition;
  #include <logdepthbuf_vertex>
  gl_PointSize = clamp(5.0 - 0.55 * magnitude, 1.0, 6.0);
  vBrightness = clamp(pow(10.0, -0.15 * (magnitude - 1.0)), 0.15, 1.0);
}`;

const FRAGMENT = `
#include <logdepthbuf_pars_fragment>
varying float vBrightness;
void main() {
  #include <logdepthbuf_fragment>
  float r = length(gl_PointCoord - vec2(0.5));
  float alpha = vBrightness * (1.0 - smoothstep(0.05, 0.5, r));
  if (alpha <= 0.0) discard;
  gl_FragColor = vec4(0.84, 0.9, 1.0, alpha);
}`;

async function loadCatalog() {
  try {
    const reply = await fetch('./assets/hipparcos-bright.json');
    return reply.ok ? catalogRows(await reply.json()) : [];
  } catch {
    return [];
  }
}

export async function createCatalogStars(scene) {
  const rows = await loadCatalog();
  const byNumber = new Map(rows.map((row, i) => [row[0], i]));
  const positions = new Float32Array(rows.length * 3);
  const geometry = new THREE.BufferGeometry();
  const positionAttribute = new THREE.BufferAttribute(positions, 3);
  geometry.setAttribute('position', positionAttribute);
  geometry.setAttribute('magnitude', new THREE.BufferAttribute(Float32Array.from(rows, (row) => row[3]), 1));
  const material = new THREE.ShaderMaterial({ vertexShader: VERTEX, fragmentShader: FRAGMENT, transparent: true, depthWrite: false });
  const points = new THREE.Points(geometry, material);
  points.name = 'catalog-stars';
  points.frustumCulled = false;
  points.renderOrder = -10;
  points.visible = false;
  scene.add?.(points);

  let computedAt = NaN;
  const inverse = new THREE.Quaternion();
  const local = new THREE.Vector3();

  // In the educational scene the sky turns with the Sun-fixed frame.
  const update = ({ seconds, camera, inSpace, physical }) => {
    const educational = !physical;
    points.visible = Boolean(inSpace) && rows.length > 0;
    if (!points.visible || !finite(seconds)) return;
    if (!(Math.abs(seconds - computedAt) < RECOMPUTE_SECONDS)) {
      starPositions(rows, seconds, positions);
      positionAttribute.needsUpdate = true;
      geometry.computeBoundingSphere();
      computedAt = seconds;
    }
    points.position.copy(camera.position);
    points.scale.setScalar((camera.far * 0.875) / STAR_RADIUS);
    if (educational) {
      const q = educationalSkyQuaternion(seconds);
      points.quaternion.set(q.x, q.y, q.z, q.w);
    } else points.quaternion.identity();
  };

  const pick = (ray) => {
    if (!points.visible || !ray?.direction) return null;
    inverse.copy(points.quaternion).invert();
    local.copy(ray.direction).normalize().applyQuaternion(inverse);
    let best = -1;
    let bestCosine = PICK_COSINE;
    for (let i = 0; i < rows.length; i++) {
      const x = positions[i * 3];
      const y = positions[i * 3 + 1];
      const z = positions[i * 3 + 2];
      const cosine = (x * local.x + y * local.y + z * local.z) / Math.hypot(x, y, z);
      if (cosine > bestCosine) {
        bestCosine = cosine;
        best = i;
      }
    }
    return best < 0 ? null : starPickText(rows[best]);
  };

  return {
    find: (text, seconds) => findStar(rows, byNumber, text, seconds),
    update,
    pick,
    get count() {
      return rows.length;
    },
    points,
  };
}
