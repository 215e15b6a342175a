// The true-scale solar system of "Physical proportions": every body at its
// radius and position for the selected time, in Earth radii around the body in
// focus, so the numbers near the camera stay small. Its parts are in
// true-scale/: the bodies and the ephemeris state.
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { bridge } from '../../shared/bridge.js';
import { createObservedSun } from './observed-sun.js';
import { createPlanetVisuals, nasaModels } from './planet-models.js';
import { AU_KM, EARTH_KM, cmeLaunchDirection, renderVector } from '../data/science.js';
import { createEphemerisCache, interpolateEphemeris } from '../data/ephemeris.js';
import { createSystemBodies, isExtraBody, isTableBody } from './true-scale/bodies.js';
import { createEphemerisState } from './true-scale/ephemeris-state.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, SPACE_LAYERS, SPACE_MISSING_POSITION, SPACE_OBSERVER, listen, send } from '../../shared/events.js';

const MISSING_POSITION = 'Position unavailable for this time or mode. Returned to Earth; select the body again to load another date.';
const GEOMETRIC_ONLY = 'This JPL body is currently available in Geometric mode only.';

function loadMoonMap(moon) {
  new THREE.TextureLoader().load('assets/moon-usgs-clementine.jpg', (map) => {
    map.colorSpace = THREE.SRGBColorSpace;
    moon.material.map = map;
    moon.material.color.set(0xffffff);
    moon.material.needsUpdate = true;
  }, undefined, () => {});
}

const say = (text) => {
  const status = document.getElementById('space-load-status');
  if (status) status.textContent = text;
};

// scene: the page's scene; earth: the page's own Earth object; solar: the dashboard scene.
// moved(shift): told when the origin moved to another body, by the scene
// vector the camera has to follow; the shift stays pending until reset().
// createCmes(group): the CME clouds' maker, handed in by the page (space/layers
// stands above the sky). dispose() removes its listeners and its CME layer's.
export function createPhysicalSystem(scene, earth, solar, { moved = () => {}, createCmes } = {}) {
  const group = new THREE.Group();
  group.name = 'physical-system';
  group.visible = false;
  scene.add(group);

  const bodies = createSystemBodies(group, solar);
  const { meshes, records } = bodies;
  loadMoonMap(meshes.get('moon'));
  const sky = createEphemerisState(records);
  const observedSun = createObservedSun(meshes.get('sun'));
  const visuals = createPlanetVisuals();
  const cache = createEphemerisCache(bridge());
  const cmes = createCmes(group);

  let origin = 'earth';
  let lastOrigin = 'earth';
  let originKm = null;
  const pendingShift = new THREE.Vector3();
  let snapshot = null;
  let cmeLayer = true;
  let earthPlaced = false;

  const removers = [
    listen(SOLAR_DATA, (e) => {
      snapshot = e.detail ?? null;
    }),
    listen(SPACE_LAYERS, (e) => {
      const cme = own(e.detail, 'cme');
      if (typeof cme === 'boolean') cmeLayer = cme;
    }),
    listen(SPACE_OBSERVER, (e) => sky.observe(e.detail)),
    listen(PULSE_SESSION_CLEARED, () => cache.clear()),
  ];

  const positionKm = (id) => bodies.positionKm(sky.state, id);

  function restoreEarth() {
    if (!earthPlaced) return;
    earthPlaced = false;
    earth.position.y = 0;
    earth.position.z = 0;
  }

  // Drawn in physical proportions only.
  function update({ seconds, physical: active }) {
    group.visible = Boolean(active);
    observedSun.update(seconds, Boolean(active) && !sky.apparent);
    if (!active) {
      cmes.update(snapshot, seconds, false, null);
      restoreEarth();
      return;
    }
    sky.compute(seconds);
    const state = sky.state;
    bodies.followExtras((id) => {
      const reply = sky.apparent ? undefined : cache.get(id, seconds);
      return reply ? interpolateEphemeris(reply, seconds) : null;
    });
    if (!isTableBody(origin) && positionKm(origin) === null) {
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
    bodies.place(state, originKm, earth);
    earthPlaced = true;

    const showCmes = cmeLayer && own(snapshot, 'illustrativeCmes') === true && !sky.apparent;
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
    if (isTableBody(id)) {
      if (Object.hasOwn(nasaModels, id)) await visuals.load(id, meshes.get(id));
      return;
    }
    if (!isExtraBody(id)) return;
    if (sky.apparent) throw new Error(GEOMETRIC_ONLY);
    const reply = await cache.load(id, seconds);
    bodies.extra(id);
    // Placed at once, so that a camera selecting it before the next frame finds it.
    const km = sky.apparent ? null : interpolateEphemeris(reply, seconds);
    // Before the first physical frame there is no origin yet: take it at this time.
    if (km && !originKm) {
      sky.compute(seconds);
      originKm = positionKm(origin) ?? sky.state.positions.earth;
    }
    if (km) bodies.placeExtra(id, km, originKm);
  }

  function focus(id) {
    if (isTableBody(id) || bodies.hasExtra(id)) {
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
    state: () => sky.state,
    get visualCount() {
      return visuals.count();
    },
    dispose() {
      for (const remove of removers.splice(0)) remove();
      observedSun.dispose();
      cmes.dispose();
    },
  };
}
