// Picking in the space view and the information box that explains what was
// picked; also the immersive mode that hides the panels.
// Meshes in `objects` are told apart by `userData.solarObject` or their `name`
// ("magnetic-field" or "field", "magnetopause"); bodies, the aurora shell and the wind are hit geometrically.
import { own } from '../../shared/guards.js';
import { assetRecord, recordCredit } from '../data/asset-records.js';
import * as THREE from '../../vendor/three.module.js';
import { objectInfo, cmeRecord } from './object-info.js';
import { keepInFreeSpace } from './info-place.js';
import { CME_SELECT, NOTIFICATION_OBJECT, PULSE_SESSION_CLEARED, SOLAR_DATA, SOLAR_VIEW, SPACE_LAYERS, listen } from '../../shared/events.js';
import { element } from '../../shared/dom.js';

const CLICK_SLOP = 5;
const AURORA_TOP = 1 + 320 / 6371.0084;
const AURORA_POLE = 0.7;
const WIND_BOX = {
  educational: new THREE.Box3(new THREE.Vector3(-1.7, -0.35, -0.35), new THREE.Vector3(1.5, 0.35, 0.35)),
  physical: new THREE.Box3(new THREE.Vector3(-40, -12, -12), new THREE.Vector3(-15, 12, 12)),
};
const MESH_KINDS = new Map([['field', 'field'], ['magnetic-field', 'field'], ['magnetopause', 'magnetopause']]);
// Field lines are thin: a click this close (scene units) counts.
const LINE_SLOP = 0.15;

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

export function installSolarInteraction(canvas, camera, solar, bodies, physical, eruptions, holes, stars, objects, active) {
  const isActive = () => {
    try {
      return typeof active === 'function' && active() === true;
    } catch {
      return false;
    }
  };
  const isPhysical = () => typeof physical === 'function' && physical() === true;
  const records = () => {
    try {
      const b = typeof bodies === 'function' ? bodies() : bodies;
      return b && typeof b === 'object' ? b : {};
    } catch {
      return {};
    }
  };

  // The box and the immersive button.
  const box = element('aside', { id: 'solar-object-info', class: 'solar-object-info', 'aria-live': 'polite' });
  box.hidden = true;
  const title = element('h2', { class: 'solar-object-title' });
  const text = element('p', { class: 'solar-object-text' });
  const close = element('button', { type: 'button', class: 'solar-object-close', text: 'Close' });
  box.append(close, title, text);
  const immersive = element('button', { id: 'solar-immersive', type: 'button', class: 'solar-immersive', text: 'Immersive mode' });
  immersive.hidden = true;
  document.body.append(box, immersive);
  keepInFreeSpace(box, canvas);

  let snapshot = null;
  let selected = null;
  const layers = { wind: true, north: true, south: true };
  let moonCredit = '';

  assetRecord('moon-usgs-clementine.jpg').then((record) => {
    moonCredit = (recordCredit(record) ?? '').slice(0, 400);
    if (selected === 'moon') render();
  });

  // An eruption is drawn for this CME now (the CME text's pre-cloud wording).
  function eruptionShown(id) {
    const list = Array.isArray(eruptions?.records) ? eruptions.records : [];
    return list.some((r) => {
      const rid = typeof own(r, 'id') === 'string' ? r.id : own(own(r, 'event'), 'id');
      return typeof rid === 'string' && (rid === id || `cme:${rid}` === id);
    });
  }
  const context = () => ({
    physical: isPhysical(),
    apparent: document.body.dataset.apparent === 'true',
    observer: document.body.dataset.observer || 'earth',
    visual: (id) => own(records()[id], 'visual') === true,
    moonCredit,
    eruption: selected !== null && eruptionShown(selected),
    hole: (id) => {
      try {
        return typeof holes?.info === 'function' ? holes.info(id) : null;
      } catch {
        return null;
      }
    },
  });

  function hide() {
    selected = null;
    box.hidden = true;
    delete box.dataset.object;
  }
  // The selected CME or hole is still there.
  function present(id) {
    if (id.startsWith('cme:')) return cmeRecord(snapshot, id.slice(4)) !== null;
    if (id.startsWith('hole:')) return context().hole(id) !== null;
    return true;
  }
  function render() {
    if (selected === null) return;
    if (snapshot !== null && !present(selected)) {
      hide();
      return;
    }
    const info = selected.startsWith('star:') ? starInfo : objectInfo(selected, snapshot, context());
    title.textContent = info.title;
    text.textContent = info.text;
    box.dataset.object = selected;
    box.hidden = false;
  }
  let starInfo = null;
  function open(id, info = null) {
    if (typeof id !== 'string' || id === '') return;
    if (id.startsWith('hole:') && snapshot !== null && context().hole(id) === null) return;
    starInfo = info;
    selected = id;
    render();
  }

  // What a click at this canvas point hits, nearest first.
  const raycaster = new THREE.Raycaster();
  raycaster.params.Line.threshold = LINE_SLOP;
  const pointer = new THREE.Vector2();
  function pick(clientX, clientY) {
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
    const cme = pickAnswer(tryPick(solar?.cmes, raycaster.ray), 'cme:');
    if (cme) hits.push(cme);
    if (layers.wind) {
      const hit = raycaster.ray.intersectBox(isPhysical() ? WIND_BOX.physical : WIND_BOX.educational, new THREE.Vector3());
      if (hit) hits.push({ id: 'wind', distance: hit.distanceTo(origin) });
    }
    if (hits.length) return hits.reduce((a, b) => (b.distance < a.distance ? b : a));
    const star = tryPick(stars, raycaster.ray);
    if (star && typeof star.title === 'string' && typeof star.text === 'string') return { id: `star:${star.title}`, info: { title: star.title, text: star.text } };
    return null;
  }

  let down = null;
  canvas.addEventListener('pointerdown', (e) => {
    down = { x: e.clientX, y: e.clientY };
  });
  canvas.addEventListener('pointerup', (e) => {
    const start = down;
    down = null;
    if (!start || e.button !== 0 || !isActive()) return;
    if (Math.hypot(e.clientX - start.x, e.clientY - start.y) > CLICK_SLOP) return;
    let hit = null;
    try {
      hit = pick(e.clientX, e.clientY);
    } catch {
      hit = null;
    }
    if (!hit) return;
    if (hit.id === selected) hide();
    else open(hit.id, hit.info ?? null);
  });
  close.addEventListener('click', hide);

  // Immersive mode: panels hidden, full screen where the view allows it.
  const immersed = () => document.body.classList.contains('solar-immersive');
  function setImmersive(on) {
    document.body.classList.toggle('solar-immersive', on);
    immersive.textContent = on ? 'Exit immersive · Esc' : 'Immersive mode';
    immersive.setAttribute('aria-pressed', String(on));
    try {
      if (on && document.fullscreenEnabled && !document.fullscreenElement) document.documentElement.requestFullscreen?.()?.catch?.(() => {});
      if (!on && document.fullscreenElement) document.exitFullscreen?.()?.catch?.(() => {});
    } catch {
      // Full screen is a courtesy; immersive mode works without it.
    }
  }
  immersive.addEventListener('click', () => setImmersive(!immersed()));
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && immersed()) setImmersive(false);
  });

  window.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape') return;
    hide();
    if (immersed()) setImmersive(false);
  });
  listen(SOLAR_DATA, (e) => {
    snapshot = e.detail && typeof e.detail === 'object' ? e.detail : null;
    render();
    // The hole layer reselects its rows in its next frames; look again once it has.
    if (selected !== null && selected.startsWith('hole:')) setTimeout(render, 250);
  });
  listen(SOLAR_VIEW, (e) => {
    const blend = typeof e.detail === 'number' ? e.detail : 0;
    immersive.hidden = !(blend > 0.1);
    if (!(blend >= 0.1)) {
      hide();
      if (immersed()) setImmersive(false);
    }
  });
  listen(SPACE_LAYERS, (e) => {
    for (const key of Object.keys(layers)) {
      const v = own(e.detail, key);
      if (typeof v === 'boolean') layers[key] = v;
    }
  });
  listen(NOTIFICATION_OBJECT, (e) => {
    if (typeof e.detail === 'string') open(e.detail);
  });
  listen(CME_SELECT, (e) => {
    const id = own(e.detail, 'id');
    if (typeof id === 'string' && id) open(id.startsWith('cme:') ? id : `cme:${id}`);
  });
  listen(PULSE_SESSION_CLEARED, () => {
    snapshot = null;
    hide();
  });
}
