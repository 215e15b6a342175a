// The true-scale solar system of "Physical proportions": every body at its
// radius and position for the selected time, in Earth radii around the body in
// focus, so the numbers near the camera stay small.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { bridge } from '../../shared/bridge.js';
import { createObservedSun } from './observed-sun.js';
import { createPlanetVisuals, nasaModels } from './planet-models.js';
import { AU_KM, EARTH_KM, bodies as tableBodies, bodyFixedBasis, cmeLaunchDirection, ephemeris, extraBodies, renderVector } from '../data/science.js';
import { createEphemerisCache, interpolateEphemeris } from '../data/ephemeris.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_LAYERS, SPACE_MISSING_POSITION, SPACE_OBSERVER, listen, send } from '../../shared/events.js';

const SUN_VISUAL_RADIUS = 1.25;
const EXTRA_COLOR = 0x9faaa8;
const RING = Object.freeze({ inner: 1.24, outer: 2.27, segments: 96, color: 0xb7a27b, opacity: 0.45 });
const MISSING_POSITION = 'Position unavailable for this time or mode. Returned to Earth; select the body again to load another date.';
const GEOMETRIC_ONLY = 'This JPL body is currently available in Geometric mode only.';
const OBSERVERS = new Set(tableBodies.map(({ id }) => id));
const extraById = new Map(extraBodies.map((row) => [row.id, row]));
const tableById = new Map(tableBodies.map((row) => [row.id, row]));

const basisMatrix = new THREE.Matrix4();
const axes = [new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3()];
function quaternionOf(basis, out) {
  axes.forEach((axis, i) => axis.set(...basis[i]));
  basisMatrix.makeBasis(axes[0], axes[1], axes[2]);
  return out.setFromRotationMatrix(basisMatrix);
}

function sunObject(solar) {
  const visual = typeof solar?.sunVisual === 'function' ? solar.sunVisual() : null;
  if (visual && typeof visual.clone === 'function') return visual.clone(true);
  // Until the dashboard scene offers its Sun: a glowing sphere of the same size.
  const group = new THREE.Group();
  const surface = new THREE.Mesh(new THREE.SphereGeometry(SUN_VISUAL_RADIUS, 64, 40), new THREE.MeshBasicMaterial({ color: tableById.get('sun').color }));
  surface.name = 'sun';
  group.add(surface);
  return group;
}

function placeholderRing() {
  const geometry = new THREE.RingGeometry(RING.inner, RING.outer, RING.segments);
  geometry.rotateX(-Math.PI / 2);
  const ring = new THREE.Mesh(
    geometry,
    new THREE.MeshPhongMaterial({ color: RING.color, side: THREE.DoubleSide, transparent: true, opacity: RING.opacity, shininess: 0, depthWrite: false }),
  );
  ring.name = 'saturn-placeholder-ring';
  return ring;
}

const say = (text) => {
  const status = document.getElementById('space-load-status');
  if (status) status.textContent = text;
};

// scene: the page's scene; earth: the page's own Earth object; solar: the dashboard scene.
// moved(shift): told when the origin moved to another body, by the scene
// vector the camera has to follow; the shift stays pending until reset().
// createCmes(group): the CME clouds' maker, handed in by the page (space/layers
// stands above the sky).
export function createPhysicalSystem(scene, earth, solar, { moved = () => {}, createCmes } = {}) {
  const group = new THREE.Group();
  group.name = 'physical-system';
  group.visible = false;
  scene.add(group);

  const sphere = new THREE.SphereGeometry(1, 48, 32);
  const meshes = new Map();
  const records = {};
  for (const { id, radius, color } of tableBodies) {
    const units = radius / EARTH_KM;
    records[id] = { position: new THREE.Vector3(), radius: units, quaternion: new THREE.Quaternion() };
    if (id === 'earth') continue;
    let mesh;
    if (id === 'sun') {
      mesh = sunObject(solar);
      mesh.scale.setScalar(units / SUN_VISUAL_RADIUS);
    } else {
      mesh = new THREE.Mesh(sphere, new THREE.MeshPhongMaterial({ color, shininess: 0 }));
      mesh.userData.color = color;
      mesh.scale.setScalar(units);
    }
    mesh.name = id;
    mesh.userData.body = id;
    meshes.set(id, mesh);
    group.add(mesh);
  }
  {
    const moon = meshes.get('moon');
    new THREE.TextureLoader().load('assets/moon-usgs-clementine.jpg', (map) => {
      map.colorSpace = THREE.SRGBColorSpace;
      moon.material.map = map;
      moon.material.color.set(0xffffff);
      moon.material.needsUpdate = true;
    }, undefined, () => {});
    const saturn = meshes.get('saturn');
    const ring = placeholderRing();
    saturn.add(ring);
    saturn.userData.placeholderRing = ring;
  }
  const light = new THREE.PointLight(0xffffff, 2.5, 0, 0);
  group.add(light);

  const observedSun = createObservedSun(meshes.get('sun'));
  const visuals = createPlanetVisuals();
  const cache = createEphemerisCache(bridge());
  const cmes = createCmes(group);

  const options = { apparent: false, observer: 'earth' };
  const extras = new Map();
  let optionsChanged = true;
  let state = null;
  let computedAt = NaN;
  let origin = 'earth';
  let lastOrigin = 'earth';
  let originKm = null;
  const pendingShift = new THREE.Vector3();
  let snapshot = null;
  let cmeLayer = true;
  let earthPlaced = false;

  listen(SOLAR_DATA, (e) => {
    snapshot = e.detail ?? null;
  });
  listen(SPACE_LAYERS, (e) => {
    const cme = own(e.detail, 'cme');
    if (typeof cme === 'boolean') cmeLayer = cme;
  });
  listen(SPACE_OBSERVER, (e) => {
    const apparent = own(e.detail, 'apparent') === true;
    const observer = own(e.detail, 'observer');
    const next = typeof observer === 'string' && OBSERVERS.has(observer) ? observer : 'earth';
    if (apparent !== options.apparent || next !== options.observer) optionsChanged = true;
    options.apparent = apparent;
    options.observer = next;
  });
  listen(PULSE_SESSION_CLEARED, () => cache.clear());

  function extraSphere(id) {
    if (extras.has(id)) return extras.get(id);
    const row = extraById.get(id);
    const mesh = new THREE.Mesh(sphere, new THREE.MeshPhongMaterial({ color: EXTRA_COLOR, shininess: 0 }));
    mesh.scale.setScalar(row.radius / EARTH_KM);
    mesh.name = id;
    mesh.userData.body = id;
    mesh.visible = false;
    group.add(mesh);
    const entry = { mesh, km: null, record: { position: new THREE.Vector3(), radius: row.radius / EARTH_KM } };
    extras.set(id, entry);
    return entry;
  }

  function orient(seconds) {
    for (const { id } of tableBodies) {
      const at = options.apparent && state.emitted && Number.isFinite(state.emitted[id]) ? state.emitted[id] : seconds;
      const basis = bodyFixedBasis(id, at);
      if (basis) quaternionOf(basis, records[id].quaternion);
    }
  }

  function positionKm(id) {
    if (tableById.has(id)) return state.positions[id];
    return extras.get(id)?.km ?? null;
  }

  function restoreEarth() {
    if (!earthPlaced) return;
    earthPlaced = false;
    earth.position.y = 0;
    earth.position.z = 0;
  }

  function compute(seconds) {
    if (state !== null && !optionsChanged && Math.abs(seconds - computedAt) < 1) return;
    state = ephemeris(seconds, { apparent: options.apparent, observer: options.observer });
    computedAt = seconds;
    optionsChanged = false;
    orient(seconds);
  }

  // Drawn in physical proportions only.
  function update({ seconds, physical: active }) {
    group.visible = Boolean(active);
    observedSun.update(seconds, Boolean(active) && !options.apparent);
    if (!active) {
      cmes.update(snapshot, seconds, false, null);
      restoreEarth();
      return;
    }
    compute(seconds);
    for (const [id, entry] of extras) {
      const reply = options.apparent ? undefined : cache.get(id, seconds);
      const p = reply ? interpolateEphemeris(reply, seconds) : null;
      entry.km = p;
      entry.mesh.visible = p !== null;
      if (p === null) delete records[id];
      else records[id] = entry.record;
    }
    if (!tableById.has(origin) && positionKm(origin) === null) {
      origin = 'earth';
      say(MISSING_POSITION);
      send(SPACE_MISSING_POSITION);
    }
    originKm = positionKm(origin) ?? state.positions.earth;
    pendingShift.set(0, 0, 0);
    if (origin !== lastOrigin) {
      const before = positionKm(lastOrigin);
      if (before) pendingShift.set(...renderVector(before, originKm));
    }
    lastOrigin = origin;

    for (const { id } of tableBodies) {
      const record = records[id];
      record.position.set(...renderVector(state.positions[id], originKm));
      if (id === 'earth') {
        earth.position.copy(record.position);
        earth.quaternion.copy(record.quaternion);
        earth.updateMatrixWorld(true);
        earthPlaced = true;
        continue;
      }
      const mesh = meshes.get(id);
      record.visual = mesh.userData.nasaVisual === true;
      mesh.position.copy(record.position);
      mesh.quaternion.copy(record.quaternion);
    }
    for (const entry of extras.values()) {
      if (entry.km === null) continue;
      entry.record.position.set(...renderVector(entry.km, originKm));
      entry.mesh.position.copy(entry.record.position);
    }
    light.position.copy(records.sun.position);

    const showCmes = cmeLayer && own(snapshot, 'illustrativeCmes') === true && !options.apparent;
    cmes.update(snapshot, seconds, showCmes, showCmes ? {
      origin: records.sun.position.clone(),
      earth: records.earth.position.clone(),
      earthRadius: 1,
      au: AU_KM / EARTH_KM,
      direction: cmeLaunchDirection,
    } : null);
    if (pendingShift.lengthSq() > 0) moved(pendingShift);
  }

  async function prepare(id, seconds) {
    if (tableById.has(id)) {
      if (Object.hasOwn(nasaModels, id)) await visuals.load(id, meshes.get(id));
      return;
    }
    if (!extraById.has(id)) return;
    if (options.apparent) throw new Error(GEOMETRIC_ONLY);
    const reply = await cache.load(id, seconds);
    const entry = extraSphere(id);
    // Placed at once, so that a camera selecting it before the next frame finds it.
    const km = options.apparent ? null : interpolateEphemeris(reply, seconds);
    // Before the first physical frame there is no origin yet: take it at this time.
    if (km && !originKm) {
      compute(seconds);
      originKm = positionKm(origin) ?? state.positions.earth;
    }
    if (km) {
      entry.km = km;
      entry.record.position.set(...renderVector(km, originKm));
      records[id] = entry.record;
    }
  }

  function focus(id) {
    if (tableById.has(id) || extras.has(id)) {
      origin = id;
      return true;
    }
    return false;
  }

  return {
    group,
    cmes,
    update,
    prepare,
    focus,
    bodies: () => records,
    shift: () => pendingShift,
    reset: () => pendingShift.set(0, 0, 0),
    state: () => state,
    get visualCount() {
      return visuals.count();
    },
  };
}
