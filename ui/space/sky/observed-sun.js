// An archived HMI observation laid onto the Earth-facing hemisphere of the
// true-scale Sun, shown only at the snapshot time it was taken.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { imageGeometry, solarImageBasis } from '../data/image-geometry.js';
import { PULSE_SESSION_CLEARED, SOLAR_OBSERVATION, listen } from '../../shared/events.js';

const NEAR_LIMB = 0.15;
const FULL = 0.25;
const TILE = 512;
const TILE_PREFIX = 'data:image/png;base64,';
// The Sun visual's own surface, which stays under the projection; its corona,
// loops and markers go while the observation shows.
const PHOTOSPHERE = 'sun';

const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const smoothstep = (a, b, x) => {
  const t = Math.min(1, Math.max(0, (x - a) / (b - a)));
  return t * t * (3 - 2 * t);
};

// The image point and opacity of the surface normal n (Sun body-fixed frame),
// or null where the point is too near the limb to be drawn. The shader below
// computes the same.
export function observationPoint(n, frame, imageRadius = 0.39, distance = 215) {
  const z = dot(n, frame.front);
  if (!(z >= NEAR_LIMB)) return null;
  const p = Math.sqrt(distance * distance - 1) / (distance - z);
  return {
    u: 0.5 + imageRadius * p * dot(n, frame.right),
    v: 0.5 + imageRadius * p * dot(n, frame.north),
    alpha: smoothstep(NEAR_LIMB, FULL, z),
  };
}

const vertexShader = `varying vec3 vNormal;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vNormal = normalize(position);
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
#include <logdepthbuf_vertex>
}`;

const fragmentShader = `uniform sampler2D map;
uniform vec3 front;
uniform vec3 north;
uniform vec3 right;
uniform float imageRadius;
uniform float distance;
varying vec3 vNormal;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
  vec3 n = normalize(vNormal);
  float z = dot(n, front);
  if (z < ${NEAR_LIMB.toFixed(2)}) discard;
  float p = sqrt(distance * distance - 1.0) / (distance - z);
  vec2 uv = 0.5 + imageRadius * p * vec2(dot(n, right), dot(n, north));
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) discard;
  gl_FragColor = vec4(texture2D(map, uv).rgb, smoothstep(${NEAR_LIMB.toFixed(2)}, ${FULL.toFixed(2)}, z));
}`;

// "2026-12-18T10:00:00.000Z" → "2026-12-18 10:00:00 UTC".
export function badgeTime(seconds) {
  return new Date(seconds * 1000).toISOString().replace('T', ' ').replace('.000Z', ' UTC');
}

function badgeElement() {
  let badge = document.getElementById('solar-observation-badge');
  if (!badge) {
    badge = document.createElement('p');
    badge.id = 'solar-observation-badge';
    badge.className = 'solar-observation-badge';
    badge.setAttribute('role', 'status');
    document.body.append(badge);
  }
  badge.hidden = true;
  return badge;
}

function decodeTile(url) {
  const image = new Image();
  image.src = url;
  return image.decode().then(() => image);
}

// The reply's projection inputs, or null when it cannot be projected.
export function projectable(reply) {
  if (own(reply, 'channel') !== 'hmi') return null;
  const observed = own(reply, 'observed');
  const tiles = own(reply, 'tiles');
  const geometry = imageGeometry(own(reply, 'metadata'));
  if (!geometry || typeof observed !== 'number' || !Number.isFinite(observed)) return null;
  if (!Array.isArray(tiles) || tiles.length !== 4 || !tiles.every((t) => typeof t === 'string' && t.startsWith(TILE_PREFIX))) return null;
  return { observed, tiles: tiles.slice(), geometry };
}

export function createObservedSun(sunMesh) {
  const uniforms = {
    map: { value: null },
    front: { value: new THREE.Vector3(0, 0, 1) },
    north: { value: new THREE.Vector3(0, 1, 0) },
    right: { value: new THREE.Vector3(1, 0, 0) },
    imageRadius: { value: 0.39 },
    distance: { value: 215 },
  };
  const mesh = new THREE.Mesh(
    new THREE.SphereGeometry(1.251, 64, 40),
    new THREE.ShaderMaterial({ uniforms, vertexShader, fragmentShader, transparent: true, depthWrite: false }),
  );
  mesh.visible = false;
  mesh.name = 'observed-sun';
  sunMesh.add(mesh);
  const badge = badgeElement();
  let current = null;
  let generation = 0;
  let hidden = null;

  function showOwnChildren() {
    if (!hidden) return;
    for (const [child, visible] of hidden) child.visible = visible;
    hidden = null;
  }

  function clear() {
    generation += 1;
    current = null;
    mesh.visible = false;
    badge.hidden = true;
    badge.textContent = '';
    showOwnChildren();
    const texture = uniforms.map.value;
    uniforms.map.value = null;
    texture?.dispose();
  }

  async function show(reply) {
    clear();
    const input = projectable(reply);
    if (!input) return;
    const ticket = generation;
    try {
      const images = await Promise.all(input.tiles.map(decodeTile));
      if (ticket !== generation) return;
      const canvas = document.createElement('canvas');
      canvas.width = 2 * TILE;
      canvas.height = 2 * TILE;
      const context = canvas.getContext('2d');
      images.forEach((image, i) => context.drawImage(image, (i % 2) * TILE, Math.floor(i / 2) * TILE, TILE, TILE));
      const basis = solarImageBasis(input.observed);
      const texture = new THREE.CanvasTexture(canvas);
      texture.colorSpace = THREE.SRGBColorSpace;
      uniforms.map.value = texture;
      uniforms.front.value.set(...basis.front);
      uniforms.north.value.set(...basis.north);
      uniforms.right.value.set(...basis.right);
      uniforms.imageRadius.value = input.geometry.radius;
      uniforms.distance.value = input.geometry.distance;
      current = input;
      badge.textContent = `OBSERVED · NASA SDO/HMI · ${badgeTime(input.observed)} · Visible hemisphere only; Earth-view projection approximate.`;
    } catch {
      if (ticket === generation) clear();
    }
  }

  const removers = [
    listen(SOLAR_OBSERVATION, (e) => {
      show(e.detail);
    }),
    listen(PULSE_SESSION_CLEARED, clear),
  ];

  return {
    mesh,
    // Removes its listeners.
    dispose() {
      for (const remove of removers.splice(0)) remove();
    },
    // time: Unix seconds of the selected clock.
    update(time, active) {
      const on = Boolean(current) && active && Math.abs(time - current.observed) <= 1;
      mesh.visible = on;
      badge.hidden = !on;
      if (on && !hidden) {
        hidden = [];
        for (const child of sunMesh.children) {
          if (child === mesh || child.name === PHOTOSPHERE) continue;
          hidden.push([child, child.visible]);
          child.visible = false;
        }
      } else if (!on) showOwnChildren();
    },
  };
}
