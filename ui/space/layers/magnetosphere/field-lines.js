// Illustrative magnetosphere field lines around the Earth (+X away from the
// Sun, Earth radius 1): dipole loops stretched into a tail, squeezed by the
// modelled boundary and lit by packets that move with the solar-wind pressure.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { impactState } from '../cmes/impact-state.js';
import { magnetosphereResponse } from '../../data/magnetosphere-response.js';

const SHELLS = 4;
const PLANES = 12;
const SEGMENTS = 96;
const EASE_RATE = 2;
const RECOMPUTE_MS = 1000;

// A point of the field line of `shell` in the plane at angle `phi`, t from 0 to π.
export function fieldCurve(t, shell, phi) {
  const reach = 1.65 + 0.52 * shell;
  const start = Math.asin(Math.sqrt(1 / reach));
  const theta = start + ((Math.PI - 2 * start) * t) / Math.PI;
  const sin = Math.sin(theta);
  const radius = reach * sin * sin;
  const spread = radius * sin;
  const s = Math.max(0, (radius - 1) / (reach - 1));
  let x = spread * Math.cos(phi);
  x *= x > 0 ? 1 + 1.45 * s : 1 - 0.22 * s;
  return { x, y: radius * Math.cos(theta), z: spread * Math.sin(phi) };
}

function fieldGeometry() {
  const count = SHELLS * PLANES * SEGMENTS * 2;
  const position = new Float32Array(count * 3);
  const travel = new Float32Array(count * 2);
  let v = 0;
  const put = (p, shell, plane) => {
    position.set([p.x, p.y, p.z], v * 3);
    travel.set([(p.x + 2.6) / 10.5, 0.43 * plane + 0.7 * shell], v * 2);
    v += 1;
  };
  for (let shell = 0; shell < SHELLS; shell += 1)
    for (let plane = 0; plane < PLANES; plane += 1) {
      const phi = (plane / PLANES) * 2 * Math.PI;
      for (let i = 0; i < SEGMENTS; i += 1) {
        put(fieldCurve((i / SEGMENTS) * Math.PI, shell, phi), shell, plane);
        put(fieldCurve(((i + 1) / SEGMENTS) * Math.PI, shell, phi), shell, plane);
      }
    }
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(position, 3));
  geometry.setAttribute('travel', new THREE.BufferAttribute(travel, 2));
  return geometry;
}

const vertexShader = `
uniform float uCompression;
attribute vec2 travel;
varying vec2 vTravel;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vec3 p = position;
  // The day side is pushed in by the boundary, the tail drawn out.
  float day = clamp(-p.x / max(length(p), 1e-4), 0.0, 1.0);
  p *= mix(1.0, uCompression, day);
  if (p.x > 0.0) p.x /= uCompression;
  vTravel = travel;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(p, 1.0);
#include <logdepthbuf_vertex>
}`;

const fragmentShader = `
uniform vec3 uColor;
uniform float uOpacity;
uniform float uClock;
uniform float uFlow;
uniform float uContact;
varying vec2 vTravel;
#include <logdepthbuf_pars_fragment>
void main() {
#include <logdepthbuf_fragment>
  float packet = pow(0.5 + 0.5 * cos(21.0 * vTravel.x - 1.7 * uClock + vTravel.y), 10.0);
  float d = 8.0 * (vTravel.x - fract(0.065 * uClock));
  float wave = exp(-d * d);
  float alpha = uOpacity * (1.0 + 1.8 * uFlow * packet + 3.0 * uContact * wave);
  gl_FragColor = vec4(uColor, clamp(alpha, 0.0, 1.0));
}`;

function contactEnvelope(snapshot, time) {
  try {
    const envelope = own(impactState(snapshot, time), 'envelope');
    return Number.isFinite(envelope) ? Math.min(1, Math.max(0, envelope)) : 0;
  } catch {
    return 0;
  }
}

const toSeconds = (t) => (Number.isFinite(t) && t > 1e11 ? t / 1000 : t);

export function createMagneticField() {
  const material = new THREE.ShaderMaterial({
    vertexShader,
    fragmentShader,
    transparent: true,
    depthWrite: false,
    blending: THREE.AdditiveBlending,
  });
  // The host may tint and fade the lines like any three.js material; its
  // opacity is the lines' base alpha, 0.18 until the host sets one.
  material.color = new THREE.Color(0x65becd);
  material.opacity = 0.18;
  material.uniforms = {
    uColor: { get value() { return material.color; } },
    uOpacity: { get value() { return material.opacity; } },
    uClock: { value: 0 },
    uFlow: { value: 0 },
    uCompression: { value: 1 },
    uContact: { value: 0 },
  };
  const mesh = new THREE.LineSegments(fieldGeometry(), material);
  mesh.name = 'magnetic-field';
  mesh.frustumCulled = false;

  const value = { flow: 0, compression: 1, contact: 0 };
  const goal = { flow: 0, compression: 1, contact: 0 };
  let computedAt = -Infinity;
  let lastSnapshot = null;
  let lastFrame = null;

  function retarget(snapshot, time, cmeLayer) {
    const response = snapshot ? magnetosphereResponse(snapshot, time) : { valid: false };
    const valid = response.valid === true;
    goal.flow = valid ? Math.min(1, 0.15 + 0.08 * response.pressure) : 0;
    goal.compression = valid ? Math.min(1.14, Math.max(0.75, response.r0 / 10)) : 1;
    goal.contact = valid && cmeLayer ? contactEnvelope(snapshot, time) : 0;
  }

  const field = {
    mesh,
    get compression() {
      return value.compression;
    },
    update(snapshot, selectedTime, clock, reduced, cmeLayer) {
      const now = performance.now();
      const dt = lastFrame === null ? 0 : Math.min(0.25, Math.max(0, (now - lastFrame) / 1000));
      lastFrame = now;
      const time = toSeconds(selectedTime);
      if (snapshot !== lastSnapshot || now - computedAt >= RECOMPUTE_MS) {
        computedAt = now;
        lastSnapshot = snapshot;
        retarget(snapshot, time, cmeLayer === true);
      }
      const k = reduced ? 1 : 1 - Math.exp(-EASE_RATE * dt);
      for (const key of Object.keys(goal)) value[key] += (goal[key] - value[key]) * k;
      material.uniforms.uFlow.value = value.flow;
      material.uniforms.uCompression.value = value.compression;
      material.uniforms.uContact.value = value.contact;
      material.uniforms.uClock.value = reduced || !Number.isFinite(clock) ? 0 : clock;
    },
    clear() {
      lastSnapshot = null;
      computedAt = -Infinity;
      Object.assign(goal, { flow: 0, compression: 1, contact: 0 });
      Object.assign(value, goal);
      material.uniforms.uFlow.value = 0;
      material.uniforms.uCompression.value = 1;
      material.uniforms.uContact.value = 0;
    },
  };
  return field;
}
