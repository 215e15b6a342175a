// Clickable names of the bodies of the true-scale scene, placed at most ten
// times a second and never on top of each other, the panels or a nearer body.
import * as THREE from '../../vendor/three.module.js';
import { bodies as tableBodies, extraBodies } from '../data/science.js';
import { SOLAR_CAMERA, send } from '../../shared/events.js';

const PERIOD_MS = 100;
const MARGIN = Object.freeze({ left: 10, right: 80, top: 90, bottom: 40 });
const SPACING = Object.freeze({ x: 100, y: 22 });
const NEAREST_RADII = 6;

const names = new Map([...tableBodies, ...extraBodies].map(({ id, name }) => [id, name]));
export const labelName = (id) => names.get(id) ?? id;

// Whether the sphere (centre, radius) lies between the eye and the target point.
export function occludes(eye, target, centre, radius) {
  const dx = target.x - eye.x; const dy = target.y - eye.y; const dz = target.z - eye.z;
  const length = Math.hypot(dx, dy, dz);
  if (!(length > 0)) return false;
  const ux = dx / length; const uy = dy / length; const uz = dz / length;
  const cx = centre.x - eye.x; const cy = centre.y - eye.y; const cz = centre.z - eye.z;
  const along = cx * ux + cy * uy + cz * uz;
  if (along <= 0 || along >= length) return false;
  const across = Math.hypot(cx - along * ux, cy - along * uy, cz - along * uz);
  return across < radius;
}

// items in drawing order: { id, x, y (screen px), inView, occluded, distance, radius }.
// Returns the ids to show.
export function placeLabels(items, width, height) {
  const shown = [];
  for (const item of items) {
    if (!item.inView || item.occluded) continue;
    if (!(item.distance >= NEAREST_RADII * item.radius)) continue;
    if (item.x < MARGIN.left || item.x > width - MARGIN.right || item.y < MARGIN.top || item.y > height - MARGIN.bottom) continue;
    if (shown.some((s) => Math.abs(s.x - item.x) < SPACING.x && Math.abs(s.y - item.y) < SPACING.y)) continue;
    shown.push(item);
  }
  return new Set(shown.map((s) => s.id));
}

function containerElement() {
  let container = document.getElementById('space-body-labels');
  if (!container) {
    container = document.createElement('div');
    container.id = 'space-body-labels';
    container.className = 'space-body-labels';
    document.body.append(container);
  }
  container.hidden = true;
  return container;
}

export function createBodyLabels() {
  const container = containerElement();
  const buttons = new Map();
  const point = new THREE.Vector3();
  const eye = new THREE.Vector3();
  let last = -Infinity;

  function button(id) {
    if (buttons.has(id)) return buttons.get(id);
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'space-body-label';
    b.textContent = labelName(id);
    b.dataset.body = id;
    b.hidden = true;
    b.addEventListener('click', () => send(SOLAR_CAMERA, id));
    container.append(b);
    buttons.set(id, b);
    return b;
  }

  return {
    // Shown in physical proportions only, where the bodies are hard to find.
    update({ nowMs: timeMs, camera, bodies: records, physical: active }) {
      if (!active) {
        container.hidden = true;
        last = -Infinity;
        return;
      }
      if (timeMs - last < PERIOD_MS) return;
      last = timeMs;
      container.hidden = false;
      const width = window.innerWidth;
      const height = window.innerHeight;
      camera.getWorldPosition(eye);
      const list = records && typeof records === 'object' ? Object.entries(records).filter(([, r]) => r && r.position && r.radius > 0) : [];
      const items = list.map(([id, record]) => {
        point.set(record.position.x, record.position.y, record.position.z).project(camera);
        const inView = point.z >= -1 && point.z <= 1 && Math.abs(point.x) <= 1 && Math.abs(point.y) <= 1;
        const x = ((point.x + 1) / 2) * width;
        const y = ((1 - point.y) / 2) * height;
        const occluded = list.some(([other, r]) => other !== id && occludes(eye, record.position, r.position, r.radius));
        return { id, x, y, inView, occluded, distance: eye.distanceTo(record.position), radius: record.radius };
      });
      const shown = placeLabels(items, width, height);
      const present = new Set();
      for (const item of items) {
        present.add(item.id);
        const b = button(item.id);
        b.hidden = !shown.has(item.id);
        if (!b.hidden) b.style.transform = `translate(${Math.round(item.x)}px, ${Math.round(item.y)}px)`;
      }
      for (const [id, b] of buttons) if (!present.has(id)) b.hidden = true;
    },
  };
}
