// Particle bursts on the Earth for seasonal moods, ordinary moods, replies and memories.
import * as THREE from '../../vendor/three.module.js';
import { burstSeeds, burstStyle, shapePoint, snowflakeSegments } from './burst-shapes.js';
import { seasonalMood } from './seasons.js';
import { SEASONAL_CELEBRATE, send } from '../../shared/events.js';

const LIFE_S = 7;
const MAX_BURSTS = 3;
const SHAPE_POINTS = 240;
const RADIUS = 1.035;
const SCALE = 0.3;

const VERTEX = `
attribute vec3 color;
varying vec3 vColor;
uniform float uFade;
varying float vFade;
#include <common>
#include <logdepthbuf_pars_vertex>
void main() {
  vColor = color;
  vFade = uFade;
  vec4 mv = modelViewMatrix * vec4(position, 1.0);
  gl_PointSize = clamp(46.0 / max(0.5, -mv.z), 5.0, 22.0);
  gl_Position = projectionMatrix * mv;
  #include <logdepthbuf_vertex>
}`;
const FRAGMENT = `
varying vec3 vColor;
varying float vFade;
#include <logdepthbuf_pars_fragment>
void main() {
  #include <logdepthbuf_fragment>
  float d = length(gl_PointCoord - 0.5);
  float a = smoothstep(0.5, 0.0, d) * vFade;
  gl_FragColor = vec4(vColor * a, a);
}`;

export function createSeasonalEffects(earth) {
  const bursts = [];

  function remove(burst) {
    earth.remove(burst.group);
    burst.group.traverse((o) => {
      if (o.geometry) o.geometry.dispose();
      if (o.material) o.material.dispose();
    });
  }

  function outlineGeometry(shape) {
    const points = [];
    if (shape === 'christmas' || !['peace', 'new_year', 'valentine', 'easter', 'halloween', 'twin'].includes(shape)) {
      for (const [a, b] of snowflakeSegments()) points.push(new THREE.Vector3(a[0], a[1], 0), new THREE.Vector3(b[0], b[1], 0));
    } else {
      for (let i = 0; i < 160; i += 1) {
        const [x0, y0] = shapePoint(shape, i, 160);
        const [x1, y1] = shapePoint(shape, (i + 1) % 160, 160);
        points.push(new THREE.Vector3(x0, y0, 0), new THREE.Vector3(x1, y1, 0));
      }
    }
    return new THREE.BufferGeometry().setFromPoints(points);
  }

  function launch(mood, normal, { reduced = false, preview = false, incoming = false, reaction = false } = {}) {
    const style = burstStyle(mood, reaction);
    if (!style) return null;
    while (bursts.length >= MAX_BURSTS) remove(bursts.shift());
    const n = reduced ? 100 : 720;
    const colorA = new THREE.Color(style.color);
    const colorB = new THREE.Color(style.accent);
    const positions = new Float32Array(n * 3);
    const colors = new Float32Array(n * 3);
    const seeds = [];
    const shape = [];
    for (let i = 0; i < n; i += 1) {
      const s = burstSeeds(i);
      seeds.push(s);
      shape.push(shapePoint(style.shape, i % SHAPE_POINTS, SHAPE_POINTS));
      const c = colorA.clone().lerp(colorB, s[0]);
      colors.set([c.r, c.g, c.b], i * 3);
    }
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    geometry.setAttribute('color', new THREE.BufferAttribute(colors, 3));
    const material = new THREE.ShaderMaterial({
      vertexShader: VERTEX,
      fragmentShader: FRAGMENT,
      uniforms: { uFade: { value: 0 } },
      transparent: true,
      depthWrite: false,
      blending: THREE.AdditiveBlending,
    });
    const points = new THREE.Points(geometry, material);
    const ringMaterial = new THREE.MeshBasicMaterial({ color: colorA, transparent: true, opacity: 0, side: THREE.DoubleSide, depthWrite: false, blending: THREE.AdditiveBlending });
    const ring = new THREE.Mesh(new THREE.RingGeometry(0.98, 1, 64), ringMaterial);
    const outlineMaterial = new THREE.LineBasicMaterial({ color: colorB, transparent: true, opacity: 0, depthWrite: false, blending: THREE.AdditiveBlending });
    const outline = new THREE.LineSegments(outlineGeometry(style.shape), outlineMaterial);
    const group = new THREE.Group();
    group.add(points, ring, outline);
    const up = new THREE.Vector3(...normal).normalize();
    group.position.copy(up).multiplyScalar(RADIUS);
    group.quaternion.setFromUnitVectors(new THREE.Vector3(0, 0, 1), up);
    earth.add(group);
    const burst = { group, points, ring, outline, seeds, shape, n, reduced, start: null };
    bursts.push(burst);
    if (seasonalMood(mood)) {
      send(SEASONAL_CELEBRATE, { mood, preview, incoming, reaction });
    }
    return burst;
  }

  function animate(burst, age) {
    const fade = Math.min(1, 2 * age) * Math.min(1, (LIFE_S - age) / 2);
    const growth = burst.reduced ? SCALE : SCALE * (1 - Math.exp(-2 * age));
    const drift = burst.reduced || age <= 2.6 ? 0 : (age - 2.6) * 0.065;
    const array = burst.points.geometry.attributes.position.array;
    for (let i = 0; i < burst.n; i += 1) {
      const [s0, s1, s2] = burst.seeds[i];
      const angle = 2 * Math.PI * s1;
      let x;
      let y;
      let z;
      if (i < SHAPE_POINTS) {
        x = burst.shape[i][0] * growth + Math.cos(angle) * drift;
        y = burst.shape[i][1] * growth + Math.sin(angle) * drift;
        z = 0.018 * s2;
      } else {
        const r = growth * (0.4 + 0.85 * s0) + drift;
        const halo = angle + 0.12 * age;
        x = Math.cos(halo) * r;
        y = Math.sin(halo) * r;
        z = 0.025 * Math.sin(1.5 * age + 6 * s2) + 0.08 * s0;
      }
      array[i * 3] = x;
      array[i * 3 + 1] = y;
      array[i * 3 + 2] = z;
    }
    burst.points.geometry.attributes.position.needsUpdate = true;
    burst.points.material.uniforms.uFade.value = fade;
    burst.outline.scale.setScalar(Math.max(growth, 1e-4));
    burst.outline.material.opacity = fade * 0.7 * Math.max(0, 1 - (age - 2.6) / 2);
    burst.ring.scale.setScalar(burst.reduced ? 0.35 : 0.08 + 0.09 * age);
    burst.ring.material.opacity = fade * 0.25 * (1 - age / LIFE_S);
  }

  function update(time, visible) {
    for (const burst of [...bursts]) {
      if (burst.start === null) burst.start = time;
      const age = (time - burst.start) / 1000;
      if (age >= LIFE_S) {
        remove(burst);
        bursts.splice(bursts.indexOf(burst), 1);
        continue;
      }
      burst.group.visible = visible;
      animate(burst, age);
    }
  }

  function clear() {
    while (bursts.length) remove(bursts.shift());
  }

  return { launch, update, clear, get count() { return bursts.length; } };
}
