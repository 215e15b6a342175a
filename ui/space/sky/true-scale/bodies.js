// The true-scale system's bodies: a mesh and a record { position, radius,
// quaternion } per body of the table (the Earth's record only: the page has
// its own Earth), spheres for JPL bodies travelled to, and the Sun's light.
import * as THREE from '../../../vendor/three.module.js';
import { EARTH_KM, bodies as tableBodies, extraBodies, renderVector } from '../../data/science.js';

const SUN_VISUAL_RADIUS = 1.25;
const EXTRA_COLOR = 0x9faaa8;
const RING = Object.freeze({ inner: 1.24, outer: 2.27, segments: 96, color: 0xb7a27b, opacity: 0.45 });
const extraById = new Map(extraBodies.map((row) => [row.id, row]));
const tableById = new Map(tableBodies.map((row) => [row.id, row]));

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

// group: where the meshes go; solar: the dashboard scene, whose Sun is cloned.
// The Moon's map is the caller's to load (it needs a page).
export function createSystemBodies(group, solar) {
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
  const saturn = meshes.get('saturn');
  const ring = placeholderRing();
  saturn.add(ring);
  saturn.userData.placeholderRing = ring;
  const light = new THREE.PointLight(0xffffff, 2.5, 0, 0);
  group.add(light);
  const extras = new Map();

  // A JPL body's sphere, made hidden on first use: { mesh, km, record }.
  function extra(id) {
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

  return {
    meshes,
    records,
    light,
    extra,
    hasExtra: (id) => extras.has(id),
    // Each JPL body's position at this frame (km, or null: hidden and without a record).
    followExtras(positionAt) {
      for (const [id, entry] of extras) {
        const p = positionAt(id);
        entry.km = p;
        entry.mesh.visible = p !== null;
        if (p === null) delete records[id];
        else records[id] = entry.record;
      }
    },
    // A body's position in km: the table's from the ephemeris state, a JPL body's last.
    positionKm(state, id) {
      if (tableById.has(id)) return state.positions[id];
      return extras.get(id)?.km ?? null;
    },
    // Every body at its place around originKm; the page's Earth too.
    place(state, originKm, earth) {
      for (const { id } of tableBodies) {
        const record = records[id];
        record.position.set(...renderVector(state.positions[id], originKm));
        if (id === 'earth') {
          earth.position.copy(record.position);
          earth.quaternion.copy(record.quaternion);
          earth.updateMatrixWorld(true);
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
    },
    // A JPL body placed at once from its km, so that a camera selecting it before the next frame finds it.
    placeExtra(id, km, originKm) {
      const entry = extra(id);
      entry.km = km;
      entry.record.position.set(...renderVector(km, originKm));
      records[id] = entry.record;
    },
  };
}

export const isTableBody = (id) => tableById.has(id);
export const isExtraBody = (id) => extraById.has(id);
