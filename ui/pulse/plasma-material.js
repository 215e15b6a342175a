// The shared ribbon geometry and shader of the eruption plumes: 72 instanced
// ribbons of 64 segments arching over the launch site. Artwork only.
import * as THREE from './vendor/three.module.js';
import { ribbonSeeds } from './plasma-style.js';

export const RIBBONS = 72;
export const SEGMENTS = 64;

export function createPlasmaGeometry() {
  const geometry = new THREE.InstancedBufferGeometry();
  const strip = [];
  const index = [];
  for (let i = 0; i <= SEGMENTS; i += 1) strip.push(i / SEGMENTS, -1, i / SEGMENTS, 1);
  for (let i = 0; i < SEGMENTS; i += 1) {
    const a = i * 2;
    index.push(a, a + 1, a + 2, a + 1, a + 3, a + 2);
  }
  geometry.setIndex(index);
  geometry.setAttribute('position', new THREE.Float32BufferAttribute(new Float32Array((SEGMENTS + 1) * 2 * 3), 3));
  geometry.setAttribute('strip', new THREE.Float32BufferAttribute(strip, 2));
  const seeds = new Float32Array(RIBBONS * 4);
  for (let i = 0; i < RIBBONS; i += 1) seeds.set(ribbonSeeds(i), i * 4);
  geometry.setAttribute('ribbon', new THREE.InstancedBufferAttribute(seeds, 4));
  geometry.instanceCount = RIBBONS;
  // The plume stays within two solar radii of its foot.
  geometry.boundingSphere = new THREE.Sphere(new THREE.Vector3(0, 0.5, 0), 2);
  return geometry;
}

const VERTEX = `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute vec2 strip;
attribute vec4 ribbon;
uniform float time;
uniform float seed;
uniform float strength;
uniform float motion;
varying float vAlong;
varying float vSide;
varying float vHeat;
void main() {
  float s = strip.x;
  float t = time * motion;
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
  gl_Position = projectionMatrix * modelViewMatrix * vec4(p, 1.0);
#include <logdepthbuf_vertex>
}`;

const FRAGMENT = `
#include <logdepthbuf_pars_fragment>
uniform float opacity;
uniform vec3 color;
uniform vec3 hot;
varying float vAlong;
varying float vSide;
varying float vHeat;
void main() {
#include <logdepthbuf_fragment>
  float body = sin(3.14159265 * vAlong);
  float edge = 1.0 - vSide * vSide;
  vec3 tint = mix(color, hot, vHeat * body);
  gl_FragColor = vec4(tint, opacity * (0.25 + 0.75 * body) * edge * 0.6);
}`;

// uniforms: time, opacity, seed, strength, motion (numbers); colours optional.
export function createPlasmaMaterial(uniforms = {}) {
  const values = {
    time: { value: 0 },
    opacity: { value: 0 },
    seed: { value: 0 },
    strength: { value: 0 },
    motion: { value: 1 },
    color: { value: new THREE.Color(0xff7a32) },
    hot: { value: new THREE.Color(0xffe0a0) },
  };
  for (const [key, value] of Object.entries(uniforms)) if (Object.hasOwn(values, key)) values[key].value = value;
  return new THREE.ShaderMaterial({
    uniforms: values,
    vertexShader: VERTEX,
    fragmentShader: FRAGMENT,
    transparent: true,
    depthWrite: false,
    side: THREE.DoubleSide,
    blending: THREE.AdditiveBlending,
  });
}
