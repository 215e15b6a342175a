// The bodies of the educational Sun–Earth scene: the shaded Sun with its
// corona, loops and flare markers, the Earth turned toward its orientation of
// date, and the Moon where it stands for the selected time.
import { finite, own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { EDUCATIONAL_SUN_X } from '../base/layout.js';
import { astronomy, flareLocation, flareStrength } from '../base/astronomy.js';
import { fresh, metric, stampAge } from '../data/solar-data.js';

export const SUN_RADIUS = 1.25;
export const MOON_RADIUS = 0.2727;
const MARKER_DISTANCE = 1.27 * SUN_RADIUS;
const MAX_MARKERS = 4;
const LOOP_COUNT = 9;
const FLARE_WINDOW = 86400;
// Page time between astronomy frames while the selected time runs on steadily.
const ASTRONOMY_PERIOD_MS = 10000;
const ASTRONOMY_JUMP_MS = 1000;
const MOON_MAP = 'assets/moon-usgs-clementine.jpg';

// 0 (quiet) to 1 (an X-class flux), from the GOES X-ray metric when it is valid.
export function xrayActivity(snapshot, seconds) {
  const xray = metric(own(snapshot, 'feeds'), 'xray', 'flux', seconds);
  if (!xray.valid || !(xray.value > 0)) return 0;
  return Math.min(1, Math.max(0, (Math.log10(xray.value) + 8) / 5));
}

// The unit direction from the Sun's centre of a heliographic latitude and
// longitude (west positive), seen from Earth at a time whose solar north is
// `north` ({x, y, z} in the Sun-fixed frame, +X from the Sun toward Earth's side).
export function heliographicDirection(north, latitude, longitude) {
  const n = new THREE.Vector3(north.x, north.y, north.z).normalize();
  const central = new THREE.Vector3(1, 0, 0).addScaledVector(n, -n.x);
  if (central.lengthSq() < 1e-12) return null;
  central.normalize();
  const west = new THREE.Vector3().crossVectors(n, central);
  const c = Math.cos(latitude);
  return central.multiplyScalar(c * Math.cos(longitude)).addScaledVector(west, c * Math.sin(longitude)).addScaledVector(n, Math.sin(latitude));
}

// The markers of the catalogued flares of the last 24 h before `seconds`: at
// most the first four with a readable class; `position` is null for a flare
// without a readable location (its marker stays hidden). `northAt(t)` gives the
// Sun's north axis at a flare's time.
export function flareMarkers(snapshot, seconds, northAt) {
  const entry = own(own(snapshot, 'feeds'), 'flare');
  const rows = own(entry, 'data');
  if (!Array.isArray(rows) || !fresh(entry, 'flare', seconds)) return [];
  const markers = [];
  for (const row of rows) {
    if (markers.length >= MAX_MARKERS) break;
    const t = own(row, 't');
    if (!(stampAge(t, seconds, 0) < FLARE_WINDOW)) continue;
    const strength = flareStrength(own(row, 'class'));
    if (strength === null) continue;
    const location = flareLocation(own(row, 'location'));
    let position = null;
    if (location) {
      const north = northAt(t);
      const direction = north ? heliographicDirection(north, location.latitude, location.longitude) : null;
      position = direction ? direction.multiplyScalar(MARKER_DISTANCE) : null;
    }
    markers.push({ strength, size: 0.025 + strength * 0.1, position });
  }
  return markers;
}

const SUN_VERTEX = `varying vec3 vNormal;
varying vec3 vView;
varying vec3 vSurface;
void main() {
  vSurface = normalize(position);
  vec4 mv = modelViewMatrix * vec4(position, 1.0);
  vNormal = normalize(normalMatrix * normal);
  vView = normalize(-mv.xyz);
  gl_Position = projectionMatrix * mv;
}`;
const SUN_FRAGMENT = `uniform float uTime;
uniform float uActivity;
uniform float uOpacity;
varying vec3 vNormal;
varying vec3 vView;
varying vec3 vSurface;
float hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(hash(i), hash(i + vec3(1.0, 0.0, 0.0)), f.x), mix(hash(i + vec3(0.0, 1.0, 0.0)), hash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
             mix(mix(hash(i + vec3(0.0, 0.0, 1.0)), hash(i + vec3(1.0, 0.0, 1.0)), f.x), mix(hash(i + vec3(0.0, 1.0, 1.0)), hash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y), f.z);
}
void main() {
  // Granulation: cells that drift and boil slowly over the surface.
  vec3 p = vSurface * 14.0;
  float cells = noise(p + vec3(0.0, uTime * 0.06, 0.0)) * 0.55 + noise(p * 2.7 - vec3(uTime * 0.09)) * 0.3 + noise(p * 6.1 + vec3(uTime * 0.14)) * 0.15;
  // Limb darkening: the disc dims toward its edge.
  float mu = clamp(dot(normalize(vNormal), normalize(vView)), 0.0, 1.0);
  float limb = 1.0 - 0.62 * (1.0 - mu) - 0.18 * (1.0 - mu) * (1.0 - mu);
  vec3 colour = mix(vec3(0.96, 0.42, 0.1), vec3(1.0, 0.88, 0.55), cells) * limb * (1.0 + 0.5 * uActivity);
  gl_FragColor = vec4(min(colour, vec3(1.0)), uOpacity);
}`;

// A soft radial glow, made here so the page fetches nothing for it.
function coronaTexture(size = 64) {
  const data = new Uint8Array(size * size * 4);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const r = Math.hypot(x + 0.5 - size / 2, y + 0.5 - size / 2) / (size / 2);
      const glow = r >= 1 ? 0 : Math.pow(1 - r, 2.2);
      const i = (y * size + x) * 4;
      data[i] = 255;
      data[i + 1] = 196;
      data[i + 2] = 110;
      data[i + 3] = Math.round(255 * glow);
    }
  }
  const texture = new THREE.DataTexture(data, size, size, THREE.RGBAFormat);
  texture.magFilter = THREE.LinearFilter;
  texture.minFilter = THREE.LinearFilter;
  texture.needsUpdate = true;
  return texture;
}

// A magnetic loop standing on the surface between two footpoints.
function loopGeometry(i) {
  const lat = ((i * 37) % 60 - 30) * (Math.PI / 180);
  const lon = (-70 + i * 17) * (Math.PI / 180);
  const span = 0.16 + 0.04 * (i % 3);
  const height = 0.22 + 0.07 * (i % 4);
  const at = (la, lo) => new THREE.Vector3(Math.cos(la) * Math.cos(lo), Math.sin(la), -Math.cos(la) * Math.sin(lo));
  const a = at(lat - span * 0.3, lon - span);
  const b = at(lat + span * 0.3, lon + span);
  const points = [];
  for (let k = 0; k <= 24; k += 1) {
    const s = k / 24;
    const p = a.clone().lerp(b, s).normalize();
    points.push(p.multiplyScalar(SUN_RADIUS * 0.995 + height * Math.sin(Math.PI * s)));
  }
  return new THREE.TubeGeometry(new THREE.CatmullRomCurve3(points), 32, 0.011, 5, false);
}

// All loops in one indexed geometry; `loop` is each vertex's loop index.
function loopsGeometry() {
  const parts = Array.from({ length: LOOP_COUNT }, (_, i) => loopGeometry(i));
  const vertices = parts.reduce((n, g) => n + g.attributes.position.count, 0);
  const positions = new Float32Array(vertices * 3);
  const loop = new Float32Array(vertices);
  const index = [];
  let offset = 0;
  parts.forEach((g, i) => {
    positions.set(g.attributes.position.array, offset * 3);
    loop.fill(i, offset, offset + g.attributes.position.count);
    for (const k of g.index.array) index.push(k + offset);
    offset += g.attributes.position.count;
    g.dispose();
  });
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('loop', new THREE.BufferAttribute(loop, 1));
  geometry.setIndex(index);
  geometry.computeBoundingSphere();
  return geometry;
}

const LOOP_VERTEX = `
#include <common>
#include <logdepthbuf_pars_vertex>
attribute float loop;
uniform float uBlend;
uniform float uPhase;
varying float vOpacity;
void main() {
  vOpacity = uBlend * (0.35 + 0.18 * sin(uPhase + loop));
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
#include <logdepthbuf_vertex>
}`;

const LOOP_FRAGMENT = `
#include <logdepthbuf_pars_fragment>
uniform vec3 uColour;
varying float vOpacity;
void main() {
#include <logdepthbuf_fragment>
  gl_FragColor = vec4(uColour, vOpacity);
  #include <colorspace_fragment>
}`;

function createSunVisual() {
  const visual = new THREE.Group();
  visual.name = 'sun-visual';
  const uniforms = { uTime: { value: 0 }, uActivity: { value: 0 }, uOpacity: { value: 0 } };
  const sphere = new THREE.Mesh(
    new THREE.SphereGeometry(SUN_RADIUS, 64, 40),
    new THREE.ShaderMaterial({ uniforms, vertexShader: SUN_VERTEX, fragmentShader: SUN_FRAGMENT, transparent: true }),
  );
  sphere.name = 'sun';
  const corona = new THREE.Sprite(
    new THREE.SpriteMaterial({ map: coronaTexture(), transparent: true, depthWrite: false, blending: THREE.AdditiveBlending, opacity: 0 }),
  );
  corona.scale.setScalar(SUN_RADIUS * 5.2);
  corona.name = 'sun-corona';
  // The loops are one mesh, each vertex knowing its loop: software GL pays
  // for every draw, and nine loops of one look were nine draws.
  const loopUniforms = { uColour: { value: new THREE.Color(0xffa14a) }, uBlend: { value: 0 }, uPhase: { value: 0 } };
  const loop = new THREE.Mesh(
    loopsGeometry(),
    new THREE.ShaderMaterial({
      uniforms: loopUniforms,
      vertexShader: LOOP_VERTEX,
      fragmentShader: LOOP_FRAGMENT,
      transparent: true,
      depthWrite: false,
      blending: THREE.AdditiveBlending,
    }),
  );
  loop.name = 'sun-loop';
  // After the Sun: three.js sorts by the merged bounds' centre, which lies
  // inside the Sun, so the near loops would be drawn first and painted over.
  loop.renderOrder = 1;
  const loops = [loop];
  const markerGeometry = new THREE.SphereGeometry(1, 16, 12);
  const markers = [];
  for (let i = 0; i < MAX_MARKERS; i += 1) {
    const marker = new THREE.Mesh(
      markerGeometry,
      new THREE.MeshBasicMaterial({ color: 0xfff0c0, transparent: true, depthWrite: false, blending: THREE.AdditiveBlending, opacity: 0 }),
    );
    marker.name = 'flare-marker';
    marker.visible = false;
    markers.push(marker);
  }
  visual.add(corona, sphere, ...loops, ...markers);
  return { visual, uniforms, corona, loops, loopUniforms, markers };
}

// The Moon's sphere with its near side (the map's longitude 0) along +Z, so
// that lookAt turns it toward the Earth.
function createMoon(loadTexture) {
  const geometry = new THREE.SphereGeometry(MOON_RADIUS, 48, 32);
  geometry.rotateY(-Math.PI / 2);
  const material = new THREE.MeshPhongMaterial({ color: 0xb8b4ad, shininess: 0, transparent: true, opacity: 0 });
  loadTexture?.(MOON_MAP, (texture) => {
    texture.colorSpace = THREE.SRGBColorSpace;
    material.map = texture;
    material.color.set(0xffffff);
    material.needsUpdate = true;
  });
  const moon = new THREE.Mesh(geometry, material);
  moon.name = 'moon';
  moon.visible = false;
  return moon;
}

function pageTextureLoader() {
  if (typeof document === 'undefined') return null;
  const loader = new THREE.TextureLoader();
  return (url, done) => loader.load(url, done, undefined, () => {});
}

// scene: the page's scene; earth: the page's Earth group (turned here by the blend).
export function createSolarBodies(scene, earth, { loadTexture = pageTextureLoader(), onAstronomy = () => {} } = {}) {
  const sun = createSunVisual();
  const sunAnchor = new THREE.Group();
  sunAnchor.name = 'educational-sun';
  sunAnchor.position.set(EDUCATIONAL_SUN_X, 0, 0);
  sunAnchor.visible = false;
  sunAnchor.add(sun.visual);
  const moon = createMoon(loadTexture);
  scene.add?.(sunAnchor, moon);

  const bodies = {
    sun: { position: sunAnchor.position, radius: SUN_RADIUS },
    earth: { position: earth.position, radius: 1, quaternion: earth.quaternion },
    moon: { position: moon.position, radius: MOON_RADIUS },
  };

  const astronomyQuaternion = new THREE.Quaternion();
  const pulseQuaternion = new THREE.Quaternion();
  const basis = new THREE.Matrix4();
  const axes = [new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3()];
  const moonOffset = new THREE.Vector3();
  let frame = null;
  let frameAt = { page: -Infinity, time: NaN };
  let markers = [];
  let markersAt = -Infinity;
  const norths = new Map();

  function northAt(t) {
    if (!norths.has(t)) {
      if (norths.size > 64) norths.clear();
      let north = null;
      try {
        north = astronomy(new Date(t * 1000)).sunNorth;
      } catch {
        north = null;
      }
      norths.set(t, north);
    }
    return norths.get(t);
  }

  // A new frame after 10 s of page time, or when the selected time jumped.
  function refreshAstronomy(timeMs, pageMs) {
    const elapsed = pageMs - frameAt.page;
    const drift = Math.abs(timeMs - frameAt.time - elapsed);
    if (frame && elapsed <= ASTRONOMY_PERIOD_MS && !(drift > ASTRONOMY_JUMP_MS)) return;
    let next;
    try {
      next = astronomy(new Date(timeMs));
    } catch {
      return;
    }
    frame = next;
    frameAt = { page: pageMs, time: timeMs };
    frame.earthBasis.forEach((axis, i) => axes[i].set(axis.x, axis.y, axis.z));
    basis.makeBasis(axes[0], axes[1], axes[2]);
    astronomyQuaternion.setFromRotationMatrix(basis);
    moonOffset.set(frame.moonDirection.x, frame.moonDirection.y, frame.moonDirection.z).multiplyScalar(frame.moonDistance);
    onAstronomy({ phase: frame.moonFraction, date: frame.date });
  }

  function placeMarkers(snapshot, seconds) {
    markers = flareMarkers(snapshot, seconds, northAt);
    sun.markers.forEach((mesh, i) => {
      const marker = markers[i];
      mesh.visible = Boolean(marker?.position);
      if (!mesh.visible) return;
      mesh.position.copy(marker.position);
      mesh.scale.setScalar(marker.size);
    });
  }

  return {
    bodies,
    sunVisual: () => sun.visual,
    meshes: { sun: sun.visual, moon },
    // One frame: data time and page time in ms, the clock (0 under reduced
    // motion) in ms, the blend, the physical-mode flag and the X-ray activity.
    update({ snapshot, timeMs, pageMs, clockMs, blend, physical, activity = xrayActivity(snapshot, timeMs / 1000) }) {
      const seconds = timeMs / 1000;
      const shown = blend > 0 && !physical;
      sunAnchor.visible = shown;
      moon.visible = shown;
      // The Sun's look is shared with the true-scale copy, so it runs in both modes.
      sun.uniforms.uTime.value = (clockMs / 1000) % 10000;
      sun.uniforms.uActivity.value = activity;
      sun.uniforms.uOpacity.value = blend;
      sun.corona.material.opacity = blend * (0.5 + 0.3 * activity);
      // Each loop's opacity is blend × (0.35 + 0.18 sin(clock × 0.0007 + its index)).
      sun.loopUniforms.uBlend.value = blend;
      sun.loopUniforms.uPhase.value = (clockMs * 0.0007) % (2 * Math.PI);
      if (pageMs - markersAt >= 1000) {
        markersAt = pageMs;
        placeMarkers(snapshot, seconds);
      }
      const pulse = blend * (0.5 + 0.3 * Math.sin(clockMs * 0.002));
      sun.markers.forEach((mesh, i) => {
        mesh.material.opacity = pulse * (markers[i]?.strength ?? 0);
      });
      if (!(blend > 0) || !finite(timeMs)) return;
      refreshAstronomy(timeMs, pageMs);
      if (!frame || physical) return;
      pulseQuaternion.copy(earth.quaternion);
      earth.quaternion.copy(pulseQuaternion.slerp(astronomyQuaternion, Math.min(1, blend)));
      earth.updateMatrixWorld(true);
      moon.position.copy(earth.position).add(moonOffset);
      moon.lookAt(earth.position);
      moon.material.opacity = blend;
    },
    // Forgets the data: the flare markers go at once.
    clear() {
      markers = [];
      markersAt = -Infinity;
      sun.markers.forEach((mesh) => {
        mesh.visible = false;
      });
    },
  };
}
