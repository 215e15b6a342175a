// The CME contact cue: glowing ribbons and sparks on the magnetopause for the
// three minutes after a modelled arrival time. A cue for the forecast time,
// never an observed impact.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { boundaryScale } from '../../data/magnetosphere-response.js';
import { impactState, impactStrength } from './impact-state.js';
import { ribbonSeeds } from './plasma-style.js';
import { toVector as vector, followCmeInputs } from './geometry.js';

const RIBBONS = 32;
const STEPS = 72;
const SPARKS = 32;
const LOW = 16;
const THETA_MIN = 0.06;
const THETA_MAX = 2.54;

const RIBBON_VERTEX = `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute float along;
attribute float phase;
uniform float clock;
varying float vGlow;
void main() {
  float wave = exp(-pow(8.0 * (along - fract(clock * 0.35 + phase)), 2.0));
  vGlow = 0.35 + 0.65 * wave;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
#include <logdepthbuf_vertex>
}`;

const RIBBON_FRAGMENT = `
#include <logdepthbuf_pars_fragment>
uniform vec3 color;
uniform float opacity;
varying float vGlow;
void main() {
#include <logdepthbuf_fragment>
  gl_FragColor = vec4(color, opacity * vGlow);
}`;

// A point of the unit-standoff boundary r = (2 / (1 + cos θ))^alpha, +X sunward.
function surface(theta, phi, alpha, out, lift = 1.015) {
  const r = Math.pow(2 / (1 + Math.cos(theta)), alpha) * lift;
  return out.set(r * Math.cos(theta), r * Math.sin(theta) * Math.cos(phi), r * Math.sin(theta) * Math.sin(phi));
}

function noticeElement() {
  let element = document.getElementById('cme-impact-notice');
  if (!element) {
    element = document.createElement('p');
    element.id = 'cme-impact-notice';
    element.className = 'cme-impact-notice';
    element.setAttribute('role', 'status');
    element.hidden = true;
    document.body.append(element);
  }
  return element;
}

export function noticeText(state, strength, response, physical) {
  if (strength === null) return 'Model ETA reached · contact effect unavailable: fresh wind / Bz data required.';
  return (
    `ILLUSTRATIVE CME contact · model ETA, not confirmed · ${state.remaining}s · boundary: ${response.archive ? 'OMNI' : 'L1'}` +
    ` pressure ${response.pressure.toFixed(2)} nPa / Bz ${response.bz.toFixed(1)} nT${physical ? '' : ' · compressed scale'}`
  );
}

// boundary(): the magnetopause's { response, current } of the frame.
export function createCmeImpact(scene, { boundary = () => null } = {}) {
  const group = new THREE.Group();
  group.name = 'cme-impact';
  group.visible = false;
  scene?.add?.(group);

  const seeds = Array.from({ length: Math.max(RIBBONS, SPARKS) }, (_, i) => ribbonSeeds(i));
  const ribbonPositions = new Float32Array(RIBBONS * (STEPS - 1) * 2 * 3);
  const along = new Float32Array(RIBBONS * (STEPS - 1) * 2);
  const phase = new Float32Array(RIBBONS * (STEPS - 1) * 2);
  for (let i = 0, k = 0; i < RIBBONS; i += 1) {
    for (let s = 0; s < STEPS - 1; s += 1) {
      for (const end of [s, s + 1]) {
        along[k] = end / (STEPS - 1);
        phase[k] = seeds[i][2];
        k += 1;
      }
    }
  }
  const ribbonGeometry = new THREE.BufferGeometry();
  ribbonGeometry.setAttribute('position', new THREE.BufferAttribute(ribbonPositions, 3).setUsage(THREE.DynamicDrawUsage));
  ribbonGeometry.setAttribute('along', new THREE.BufferAttribute(along, 1));
  ribbonGeometry.setAttribute('phase', new THREE.BufferAttribute(phase, 1));
  const ribbonMaterial = new THREE.ShaderMaterial({
    uniforms: { clock: { value: 0 }, opacity: { value: 0 }, color: { value: new THREE.Color(0xffb27a) } },
    vertexShader: RIBBON_VERTEX,
    fragmentShader: RIBBON_FRAGMENT,
    transparent: true,
    depthWrite: false,
    blending: THREE.AdditiveBlending,
  });
  const ribbons = new THREE.LineSegments(ribbonGeometry, ribbonMaterial);
  ribbons.frustumCulled = false;
  const sparkPositions = new Float32Array(SPARKS * 3);
  const sparkGeometry = new THREE.BufferGeometry();
  sparkGeometry.setAttribute('position', new THREE.BufferAttribute(sparkPositions, 3).setUsage(THREE.DynamicDrawUsage));
  const sparkMaterial = new THREE.PointsMaterial({ color: 0xffe2c0, size: 3, sizeAttenuation: false, transparent: true, opacity: 0, depthWrite: false, blending: THREE.AdditiveBlending });
  const sparks = new THREE.Points(sparkGeometry, sparkMaterial);
  sparks.frustumCulled = false;
  group.add(ribbons, sparks);

  const notice = noticeElement();
  const inputs = followCmeInputs();
  let shapeAlpha = NaN;
  let lastData = NaN;
  let brightness = 0;
  let lastFrame = null;

  const point = new THREE.Vector3();
  function reshape(alpha) {
    let k = 0;
    for (let i = 0; i < RIBBONS; i += 1) {
      const [a, b] = seeds[i];
      const base = 2 * Math.PI * a;
      for (let s = 0; s < STEPS - 1; s += 1) {
        for (const end of [s, s + 1]) {
          const f = end / (STEPS - 1);
          const theta = THETA_MIN + (THETA_MAX - THETA_MIN) * f;
          surface(theta, base + 0.22 * Math.sin(theta * 3 + b * 6.283), alpha, point);
          ribbonPositions.set([point.x, point.y, point.z], k * 3);
          k += 1;
        }
      }
    }
    ribbonGeometry.attributes.position.needsUpdate = true;
  }
  function moveSparks(clock, alpha) {
    for (let i = 0; i < SPARKS; i += 1) {
      const [a, b, c] = seeds[i];
      const f = (a + clock * 0.04 * (0.5 + b)) % 1;
      surface(THETA_MIN + (THETA_MAX - THETA_MIN) * f, 2 * Math.PI * c, alpha, point, 1.03);
      sparkPositions.set([point.x, point.y, point.z], i * 3);
    }
    sparkGeometry.attributes.position.needsUpdate = true;
  }

  function hide() {
    group.visible = false;
    if (!notice.hidden) notice.hidden = true;
    if (notice.dataset.active !== 'false') notice.dataset.active = 'false';
  }

  function update({ seconds, bodies, inSpace: active, physical, reducedMotion: reduced, lowDetail: low }) {
    const now = performance.now();
    const dt = lastFrame === null ? 0 : Math.min(0.25, Math.max(0, (now - lastFrame) / 1000));
    lastFrame = now;
    const apparent = Boolean(physical) && document.body.dataset.apparent === 'true';
    const state = active && inputs.layerOn && !apparent ? impactState(inputs.snapshot, seconds) : null;
    const earth = own(bodies, 'earth');
    const sun = own(bodies, 'sun');
    const earthAt = vector(own(earth, 'position'));
    const sunAt = vector(own(sun, 'position'));
    const earthRadius = own(earth, 'radius');
    if (!state || !earthAt || !sunAt || !finite(earthRadius)) {
      brightness = 0;
      hide();
      return;
    }
    const magnetopause = boundary();
    const response = own(magnetopause, 'response');
    const current = own(magnetopause, 'current');
    const r0 = finite(own(current, 'r0')) && current.r0 > 0 ? current.r0 : 10;
    const alpha = finite(own(current, 'alpha')) ? current.alpha : 0.58;
    const strength = impactStrength(response);
    brightness += ((strength ?? 0) - brightness) * (1 - Math.exp(-3 * dt));
    if (!(Math.abs(alpha - shapeAlpha) < 1e-7)) {
      shapeAlpha = alpha;
      reshape(alpha);
      lastData = NaN;
    }
    const clock = reduced ? 0 : state.age;
    if (!(Math.abs(seconds - lastData) <= 0.1)) {
      lastData = seconds;
      moveSparks(clock, alpha);
      ribbonMaterial.uniforms.clock.value = clock;
    }
    group.position.copy(earthAt);
    const toSun = sunAt.sub(earthAt);
    if (toSun.lengthSq() > 0) group.quaternion.setFromUnitVectors(new THREE.Vector3(1, 0, 0), toSun.normalize());
    group.scale.setScalar(earthRadius * r0 * boundaryScale(r0, Boolean(physical)));
    const shown = low ? LOW : RIBBONS;
    ribbonGeometry.setDrawRange(0, shown * (STEPS - 1) * 2);
    sparkGeometry.setDrawRange(0, low ? LOW : SPARKS);
    ribbonMaterial.uniforms.opacity.value = 0.85 * state.envelope * brightness;
    sparkMaterial.opacity = state.envelope * brightness;
    group.visible = true;
    const text = noticeText(state, strength, response, Boolean(physical));
    if (notice.textContent !== text) notice.textContent = text;
    const data = { active: 'true', mode: physical ? 'physical' : 'educational', age: String(Math.floor(state.age)) };
    for (const [key, value] of Object.entries(data)) if (notice.dataset[key] !== value) notice.dataset[key] = value;
    if (notice.hidden) notice.hidden = false;
  }

  return { group, update };
}

