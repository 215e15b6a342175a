// The educational Sun–Earth scene of the space view: the bodies, the solar
// wind, and the hosted field lines, aurora and CME clouds, all driven by the
// selected snapshot of "cv-solar-data". Distances and sizes are compressed;
// angles, seasons and time are not.
import { finite, own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { EDUCATIONAL_EARTH_X, EDUCATIONAL_SUN_X } from '../base/layout.js';
import { createSolarBodies, xrayActivity } from './bodies.js';
import { enableLogDepth } from '../base/depth.js';
import { fresh, metric } from '../data/solar-data.js';
import { PULSE_SESSION_CLEARED, SOLAR_ASTRONOMY, SOLAR_DATA, SPACE_LAYERS, listen, send } from '../../shared/events.js';

export const WIND_POINTS = 1800;
export const WIND_POINTS_LOW = 600;
const LAYER_NAMES = ['wind', 'field', 'north', 'south', 'cme', 'magnetopause'];
export const DEFAULT_LAYERS = Object.freeze({ wind: true, field: true, north: true, south: true, cme: true, magnetopause: false });
const FIELD_COLOURS = [0x6aca99, 0xcbd570, 0xf1be55, 0xee8444, 0xe8464b, 0x9f244e];
const FIELD_GREY = 0x708b9b;

// What the wind particles show for a snapshot: `speed` (stream lengths per
// second, 0 freezes them), `density` (the share of points drawn) and `visible`.
export function windUniforms(snapshot, seconds, layerOn = true) {
  const feeds = own(snapshot, 'feeds');
  const speed = metric(feeds, 'wind', 'speed', seconds);
  const density = metric(feeds, 'wind', 'density', seconds);
  return {
    speed: speed.valid ? speed.value / 18000 : 0,
    density: density.valid ? Math.min(1, 0.15 + density.value / 25) : 0.15,
    visible: speed.valid && layerOn === true,
  };
}

// NOAA's observed G level, when the scales feed is fresh and carries one.
export function observedG(snapshot, seconds) {
  const entry = own(own(snapshot, 'feeds'), 'scales');
  if (!fresh(entry, 'scales', seconds)) return null;
  const g = own(own(entry, 'data'), 'g');
  return Number.isInteger(g) && g >= 0 && g <= 5 ? g : null;
}

// The field lines' colour and opacity: the storm colour of the observed G
// level, brighter with a strong or southward field.
export function fieldAppearance(snapshot, seconds, blend) {
  const g = observedG(snapshot, seconds);
  if (g === null) return { color: FIELD_GREY, opacity: blend * 0.08, g };
  const feeds = own(snapshot, 'feeds');
  const bt = metric(feeds, 'mag', 'bt', seconds);
  const bz = metric(feeds, 'mag', 'bz', seconds);
  const btValue = bt.valid ? bt.value : 0;
  const southward = bz.valid ? Math.max(0, -bz.value) : 0;
  return { color: FIELD_COLOURS[g], opacity: blend * (0.13 + Math.min(0.18, btValue * 0.004 + southward * 0.005)), g };
}

// The scene layers of a "cv-space-layers" detail: its own booleans over the current ones.
export function readLayers(detail, current = DEFAULT_LAYERS) {
  const next = { ...current };
  for (const name of LAYER_NAMES) {
    const value = own(detail, name);
    if (typeof value === 'boolean') next[name] = value;
  }
  return next;
}

// The wind's one static buffer: phase, a point on the unit disc and a seed per point.
export function windBuffer(count = WIND_POINTS) {
  const phase = new Float32Array(count);
  const disc = new Float32Array(count * 2);
  const seed = new Float32Array(count);
  for (let i = 0; i < count; i += 1) {
    phase[i] = i / count;
    const angle = i * 2.399963;
    const radius = Math.sqrt((i + 0.5) / count);
    disc[2 * i] = radius * Math.cos(angle);
    disc[2 * i + 1] = radius * Math.sin(angle);
    seed[i] = (i * 0.618033) % 1;
  }
  return { phase, disc, seed };
}

// Every point moves along the stream in the shader; the page only advances
// uFlow (the stream fraction travelled), so nothing is written per frame.
const WIND_VERTEX = `attribute float aPhase;
attribute vec2 aDisc;
attribute float aSeed;
uniform float uFlow;
uniform float uDensity;
uniform float uPhysical;
varying float vAlpha;
void main() {
  float f = fract(aPhase + uFlow);
  vec2 outward = length(aDisc) > 0.0 ? normalize(aDisc) : vec2(0.0);
  vec3 p;
  if (uPhysical > 0.5) {
    p = vec3(mix(-45.0, 15.0, f), (aDisc * 12.0 + outward * 3.0 * smoothstep(0.48, 0.75, f)));
  } else {
    p = vec3(mix(${(EDUCATIONAL_SUN_X + 1.3).toFixed(3)}, ${(EDUCATIONAL_EARTH_X + 1.9).toFixed(3)}, f), aDisc * (0.22 + 0.95 * f) + outward * 0.35 * smoothstep(0.55, 1.0, f));
  }
  vec4 mv = modelViewMatrix * vec4(p, 1.0);
  gl_PointSize = clamp(20.0 / max(-mv.z, 1e-6), 1.0, 3.0);
  vAlpha = aSeed <= uDensity ? sin(3.14159265 * f) * 0.7 : 0.0;
  gl_Position = projectionMatrix * mv;
}`;
const WIND_FRAGMENT = `uniform float uFade;
varying float vAlpha;
void main() {
  if (vAlpha <= 0.0) discard;
  vec2 c = gl_PointCoord - 0.5;
  if (dot(c, c) > 0.25) discard;
  gl_FragColor = vec4(1.0, 0.67, 0.18, vAlpha * uFade);
}`;

function createWind() {
  const { phase, disc, seed } = windBuffer();
  const geometry = new THREE.BufferGeometry();
  // Positions are made in the shader; this attribute only sizes the draw.
  geometry.setAttribute('position', new THREE.BufferAttribute(new Float32Array(WIND_POINTS * 3), 3));
  geometry.setAttribute('aPhase', new THREE.BufferAttribute(phase, 1));
  geometry.setAttribute('aDisc', new THREE.BufferAttribute(disc, 2));
  geometry.setAttribute('aSeed', new THREE.BufferAttribute(seed, 1));
  const uniforms = { uFlow: { value: 0 }, uDensity: { value: 0.15 }, uFade: { value: 0 }, uPhysical: { value: 0 } };
  const points = new THREE.Points(
    geometry,
    new THREE.ShaderMaterial({ uniforms, vertexShader: WIND_VERTEX, fragmentShader: WIND_FRAGMENT, transparent: true, depthWrite: false, blending: THREE.AdditiveBlending }),
  );
  points.name = 'wind';
  points.userData.solarObject = 'wind';
  points.frustumCulled = false;
  points.visible = false;
  return { points, uniforms, geometry };
}

const pageNow = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());

// scene: the page's scene; earth: the page's Earth group.
// options.now: the page clock in ms (the animation clocks run on it);
// options.hosted: the makers of the hosted layers, { createCmes, createMagneticField,
// createAurora }: the page hands in those of space/layers (tests give their own),
// so the scene and the layers import neither each other.
export function createSolarScene(scene, earth, { now = pageNow, loadTexture, hosted } = {}) {
  const root = scene?.isObject3D ? scene : new THREE.Group();
  const earthGroup = earth?.isObject3D ? earth : new THREE.Group();
  const bodies = createSolarBodies(root, earthGroup, {
    ...(loadTexture !== undefined ? { loadTexture } : {}),
    onAstronomy: (detail) => send(SOLAR_ASTRONOMY, detail),
  });

  const wind = createWind();
  const windGroup = new THREE.Group();
  windGroup.name = 'solar-wind';
  windGroup.add(wind.points);
  const cmeGroup = new THREE.Group();
  cmeGroup.name = 'cme-clouds';
  root.add(windGroup, cmeGroup);
  const cmes = hosted.createCmes(cmeGroup);
  const field = hosted.createMagneticField();
  if (field.mesh) {
    field.mesh.userData.solarObject = 'field';
    root.add(field.mesh);
  }
  const auroral = hosted.createAurora(earthGroup);
  if (auroral.mesh) auroral.mesh.userData.solarObject ??= 'aurora';
  // The hosted layers may build shaders of their own.
  enableLogDepth(root);

  const antiSun = new THREE.Vector3(1, 0, 0);
  const turn = new THREE.Quaternion();
  const xAxis = new THREE.Vector3(1, 0, 0);
  let snapshot = null;
  let layers = { ...DEFAULT_LAYERS };
  let physical = false;
  let lastPage = NaN;
  let flow = 0;
  // What the data say changes with the snapshot, the second or the layers, not per frame.
  let derived = { snapshot: undefined, second: NaN, layers: null, wind: null, field: null, activity: 0 };
  function derive(seconds) {
    const second = Math.floor(seconds);
    if (derived.snapshot === snapshot && derived.second === second && derived.layers === layers) return derived;
    derived = {
      snapshot,
      second,
      layers,
      wind: windUniforms(snapshot, seconds, layers.wind),
      field: fieldAppearance(snapshot, seconds, 1),
      activity: xrayActivity(snapshot, seconds),
    };
    return derived;
  }

  // Where the Earth-bound layers sit: at the Earth, +X pointing away from the Sun.
  function placeAtEarth(object) {
    object.position.copy(earthGroup.position);
    object.quaternion.setFromUnitVectors(xAxis, antiSun);
  }

  listen(SOLAR_DATA, (e) => {
    snapshot = e.detail && typeof e.detail === 'object' ? e.detail : null;
    const selected = own(snapshot, 'selectedTime');
    try {
      auroral.updateData(snapshot, finite(selected) ? selected : Date.now() / 1000);
    } catch {
      // A layer that cannot read this snapshot keeps its last picture.
    }
  });
  listen(SPACE_LAYERS, (e) => {
    layers = readLayers(e.detail, layers);
  });
  listen(PULSE_SESSION_CLEARED, () => {
    snapshot = null;
    bodies.clear();
    field.clear();
    cmes.update(null, Date.now() / 1000, false, null);
  });

  const objects = [earthGroup, wind.points, field.mesh, auroral.mesh].filter(Boolean);

  function followTrueEarth(frameBodies) {
    const sunAt = own(own(frameBodies, 'sun'), 'position');
    const earthAt = own(own(frameBodies, 'earth'), 'position');
    if (!sunAt || !earthAt) return;
    antiSun.set(earthAt.x - sunAt.x, earthAt.y - sunAt.y, earthAt.z - sunAt.z);
    if (!(antiSun.lengthSq() > 0)) antiSun.set(1, 0, 0);
    antiSun.normalize();
    windGroup.position.set(earthAt.x, earthAt.y, earthAt.z);
    windGroup.quaternion.copy(turn.setFromUnitVectors(xAxis, antiSun));
    if (field.mesh) placeAtEarth(field.mesh);
  }

  return {
    bodies: bodies.bodies,
    sunVisual: bodies.sunVisual,
    cmes,
    auroral,
    objects,
    // The Sun, the Moon, the wind, the field and the CME clouds of the frame.
    update({ seconds, blend, reducedMotion: reduced, lowDetail, physical: physicalMode }) {
      physical = physicalMode === true;
      const page = now();
      const dt = Number.isFinite(lastPage) ? Math.min(0.1, Math.max(0, (page - lastPage) / 1000)) : 0;
      lastPage = page;
      const clock = reduced ? 0 : page;
      const data = derive(seconds);
      bodies.update({ snapshot, timeMs: seconds * 1000, pageMs: page, clockMs: clock, blend, physical, activity: data.activity });

      const w = data.wind;
      if (!reduced) flow = (flow + dt * w.speed) % 1;
      wind.uniforms.uFlow.value = reduced ? 0 : flow;
      wind.uniforms.uDensity.value = w.density;
      wind.uniforms.uFade.value = blend;
      wind.uniforms.uPhysical.value = physical ? 1 : 0;
      wind.points.visible = blend > 0 && w.visible;
      wind.geometry.setDrawRange(0, lowDetail ? WIND_POINTS_LOW : WIND_POINTS);
      if (!physical) {
        antiSun.set(1, 0, 0);
        windGroup.position.set(0, 0, 0);
        windGroup.quaternion.identity();
      }

      if (field.mesh) {
        field.mesh.visible = blend > 0 && layers.field;
        if (field.mesh.material?.color) field.mesh.material.color.set(data.field.color);
        if (field.mesh.material) field.mesh.material.opacity = data.field.opacity * blend;
        placeAtEarth(field.mesh);
      }
      try {
        field.update(snapshot, seconds, clock / 1000, Boolean(reduced), layers.cme);
        cmes.update(snapshot, seconds, blend > 0.01 && !physical && layers.cme && own(snapshot, 'illustrativeCmes') === true, null, lowDetail);
      } catch {
        // Bad rows in a snapshot never stop the frame.
      }
    },
    // What sits at the Earth, drawn once the true-scale bodies of the frame
    // have their places: in physical proportions the wind and the field follow
    // the true Earth and Sun; the aurora faces the Sun.
    atEarth: {
      update({ seconds, blend, reducedMotion, physical: physicalMode, bodies: frameBodies }) {
        if (physicalMode) followTrueEarth(frameBodies);
        try {
          auroral.update(seconds, blend, Boolean(reducedMotion), layers, frameBodies.sun?.position);
        } catch {
          // As above: the frame goes on.
        }
      },
    },
  };
}
