// Countdown clocks to the modelled Earth arrival of CMEs, placed beside their
// clouds on screen. The time is a model forecast, never a confirmed impact.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { utc } from '../../data/solar-data.js';
import { placeClock } from './arrival.js';
import { IMPACT_SECONDS } from './impact-state.js';
import { toVector } from './geometry.js';
import { screenRadius } from '../../base/detail-levels.js';
import { CME_SELECT, PULSE_SESSION_CLEARED, SOLAR_DATA, listen, send } from '../../../shared/events.js';
import { STORED } from '../../../shared/stored-settings.js';

export const MAX_CLOCKS = 64;
const STORE_KEY = STORED.cmeClockVisibility;
const STORE_LIMIT = 512;
const CLOCK = { width: 190, height: 52 };
const MINIMISED = { width: 28, height: 28 };
// Edges where a clock would cover the page's own controls.
const EDGE = { side: 70, top: 70, bottom: 25 };

const two = (n) => String(n).padStart(2, '0');

export function cmeCountdown(status, time) {
  const arrival = own(status, 'arrival');
  if (own(status, 'earthDirected') !== true || !finite(arrival) || !finite(time)) return null;
  const remaining = Math.max(0, Math.ceil(arrival - time));
  const days = Math.floor(remaining / 86400);
  const clock = [Math.floor(remaining / 3600) % 24, Math.floor(remaining / 60) % 60, remaining % 60].map(two).join(':');
  return { remaining, text: days > 0 ? `${days}d ${clock}` : clock, label: 'ETA Earth Impact' };
}

export function cmeDisplayLabel(status, time) {
  const countdown = cmeCountdown(status, time);
  if (countdown) {
    if (countdown.remaining > 0) return { label: 'Estimated Earth arrival', text: countdown.text, remaining: countdown.remaining };
    const after = time - status.arrival;
    if (after <= IMPACT_SECONDS) return { label: 'Predicted CME arrival', text: '00:00:00', remaining: 0 };
    return { label: 'Arrival unconfirmed', text: 'Forecast time passed', remaining: 0 };
  }
  if (own(status, 'coneMiss') === true && own(status, 'previouslyEarthDirected') === true) {
    return { label: 'Passing Earth direction', text: 'Latest cone estimate', remaining: null };
  }
  return null;
}

// Minimised clocks, id -> true, newest last.
function loadStore(storage) {
  const minimised = new Map();
  try {
    const parsed = JSON.parse(storage?.getItem(STORE_KEY) ?? 'null');
    if (parsed !== null && typeof parsed === 'object' && !Array.isArray(parsed)) {
      for (const key of Object.keys(parsed)) if (parsed[key] === true) minimised.set(key, true);
    }
  } catch {
    // Unreadable storage counts as no minimised clock.
  }
  return minimised;
}

function saveStore(storage, minimised) {
  const entries = [...minimised.keys()].slice(-STORE_LIMIT);
  const object = {};
  for (const id of entries) object[id] = true;
  try {
    storage?.setItem(STORE_KEY, JSON.stringify(object));
  } catch {
    // Not kept over a reload; the clock still minimises now.
  }
}

export function clockTooltip(record, status, label) {
  const parts = [];
  if (record.cachedCatalog) parts.push('Cached NASA catalog; updates unavailable. ');
  parts.push(`${own(record.event, 'id')}. `);
  if (finite(status.arrival)) parts.push(`Estimated Earth arrival: ${utc(status.arrival)}${status.shared ? ' · Shared model' : ''}. `);
  if (label.label === 'Passing Earth direction') parts.push('The latest cone estimate no longer contains the Earth direction. ');
  else if (label.label === 'Arrival unconfirmed') parts.push('Forecast time passed; arrival NOT confirmed. ');
  else parts.push('No confirmed impact is implied. ');
  if (record.displayOverlap) parts.push('The cloud overlaps the enlarged Earth on screen; visual overlap does not establish physical contact. ');
  parts.push(
    record.etaSynchronized
      ? 'ETA-constrained visual interpolation, not a measured trajectory. '
      : 'Latest catalogue-speed illustration; ETA contact synchronization unavailable for this cone. ',
  );
  if (record.boundaryEstimated) parts.push('Reference magnetopause: current boundary inputs unavailable. ');
  parts.push('Click for CME information.');
  return parts.join('');
}

const setText = (element, text) => {
  if (element.textContent !== text) element.textContent = text;
};

function bodyList(bodies) {
  const list = Array.isArray(bodies) ? bodies : bodies && typeof bodies === 'object' ? Object.values(bodies) : [];
  const out = [];
  for (const body of list) {
    const centre = toVector(own(body, 'position'));
    const r = own(body, 'radius');
    if (centre && finite(r) && r > 0) out.push({ centre, radius: r });
  }
  return out;
}

// A body sphere between the camera and the point hides the point.
function occluded(eye, point, spheres) {
  const toPoint = point.clone().sub(eye);
  const length = toPoint.length();
  if (!(length > 0)) return false;
  const direction = toPoint.divideScalar(length);
  for (const { centre, radius } of spheres) {
    const along = centre.clone().sub(eye).dot(direction);
    if (along <= 0 || along >= length) continue;
    const closest = eye.clone().addScaledVector(direction, along);
    if (closest.distanceTo(centre) < radius) return true;
  }
  return false;
}

// occupied(): boxes { x, y, width, height } the clocks keep off (the panels over the scene);
// clouds(frame): the CME cloud records drawn in the frame's mode.
export function createCmeCountdowns({ storage = globalThis.localStorage, root = document.body, occupied: taken = () => [], clouds = () => [] } = {}) {
  let host = document.getElementById('cme-countdowns');
  if (!host) {
    host = document.createElement('div');
    host.id = 'cme-countdowns';
    host.className = 'cme-countdowns';
    root.append(host);
  }
  const minimised = loadStore(storage);
  const pool = [];
  let cleared = false;

  function clockElement(index) {
    if (pool[index]) return pool[index];
    const element = document.createElement('div');
    element.className = 'cme-countdown';
    element.hidden = true;
    const info = document.createElement('button');
    info.type = 'button';
    info.className = 'cme-clock-info';
    const title = document.createElement('span');
    title.className = 'cme-clock-title';
    const time = document.createElement('span');
    time.className = 'cme-clock-time';
    info.append(title, time);
    const toggle = document.createElement('button');
    toggle.type = 'button';
    toggle.className = 'cme-clock-toggle';
    element.append(info, toggle);
    const clock = { element, info, title, time, toggle, id: null };
    info.addEventListener('click', () => {
      if (clock.id !== null) send(CME_SELECT, { id: clock.id });
    });
    toggle.addEventListener('click', () => {
      if (clock.id === null) return;
      if (minimised.has(clock.id)) minimised.delete(clock.id);
      else minimised.set(clock.id, true);
      saveStore(storage, minimised);
      show(clock);
    });
    host.append(element);
    pool[index] = clock;
    return clock;
  }

  function show(clock) {
    const small = minimised.has(clock.id);
    clock.element.classList.toggle('minimised', small);
    setText(clock.toggle, small ? '+' : '−');
    const label = `${small ? 'Restore' : 'Minimize'} CME clock ${clock.id}`;
    if (clock.toggle.getAttribute('aria-label') !== label) clock.toggle.setAttribute('aria-label', label);
  }

  const hideFrom = (index) => {
    for (let i = index; i < pool.length; i += 1) if (!pool[i].element.hidden) pool[i].element.hidden = true;
  };

  listen(PULSE_SESSION_CLEARED, () => {
    cleared = true;
    hideFrom(0);
  });
  listen(SOLAR_DATA, () => {
    cleared = false;
  });

  const point = new THREE.Vector3();
  const eye = new THREE.Vector3();

  function update(frame) {
    const { seconds, camera, bodies, inSpace: active } = frame;
    const records = active ? clouds(frame) : null;
    if (!active || cleared || !camera || !Array.isArray(records)) {
      hideFrom(0);
      return;
    }
    const width = window.innerWidth;
    const height = window.innerHeight;
    const spheres = bodyList(bodies);
    camera.getWorldPosition(eye);
    // The panels' boxes and the Sun's and the Earth's squares on screen are taken.
    const occupied = [...taken()];
    for (const id of ['sun', 'earth']) {
      const body = own(bodies, id);
      const centre = toVector(own(body, 'position'));
      if (!centre) continue;
      const r = screenRadius(camera, centre, own(body, 'radius'), height);
      point.copy(centre).project(camera);
      if (!(r > 0) || !Number.isFinite(r) || !(point.z <= 1)) continue;
      const x = ((point.x + 1) / 2) * width;
      const y = ((1 - point.y) / 2) * height;
      occupied.push({ x: x - r, y: y - r, width: 2 * r, height: 2 * r });
    }
    let used = 0;
    for (const record of records) {
      if (used >= MAX_CLOCKS) break;
      const status = own(record, 'status');
      const label = cmeDisplayLabel(status, seconds);
      const id = own(own(record, 'event'), 'id');
      if (!label || typeof id !== 'string') continue;
      const clock = clockElement(used);
      used += 1;
      if (clock.id !== id) {
        clock.id = id;
        clock.element.dataset.event = id;
      }
      show(clock);
      setText(clock.title, label.label);
      setText(clock.time, label.text);
      const tip = clockTooltip(record, status, label);
      if (clock.element.title !== tip) clock.element.title = tip;
      const position = record.position;
      let box = null;
      if (position && [position.x, position.y, position.z].every(finite)) {
        point.set(position.x, position.y, position.z);
        const hiddenBehind = occluded(eye, point, spheres);
        point.project(camera);
        const x = ((point.x + 1) / 2) * width;
        const y = ((1 - point.y) / 2) * height;
        const inDepth = point.z >= -1 && point.z <= 1;
        const inside = x >= EDGE.side && x <= width - EDGE.side && y >= EDGE.top && y <= height - EDGE.bottom;
        if (!hiddenBehind && inDepth && inside) {
          const size = minimised.has(id) ? MINIMISED : CLOCK;
          box = placeClock(x, y, size.width, size.height, occupied, width, height);
        }
      }
      if (!box) {
        if (!clock.element.hidden) clock.element.hidden = true;
        continue;
      }
      clock.element.style.transform = `translate(${Math.round(box.x)}px, ${Math.round(box.y)}px)`;
      if (clock.element.hidden) clock.element.hidden = false;
    }
    hideFrom(used);
  }

  return { update };
}
