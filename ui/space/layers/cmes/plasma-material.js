// The ribbon geometry and shader of the eruption plumes: per slot 72 ribbons
// arching over a launch site, of 32 segments, or 16 while the Sun is small on
// screen. Artwork only. Software GL pays for every instance and every thin
// triangle, so every slot's ribbons sit in one plain buffer, each vertex
// carrying its ribbon's seeds and its slot; a slot's placement and style are
// uniforms. Each level's index holds first the even ribbons of every slot,
// slot by slot, then the odd ones: the slots in use are one range of each
// half, and low quality draws only the first.
import * as THREE from '../../../vendor/three.module.js';
import { ribbonSeeds } from './plasma-style.js';

export const RIBBONS = 72;
export const SEGMENTS = 32;
// Segments per ribbon at each level of detail, finest first.
export const SEGMENT_LEVELS = [SEGMENTS, 16];
export const SLOT_INDICES = RIBBONS * SEGMENTS * 6;
const slotIndices = (segments) => RIBBONS * segments * 6;

// The index ranges [start, count] that draw the first `used` of `slots` slots
// at `level`: every ribbon, or at low quality every other one.
export function plasmaRanges(slots, used, low, level = 0) {
  let base = 0;
  for (let l = 0; l < level; l += 1) base += slots * slotIndices(SEGMENT_LEVELS[l]);
  const half = slotIndices(SEGMENT_LEVELS[level]) / 2;
  const count = used * half;
  if (low) return [[base, count]];
  // With every slot in use the two halves meet: one draw, not two.
  return used === slots ? [[base, 2 * count]] : [[base, count], [base + slots * half, count]];
}

export function createPlasmaGeometry(slots = 1) {
  const geometry = new THREE.BufferGeometry();
  const vertices = SEGMENT_LEVELS.reduce((n, segments) => n + slots * RIBBONS * (segments + 1) * 2, 0);
  const strip = new Float32Array(vertices * 2);
  const ribbon = new Float32Array(vertices * 4);
  const slot = new Float32Array(vertices);
  const index = new Uint32Array(SEGMENT_LEVELS.reduce((n, segments) => n + slots * slotIndices(segments), 0));
  let v = 0;
  let k = 0;
  for (const segments of SEGMENT_LEVELS) {
    const base = v;
    const perRibbon = (segments + 1) * 2;
    for (let s = 0; s < slots; s += 1) {
      for (let r = 0; r < RIBBONS; r += 1) {
        const seeds = ribbonSeeds(r);
        for (let i = 0; i <= segments; i += 1) {
          for (const side of [-1, 1]) {
            strip.set([i / segments, side], v * 2);
            ribbon.set(seeds, v * 4);
            slot[v] = s;
            v += 1;
          }
        }
      }
    }
    for (let half = 0; half < 2; half += 1) {
      for (let s = 0; s < slots; s += 1) {
        for (let r = half; r < RIBBONS; r += 2) {
          const first = base + (s * RIBBONS + r) * perRibbon;
          for (let i = 0; i < segments; i += 1) {
            const a = first + i * 2;
            index.set([a, a + 1, a + 2, a + 1, a + 3, a + 2], k);
            k += 6;
          }
        }
      }
    }
  }
  geometry.setIndex(new THREE.BufferAttribute(index, 1));
  // Positions are made in the shader; this attribute only sizes the draw.
  geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(vertices * 3), 3));
  geometry.setAttribute('strip', new THREE.BufferAttribute(strip, 2));
  geometry.setAttribute('ribbon', new THREE.BufferAttribute(ribbon, 4));
  geometry.setAttribute('slot', new THREE.BufferAttribute(slot, 1));
  // A plume stays within two solar radii of its foot.
  geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(0, 0.5, 0), 2);
  return geometry;
}

const vertexShader = (slots) => `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute vec2 strip;
attribute vec4 ribbon;
attribute float slot;
// Per slot: its foot's placement, (time, seed, strength, motion) and opacity.
uniform mat4 slotMatrix[${slots}];
uniform vec4 slotStyle[${slots}];
uniform float slotOpacity[${slots}];
varying float vAlong;
varying float vSide;
varying float vHeat;
varying float vOpacity;
void main() {
  int k = int(slot + 0.5);
  vec4 style = slotStyle[k];
  float seed = style.y;
  float strength = style.z;
  float s = strip.x;
  float t = style.x * style.w;
  float azimuth = 6.28318530718 * fract(ribbon.x + seed * 0.0103);
  vec3 across = vec3(cos(azimuth), 0.0, sin(azimuth));
  vec3 side = vec3(-across.z, 0.0, across.x);
  float span = 0.04 + 0.1 * ribbon.y + 0.06 * strength;
  float grow = clamp(t / 25.0 + 0.25 * ribbon.w, 0.0, 1.0);
  float height = (0.12 + 0.55 * strength) * (0.55 + 0.45 * ribbon.z) * grow;
  float lift = ribbon.y > 0.62 ? (0.2 + 0.6 * strength) * fract(t * 0.012 + ribbon.z) : 0.0;
  vec3 p = across * mix(-span, span, s);
  p.y = height * sin(3.14159265 * s) + lift * sin(3.14159265 * s);
  p += side * 0.035 * sin(t * 0.7 + 6.28318530718 * ribbon.w + s * 9.0);
  p += side * strip.y * (0.006 + 0.006 * strength);
  vAlong = s;
  vSide = strip.y;
  vHeat = 0.5 + 0.5 * sin(t * 1.3 + ribbon.x * 40.0 + s * 12.0);
  vOpacity = slotOpacity[k];
  gl_Position = projectionMatrix * modelViewMatrix * (slotMatrix[k] * vec4(p, 1.0));
#include <logdepthbuf_vertex>
}`;

const FRAGMENT = `
#include <logdepthbuf_pars_fragment>
uniform vec3 color;
uniform vec3 hot;
varying float vAlong;
varying float vSide;
varying float vHeat;
varying float vOpacity;
void main() {
#include <logdepthbuf_fragment>
  float body = sin(3.14159265 * vAlong);
  float edge = 1.0 - vSide * vSide;
  vec3 tint = mix(color, hot, vHeat * body);
  gl_FragColor = vec4(tint, vOpacity * (0.25 + 0.75 * body) * edge * 0.6);
}`;

// The material of a geometry of `slots` slots. Each slot starts unplaced (a
// zero matrix folds its ribbons to a point) with opacity 0; `setPlasmaSlot`
// places and styles one. uniforms: optional colours `color` and `hot`.
export function createPlasmaMaterial(uniforms = {}, slots = 1) {
  const values = {
    slotMatrix: { value: Array.from({ length: slots }, () => new THREE.Matrix4().makeScale(0, 0, 0)) },
    slotStyle: { value: Array.from({ length: slots }, () => new THREE.Vector4(0, 0, 0, 1)) },
    slotOpacity: { value: new Float32Array(slots) },
    color: { value: new THREE.Color(0xff7a32) },
    hot: { value: new THREE.Color(0xffe0a0) },
  };
  for (const key of ['color', 'hot']) if (Object.hasOwn(uniforms, key)) values[key].value = uniforms[key];
  return new THREE.ShaderMaterial({
    uniforms: values,
    vertexShader: vertexShader(slots),
    fragmentShader: FRAGMENT,
    transparent: true,
    depthWrite: false,
    side: THREE.DoubleSide,
    // Additive light sums the same in one pass as in three.js's back-then-front two.
    forceSinglePass: true,
    blending: THREE.AdditiveBlending,
  });
}

// Slot `i` of a plasma material: its foot's matrix (null folds it away),
// time (s since launch), opacity, seed, strength and motion.
export function setPlasmaSlot(material, i, { matrix = null, time = 0, opacity = 0, seed = 0, strength = 0, motion = 1 } = {}) {
  const u = material.uniforms;
  if (matrix && opacity > 0) u.slotMatrix.value[i].copy(matrix);
  else u.slotMatrix.value[i].makeScale(0, 0, 0);
  u.slotStyle.value[i].set(time, seed, strength, motion);
  u.slotOpacity.value[i] = opacity;
}
