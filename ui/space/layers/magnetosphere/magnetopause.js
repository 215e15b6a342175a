// The modelled magnetopause (Shue et al. 1998) around the Earth, +X toward the
// Sun, and the response it is drawn from, which the observatory panels read.
import { own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { boundaryScale, easeBoundary, magnetosphereResponse } from '../../data/magnetosphere-response.js';
import { MAGNETOSPHERE_RESPONSE, PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_LAYERS, listen, send } from '../../../shared/events.js';

export const RINGS = 33;
export const SECTORS = 49;
const TAIL = (150 * Math.PI) / 180;
const JUMP_SECONDS = 120;
const RECOMPUTE_MS = 1000;
const NO_DATA = Object.freeze({ valid: false, reason: 'No authorized data.' });

// Distance of the boundary at polar angle theta (Earth radii).
export const boundaryRadius = (r0, alpha, theta) => r0 * (2 / (1 + Math.cos(theta))) ** alpha;

// Fills a rings x sectors grid of boundary points for polar angles 0..maxTheta.
export function fillBoundary(positions, r0, alpha, maxTheta, rings = RINGS, sectors = SECTORS) {
  let k = 0;
  for (let j = 0; j < rings; j += 1) {
    const theta = (j / (rings - 1)) * maxTheta;
    const r = boundaryRadius(r0, alpha, theta);
    for (let i = 0; i < sectors; i += 1) {
      const phi = (i / (sectors - 1)) * 2 * Math.PI;
      positions[k] = r * Math.cos(theta);
      positions[k + 1] = r * Math.sin(theta) * Math.cos(phi);
      positions[k + 2] = r * Math.sin(theta) * Math.sin(phi);
      k += 3;
    }
  }
  return positions;
}

// A boundary-shaped surface whose points are rewritten in place when the shape changes.
export function boundaryGeometry(maxTheta, rings = RINGS, sectors = SECTORS) {
  const geometry = new THREE.BufferGeometry();
  const positions = new Float32Array(rings * sectors * 3);
  const uv = new Float32Array(rings * sectors * 2);
  const index = [];
  for (let j = 0; j < rings; j += 1)
    for (let i = 0; i < sectors; i += 1) {
      uv[(j * sectors + i) * 2] = i / (sectors - 1);
      uv[(j * sectors + i) * 2 + 1] = j / (rings - 1);
      if (j + 1 < rings && i + 1 < sectors) {
        const a = j * sectors + i;
        index.push(a, a + sectors, a + 1, a + 1, a + sectors, a + sectors + 1);
      }
    }
  geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
  geometry.setAttribute('uv', new THREE.BufferAttribute(uv, 2));
  geometry.setIndex(index);
  let shape = null;
  return {
    geometry,
    // True when the points were rewritten.
    shape(r0, alpha) {
      if (shape && Math.abs(shape.r0 - r0) <= 1e-6 && Math.abs(shape.alpha - alpha) <= 1e-7) return false;
      shape = { r0, alpha };
      fillBoundary(positions, r0, alpha, maxTheta, rings, sectors);
      geometry.attributes.position.needsUpdate = true;
      geometry.computeBoundingSphere();
      return true;
    },
  };
}

const toward = new THREE.Vector3();
const X = new THREE.Vector3(1, 0, 0);
// Puts a boundary object at the Earth with +X toward the Sun, scaled like the magnetopause.
export function placeAtBoundary(object, bodies, r0, physical) {
  const earth = own(bodies, 'earth');
  const sun = own(bodies, 'sun');
  const at = own(earth, 'position');
  const from = own(sun, 'position');
  if (!at || !from) return false;
  object.position.set(at.x, at.y, at.z);
  toward.set(from.x - at.x, from.y - at.y, from.z - at.z);
  if (toward.lengthSq() > 0) object.quaternion.setFromUnitVectors(X, toward.normalize());
  const radius = Number.isFinite(own(earth, 'radius')) ? earth.radius : 1;
  object.scale.setScalar(radius * boundaryScale(r0, physical));
  return true;
}

export function createMagnetopause(scene) {
  const surface = boundaryGeometry(TAIL);
  const material = new THREE.MeshBasicMaterial({ color: 0x60b4d1, transparent: true, opacity: 0.08, side: THREE.DoubleSide, depthWrite: false, forceSinglePass: true });
  const mesh = new THREE.Mesh(surface.geometry, material);
  mesh.name = 'magnetopause';
  mesh.visible = false;
  scene?.add?.(mesh);

  const state = { response: NO_DATA, current: { r0: 10, alpha: 0.58 } };
  let snapshot = null;
  let live = true;
  let selected = null;
  let layerOn = false;
  let computedAt = -Infinity;
  let lastTime = null;
  let replayArrived = false;
  let eased = null;
  let lastFrame = null;

  listen(SOLAR_DATA, (e) => {
    snapshot = e.detail;
    live = own(snapshot, 'live') !== false;
    const t = own(snapshot, 'selectedTime');
    selected = typeof t === 'number' && Number.isFinite(t) ? t : null;
    if (!live) replayArrived = true;
    computedAt = -Infinity;
  });
  listen(SPACE_LAYERS, (e) => {
    layerOn = own(e.detail, 'magnetopause') === true;
  });
  listen(PULSE_SESSION_CLEARED, () => {
    snapshot = null;
    eased = null;
    lastTime = null;
    state.response = NO_DATA;
    mesh.visible = false;
    send(MAGNETOSPHERE_RESPONSE, state.response);
  });

  function recompute() {
    const time = live || selected === null ? Date.now() / 1000 : selected;
    let response;
    try {
      response = magnetosphereResponse(snapshot, time);
    } catch {
      response = { valid: false, reason: 'Fresh, coherent wind and GSM Bz measurements are required.' };
    }
    const snap = replayArrived || lastTime === null || Math.abs(time - lastTime) > JUMP_SECONDS;
    replayArrived = false;
    lastTime = time;
    state.response = response;
    send(MAGNETOSPHERE_RESPONSE, response);
    return snap;
  }

  return {
    mesh,
    state,
    update({ inSpace, bodies, physical }) {
      const now = performance.now();
      const dt = lastFrame === null ? 0 : (now - lastFrame) / 1000;
      lastFrame = now;
      let snap = false;
      if (snapshot && now - computedAt >= RECOMPUTE_MS) {
        computedAt = now;
        snap = recompute();
      }
      const response = state.response;
      if (response.valid) {
        eased = easeBoundary(eased, response, dt, snap);
        state.current = { r0: eased.r0, alpha: eased.alpha };
        surface.shape(eased.r0, eased.alpha);
      }
      const placed = placeAtBoundary(mesh, bodies, state.current.r0, physical);
      mesh.visible = Boolean(inSpace) && response.valid === true && layerOn && placed;
    },
  };
}
