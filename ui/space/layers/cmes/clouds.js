// The CME clouds: one spherical cap per CME with an illustration, grown from
// the Sun with the latest launch analysis. Earth-directed clouds whose cone
// holds the Earth are eased to meet the magnetopause at the modelled arrival.
// Illustrations of catalog data, never measured trajectories.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { astronomy } from '../../base/astronomy.js';
import { cmeCatalog } from '../../data/cme-catalog.js';
import { simulateCme } from '../../data/cme-simulation.js';
import { cmeStatus } from '../../data/solar-history.js';
import { magnetosphereResponse, boundaryScale } from '../../data/magnetosphere-response.js';
import { EDUCATIONAL_DISTANCE, EDUCATIONAL_SUN_X, educationalCmeRadius } from '../../base/layout.js';
import { arrivalRadius } from './arrival.js';
import { fnv1a } from './plasma-style.js';
import { toVector as vector, rayParts, sphereCrossings } from './geometry.js';
import { levelGeometry } from '../../base/detail-levels.js';
import { PULSE_SESSION_CLEARED, listen } from '../../../shared/events.js';

export const MAX_CLOUDS = 512;
const AU_KM = 149597870.7;
const LAUNCH_AU = 0.1;
const EDUCATIONAL_AU = (EDUCATIONAL_DISTANCE - 1.45) / 0.9;
const DEFAULT_NOSE = 10;
const REVISION_WINDOW = 120;
const IMPACT_SECONDS = 180;
const COLOURS = { pending: 0xff815f, passed: 0x708894, other: 0x78bbd5 };

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
const smooth = (f) => f * f * (3 - 2 * f);

// The Sun's axes in the educational frame at a time: its rotation axis, the
// Sun–Earth direction (+X) without its north part, and west = north × central.
const axesCache = new Map();
export function solarAxes(seconds) {
  const hour = Math.round(seconds / 3600);
  let axes = axesCache.get(hour);
  if (!axes) {
    let north = new THREE.Vector3(0, 1, 0);
    try {
      const n = astronomy(new Date(hour * 3600 * 1000)).sunNorth;
      const v = vector(n);
      if (v && v.lengthSq() > 0) north = v.normalize();
    } catch {
      // Outside the library's dates the ecliptic pole stands in.
    }
    const central = new THREE.Vector3(1, 0, 0).addScaledVector(north, -north.x).normalize();
    axes = { north, central, west: new THREE.Vector3().crossVectors(north, central) };
    if (axesCache.size >= 64) axesCache.delete(axesCache.keys().next().value);
    axesCache.set(hour, axes);
  }
  return axes;
}

export function educationalDirection(axes, lon, lat) {
  return new THREE.Vector3()
    .addScaledVector(axes.central, Math.cos(lat) * Math.cos(lon))
    .addScaledVector(axes.west, Math.cos(lat) * Math.sin(lon))
    .addScaledVector(axes.north, Math.sin(lat))
    .normalize();
}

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

// Where the frame puts things: the Sun as origin, Earth, the AU in scene
// units and the launch direction of an analysis sample. Educational mode uses
// the compressed layout of the Pulse page.
function frameOf(frame) {
  if (!frame) {
    return {
      physical: false,
      origin: new THREE.Vector3(EDUCATIONAL_SUN_X, 0, 0),
      earthDirection: new THREE.Vector3(1, 0, 0),
      earthDistance: EDUCATIONAL_DISTANCE,
      earthRadius: 1,
      au: EDUCATIONAL_AU,
      radiusAt: (au) => educationalCmeRadius(au),
    };
  }
  const origin = vector(own(frame, 'origin'));
  const earth = vector(own(frame, 'earth'));
  const au = own(frame, 'au');
  const earthRadius = own(frame, 'earthRadius');
  if (!origin || !earth || !finite(au) || !(au > 0) || !finite(earthRadius) || !(earthRadius > 0)) return null;
  const toEarth = earth.clone().sub(origin);
  const earthDistance = toEarth.length();
  if (!(earthDistance > 0)) return null;
  return {
    physical: true,
    origin,
    earthDirection: toEarth.divideScalar(earthDistance),
    earthDistance,
    earthRadius,
    au,
    radiusAt: (d) => d * au,
    direction: typeof own(frame, 'direction') === 'function' ? frame.direction : null,
  };
}

const signatureOf = (event, illustration, arrival, nose) =>
  JSON.stringify([illustration.updated, illustration.speed, illustration.lon, illustration.lat, illustration.width, arrival, nose.toFixed(2)]);

export function createCmes(group) {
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
  group?.add?.(clouds, glows);

  const records = [];
  const previous = new Map();
  let last = { snapshot: undefined, time: NaN, origin: null, enabled: null };

  const matrix = new THREE.Matrix4();
  const turn = new THREE.Quaternion();
  const scale = new THREE.Vector3();
  const zAxis = new THREE.Vector3(0, 0, 1);
  const colour = new THREE.Color();

  function clear() {
    records.length = 0;
    clouds.count = 0;
    glows.count = 0;
    clouds.visible = false;
    glows.visible = false;
  }

  // The smoothed shape of a cloud after a revision of its analysis or arrival.
  function smoothed(id, signature, target, time, pending, arrival) {
    const before = previous.get(id);
    let blend = before?.blend ?? null;
    if (before && before.signature !== signature && Math.abs(time - before.time) < REVISION_WINDOW) {
      const duration = Math.max(0.001, Math.min(8, pending ? arrival - time : 8));
      blend = { from: before.shown, start: time, duration };
    }
    let shown = target;
    if (blend) {
      const f = clamp((time - blend.start) / blend.duration, 0, 1);
      const e = smooth(f);
      shown = {
        radius: blend.from.radius + (target.radius - blend.from.radius) * e,
        direction: blend.from.direction.clone().lerp(target.direction, e).normalize(),
        width: blend.from.width + (target.width - blend.from.width) * e,
      };
      if (!(shown.direction.lengthSq() > 0)) shown.direction = target.direction.clone();
      if (f >= 1 || time < blend.start) blend = null;
    }
    previous.set(id, { signature, time, shown, blend });
    return shown;
  }

  function compute(snapshot, time, enabled, frame) {
    const feeds = own(snapshot, 'feeds');
    const feed = own(feeds, 'cme');
    const catalog = cmeCatalog(feed, time);
    const place = enabled ? frameOf(frame) : null;
    if (!enabled || !catalog.usable || !place) {
      clear();
      previous.clear();
      return;
    }
    const response = magnetosphereResponse(snapshot, time);
    const r0 = response.valid ? response.r0 : DEFAULT_NOSE;
    const nose = r0 * boundaryScale(r0, place.physical);
    const contactRadius = place.earthDistance - place.earthRadius * nose;
    const contactPosition = place.origin.clone().addScaledVector(place.earthDirection, contactRadius);
    const axes = place.physical ? null : solarAxes(time);
    const startRadius = place.radiusAt(LAUNCH_AU);
    const earthAngle = Math.asin(Math.min(1, place.earthRadius / place.earthDistance));
    const seen = new Set();
    records.length = 0;
    for (const event of own(feed, 'data')) {
      if (records.length >= MAX_CLOUDS) break;
      const catalogId = own(event, 'id');
      if (typeof catalogId !== 'string') continue;
      const id = `cme:${catalogId}`;
      if (seen.has(id)) continue;
      const illustration = simulateCme(event, time);
      if (!illustration) continue;
      let direction;
      if (place.physical) {
        if (!place.direction) continue;
        let sum = null;
        try {
          sum = vector(place.direction(illustration.directionSample));
        } catch {
          sum = null;
        }
        if (!sum || !(sum.lengthSq() > 0)) continue;
        direction = sum.normalize();
      } else direction = educationalDirection(axes, illustration.lon, illustration.lat);
      seen.add(id);
      const status = cmeStatus(event, feeds, time);
      let radius = place.radiusAt(illustration.distance);
      let etaSynchronized = false;
      const inCone = direction.angleTo(place.earthDirection) <= illustration.width;
      if (status.earthDirected && inCone) {
        const eased = arrivalRadius({
          time,
          referenceTime: illustration.referenceTime,
          arrival: status.arrival,
          startRadius,
          targetRadius: contactRadius,
          launchSpeed: (illustration.speed / AU_KM) * place.au,
        });
        if (eased !== null) {
          radius = eased;
          etaSynchronized = true;
        }
      }
      const shown = smoothed(id, signatureOf(event, illustration, status.arrival, nose), { radius, direction, width: illustration.width }, time, status.arrivalPending, status.arrival);
      const overlap =
        Math.abs(shown.radius - place.earthDistance) <= place.earthRadius && shown.direction.angleTo(place.earthDirection) <= shown.width + earthAngle;
      const appear = smooth(clamp((time - illustration.referenceTime) / 45, 0, 1));
      records.push({
        id,
        event,
        status,
        cachedCatalog: catalog.message !== null,
        origin: place.origin.clone(),
        position: place.origin.clone().addScaledVector(shown.direction, shown.radius),
        direction: shown.direction.clone(),
        width: shown.width,
        radius: shown.radius,
        au: illustration.distance,
        analysisCount: 1,
        displayOverlap: overlap,
        etaSynchronized,
        contactRadius,
        contactPosition: contactPosition.clone(),
        boundaryEstimated: !response.valid,
        appear,
        physical: place.physical,
      });
    }
    for (const id of [...previous.keys()]) if (!seen.has(id)) previous.delete(id);
    draw(time, place, nose);
  }

  function draw(time, place, nose) {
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

  // time: Unix seconds of the selected moment. frame: the physical frame, or
  // none for the educational layout. low: low quality or mining.
  function update(snapshot, time, enabled, frame, low = false) {
    levels.use(low ? 1 : 0);
    const origin = frame ? vector(own(frame, 'origin')) : null;
    const originMoved = (origin === null) !== (last.origin === null) || (origin && !origin.equals(last.origin));
    if (snapshot === last.snapshot && Boolean(enabled) === last.enabled && !originMoved && Math.abs(time - last.time) < 1 / 60) return;
    last = { snapshot, time, origin, enabled: Boolean(enabled) };
    if (!finite(time)) {
      clear();
      return;
    }
    compute(snapshot, time, Boolean(enabled), frame);
  }

  const hit = new THREE.Vector3();
  const toHit = new THREE.Vector3();
  // The nearest point where the ray meets a cloud's sphere inside its cone.
  function pick(ray) {
    const line = rayParts(ray);
    if (!line) return null;
    let best = null;
    for (const record of records) {
      const centre = record.origin;
      const crossing = sphereCrossings(line, centre, record.radius);
      if (!crossing) continue;
      for (const t of crossing) {
        if (t < 0 || (best && t >= best.distance)) continue;
        hit.copy(line.from).addScaledVector(line.along, t);
        toHit.copy(hit).sub(centre);
        if (toHit.lengthSq() > 0 && toHit.angleTo(record.direction) <= record.width) {
          best = { id: record.id, event: record.event, record, distance: t, point: hit.clone() };
          break;
        }
      }
    }
    return best;
  }

  listen(PULSE_SESSION_CLEARED, () => {
    clear();
    previous.clear();
    last = { snapshot: undefined, time: NaN, origin: null, enabled: null };
  });

  return { update, pick, records };
}
