// The clouds' instanced mesh of spherical caps and the contact glows: one
// instance per cloud record, written each time the records change.
import * as THREE from '../../../vendor/three.module.js';
import { fnv1a } from './plasma-style.js';
import { levelGeometry } from '../../base/detail-levels.js';

export const MAX_CLOUDS = 512;
const IMPACT_SECONDS = 180;
const COLOURS = { pending: 0xff815f, passed: 0x708894, other: 0x78bbd5 };

const VERTEX = `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute float cloudWidth;
attribute float cloudAlpha;
attribute float cloudSeed;
attribute vec3 cloudTint;
varying vec2 vCap;
varying float vSeed;
varying float vAlpha;
varying vec3 vTint;
void main() {
  float theta = uv.y * cloudWidth;
  float phi = uv.x * 6.28318530718;
  vec3 local = vec3(sin(theta) * cos(phi), sin(theta) * sin(phi), cos(theta));
  vCap = vec2(phi, uv.y);
  vSeed = cloudSeed;
  vAlpha = cloudAlpha;
  vTint = cloudTint;
  vec4 placed = vec4(local, 1.0);
#ifdef USE_INSTANCING
  placed = instanceMatrix * placed;
#endif
  gl_Position = projectionMatrix * modelViewMatrix * placed;
#include <logdepthbuf_vertex>
}`;

const FRAGMENT = `
#include <logdepthbuf_pars_fragment>
varying vec2 vCap;
varying float vSeed;
varying float vAlpha;
varying vec3 vTint;
void main() {
#include <logdepthbuf_fragment>
  // The bands per pixel, so a coarse cap shows the same pattern.
  float band = 0.5 + 0.5 * sin(vCap.y * 19.0 + vCap.x * 3.0 + vSeed);
  float rim = pow(vCap.y, 5.0);
  gl_FragColor = vec4(vTint, (0.055 + 0.24 * rim + 0.045 * band) * vAlpha);
}`;

// A unit cap around +Z: uv.x runs round the axis, uv.y from the centre to the rim.
// Software GL pays dearly per triangle of many overlapping caps: the mesh is
// as coarse as keeps the rim round and the profile smooth (8 rings: 11° each
// on a 90° half-width), and the bands are drawn per pixel.
// Low quality (or mining) draws the coarse level: 5 rings of 20 sectors.
const CAP_LEVELS = [[8, 32], [5, 20]];
function capGeometry(rings, sectors) {
  const positions = [];
  const uvs = [];
  const index = [];
  for (let j = 0; j <= rings; j += 1) {
    for (let i = 0; i <= sectors; i += 1) {
      const u = i / sectors;
      const v = j / rings;
      const theta = (v * Math.PI) / 2;
      positions.push(Math.sin(theta) * Math.cos(u * 2 * Math.PI), Math.sin(theta) * Math.sin(u * 2 * Math.PI), Math.cos(theta));
      uvs.push(u, v);
    }
  }
  for (let j = 0; j < rings; j += 1) {
    for (let i = 0; i < sectors; i += 1) {
      const a = j * (sectors + 1) + i;
      const b = a + sectors + 1;
      index.push(a, b, a + 1, b, b + 1, a + 1);
    }
  }
  const geometry = new THREE.BufferGeometry();
  geometry.setIndex(index);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
  geometry.setAttribute('uv', new THREE.Float32BufferAttribute(uvs, 2));
  return geometry;
}

function instanced(geometry, name, size) {
  const attribute = new THREE.InstancedBufferAttribute(new Float32Array(MAX_CLOUDS * size), size);
  attribute.setUsage(THREE.DynamicDrawUsage);
  geometry.setAttribute(name, attribute);
  return attribute;
}

// Returns { clouds, glows, use(level), draw(records, time, place, nose), clear() }:
// use picks the caps' detail (0 full, 1 coarse), draw writes the records
// (see cloud-records.js) into the instances, clear hides them all.
export function createCloudMesh() {
  const levels = levelGeometry(CAP_LEVELS.map(([rings, sectors]) => capGeometry(rings, sectors)));
  const { geometry } = levels;
  const widths = instanced(geometry, 'cloudWidth', 1);
  const alphas = instanced(geometry, 'cloudAlpha', 1);
  const seeds = instanced(geometry, 'cloudSeed', 1);
  const tints = instanced(geometry, 'cloudTint', 3);
  const material = new THREE.ShaderMaterial({
    vertexShader: VERTEX,
    fragmentShader: FRAGMENT,
    transparent: true,
    depthWrite: false,
    side: THREE.DoubleSide,
    // One tint per cap: its faces blend to the same colour in any order, so one
    // pass draws what three.js's back-then-front two would, at half the cost.
    forceSinglePass: true,
  });
  const clouds = new THREE.InstancedMesh(geometry, material, MAX_CLOUDS);
  clouds.name = 'cme-clouds';
  clouds.count = 0;
  clouds.frustumCulled = false;
  clouds.visible = false;
  const glows = new THREE.InstancedMesh(
    new THREE.SphereGeometry(1, 20, 14),
    new THREE.MeshBasicMaterial({ color: 0xffffff, transparent: true, depthWrite: false, blending: THREE.AdditiveBlending }),
    MAX_CLOUDS,
  );
  glows.name = 'cme-contact-glow';
  glows.count = 0;
  glows.frustumCulled = false;
  glows.visible = false;
  glows.setColorAt(0, new THREE.Color(0));

  const matrix = new THREE.Matrix4();
  const turn = new THREE.Quaternion();
  const scale = new THREE.Vector3();
  const zAxis = new THREE.Vector3(0, 0, 1);
  const colour = new THREE.Color();

  function draw(records, time, place, nose) {
    const dim = 1 / Math.sqrt(Math.max(1, records.length / 12));
    let glowCount = 0;
    const glowSize = Math.max(0.12, 0.14 * nose * place.earthRadius);
    records.forEach((record, i) => {
      turn.setFromUnitVectors(zAxis, record.direction);
      scale.setScalar(Math.max(1e-6, record.radius));
      matrix.compose(record.origin, turn, scale);
      clouds.setMatrixAt(i, matrix);
      widths.array[i] = record.width;
      alphas.array[i] = record.appear * dim;
      seeds.array[i] = (fnv1a(record.id) / 2 ** 32) * 97;
      colour.setHex(record.status.arrivalPending ? COLOURS.pending : record.status.arrivalPassed ? COLOURS.passed : COLOURS.other);
      tints.array.set([colour.r, colour.g, colour.b], i * 3);
      const age = time - record.status.arrival;
      if (record.etaSynchronized && record.status.earthDirected && age >= 0 && age < IMPACT_SECONDS) {
        const alpha = 0.36 * Math.min(1, (age + 1) / 4) * Math.min(1, (IMPACT_SECONDS - age) / 20);
        scale.setScalar(glowSize);
        matrix.compose(record.contactPosition, turn.identity(), scale);
        glows.setMatrixAt(glowCount, matrix);
        glows.setColorAt(glowCount, colour.setHex(COLOURS.pending).multiplyScalar(alpha));
        glowCount += 1;
      }
    });
    clouds.count = records.length;
    clouds.visible = records.length > 0;
    clouds.instanceMatrix.needsUpdate = true;
    for (const attribute of [widths, alphas, seeds, tints]) attribute.needsUpdate = true;
    glows.count = glowCount;
    glows.visible = glowCount > 0;
    glows.instanceMatrix.needsUpdate = true;
    if (glows.instanceColor) glows.instanceColor.needsUpdate = true;
  }

  return {
    clouds,
    glows,
    use: (level) => levels.use(level),
    draw,
    clear() {
      clouds.count = 0;
      glows.count = 0;
      clouds.visible = false;
      glows.visible = false;
    },
  };
}
