// What a click in the space view hits: the geometry of bodies and the aurora
// shell, the meshes named in `objects`, the other layers' own pick answers,
// the wind's box (these three not over a body's disc) and, when nothing else
// is hit, a catalogue star. It reads
// everything it is given and writes nothing.
// Meshes in `objects` are told apart by `userData.solarObject` or their `name`
// ("magnetic-field" or "field", "magnetopause").
import { own } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';

const AURORA_TOP = 1 + 320 / 6371.0084;
const AURORA_POLE = 0.7;
const WIND_BOX = {
  educational: new THREE.Box3(new THREE.Vector3(-1.7, -0.35, -0.35), new THREE.Vector3(1.5, 0.35, 0.35)),
  physical: new THREE.Box3(new THREE.Vector3(-40, -12, -12), new THREE.Vector3(-15, 12, 12)),
};
const MESH_KINDS = new Map([['field', 'field'], ['magnetic-field', 'field'], ['magnetopause', 'magnetopause']]);
// Field lines are thin: a click this close (scene units) counts.
const LINE_SLOP = 0.15;
// What stands around a body and is seen through: a click on a body's disc
// picks the body, not the field lines, the boundary or the wind drawn over it.
const SEEN_THROUGH = new Set(['field', 'magnetopause', 'wind']);

// The nearer distance along a ray to a sphere, or null.
export function raySphere(origin, direction, centre, radius) {
  const ox = origin.x - centre.x;
  const oy = origin.y - centre.y;
  const oz = origin.z - centre.z;
  const b = ox * direction.x + oy * direction.y + oz * direction.z;
  const c = ox * ox + oy * oy + oz * oz - radius * radius;
  const disc = b * b - c;
  if (!(disc >= 0)) return null;
  const root = Math.sqrt(disc);
  const near = -b - root;
  if (near >= 0) return near;
  const far = -b + root;
  return far >= 0 ? far : null;
}

// Where a ray meets the aurora shell over a polar cap: the shell at 320 km,
// only where |local y / distance| > 0.7 in the Earth's own frame. Returns the distance or null.
export function auroraShellHit(origin, direction, earth, quaternion) {
  const radius = earth.radius * AURORA_TOP;
  const t = raySphere(origin, direction, earth.position, radius);
  if (t === null) return null;
  const local = new THREE.Vector3(origin.x + direction.x * t - earth.position.x, origin.y + direction.y * t - earth.position.y, origin.z + direction.z * t - earth.position.z);
  if (quaternion) local.applyQuaternion(new THREE.Quaternion(quaternion.x, quaternion.y, quaternion.z, quaternion.w).invert());
  const length = local.length();
  return length > 0 && Math.abs(local.y / length) > AURORA_POLE ? { distance: t, north: local.y > 0 } : null;
}

const position = (p) => (p && typeof p === 'object' && [p.x, p.y, p.z].every(Number.isFinite) ? p : null);
function visibleInScene(object) {
  for (let o = object; o; o = o.parent) if (o.visible === false) return false;
  return true;
}
// A pick answer of another layer ({id, distance}, or {record: {id | event.id}, distance}) as {id, distance}, or null.
export function pickAnswer(hit, prefix) {
  if (!hit || typeof hit !== 'object' || !Number.isFinite(hit.distance)) return null;
  const record = own(hit, 'record');
  const ids = [own(hit, 'id'), own(record, 'id'), own(own(record, 'event'), 'id'), own(own(hit, 'event'), 'id')];
  let id = ids.find((v) => typeof v === 'string' && v !== '');
  if (id === undefined) return null;
  if (!id.startsWith(prefix)) id = prefix + id;
  return { id, distance: hit.distance };
}
const tryPick = (layer, arg) => {
  try {
    return typeof layer?.pick === 'function' ? layer.pick(arg) : null;
  } catch {
    return null;
  }
};

// Returns pick(clientX, clientY): the nearest hit at that canvas point as
// {id, distance}, a star as {id: 'star:<title>', info: {title, text}}, or null.
// records() gives the bodies by id ({position, radius, quaternion?}); layers
// says which of wind, north and south are shown; physical() the scale.
export function createPicker({ canvas, camera, records, objects, eruptions, holes, cmes, stars, physical, layers }) {
  const raycaster = new THREE.Raycaster();
  raycaster.params.Line.threshold = LINE_SLOP;
  const pointer = new THREE.Vector2();
  return function pick(clientX, clientY) {
    const rect = canvas.getBoundingClientRect();
    if (!(rect.width > 0 && rect.height > 0)) return null;
    pointer.set(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    camera.updateMatrixWorld();
    raycaster.setFromCamera(pointer, camera);
    const { origin, direction } = raycaster.ray;
    const hits = [];
    const list = records();
    for (const name of Object.keys(list)) {
      const record = list[name];
      const centre = position(record?.position);
      const radius = Number(record?.radius);
      if (!centre || !(radius > 0)) continue;
      const d = raySphere(origin, direction, centre, radius);
      if (d !== null) hits.push({ id: name, distance: d });
    }
    const earth = list.earth;
    if (earth && position(earth.position) && Number(earth.radius) > 0) {
      const shell = auroraShellHit(origin, direction, earth, earth.quaternion);
      if (shell && layers[shell.north ? 'north' : 'south']) hits.push({ id: 'aurora', distance: shell.distance });
    }
    for (const mesh of Array.isArray(objects) ? objects : []) {
      const kind = MESH_KINDS.get(mesh?.userData?.solarObject ?? mesh?.name);
      if (!kind || !mesh.isObject3D || !visibleInScene(mesh)) continue;
      const [hit] = raycaster.intersectObject(mesh, true);
      if (hit) hits.push({ id: kind, distance: hit.distance });
    }
    const eruption = pickAnswer(tryPick(eruptions, raycaster.ray), 'cme:');
    if (eruption) hits.push(eruption);
    const hole = pickAnswer(tryPick(holes, raycaster), 'hole:');
    if (hole) hits.push(hole);
    const cme = pickAnswer(tryPick(cmes, raycaster.ray), 'cme:');
    if (cme) hits.push(cme);
    if (layers.wind) {
      const hit = raycaster.ray.intersectBox(physical() ? WIND_BOX.physical : WIND_BOX.educational, new THREE.Vector3());
      if (hit) hits.push({ id: 'wind', distance: hit.distanceTo(origin) });
    }
    const onBody = hits.some((h) => Object.hasOwn(list, h.id));
    const counted = onBody ? hits.filter((h) => !SEEN_THROUGH.has(h.id)) : hits;
    if (counted.length) return counted.reduce((a, b) => (b.distance < a.distance ? b : a));
    const star = tryPick(stars, raycaster.ray);
    if (star && typeof star.title === 'string' && typeof star.text === 'string') return { id: `star:${star.title}`, info: { title: star.title, text: star.text } };
    return null;
  };
}
