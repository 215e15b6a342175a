// Presence markers: where live participants are, by country, with a tooltip.
import { count, own, timestamp } from '../../shared/guards.js';
import * as THREE from '../../vendor/three.module.js';
import { regionName } from './regions.js';
import { PULSE_COMMUNITY, PULSE_SESSION_CLEARED, listen } from '../../shared/events.js';

const GLOW_MS = 5000;

export function markerRadius(n) {
  return 0.009 + 0.002 * Math.min(5, Math.log2(n + 1));
}

// [{ country, count }] with only well-formed entries (a bad count counts as missing).
export function presenceList(value) {
  if (!Array.isArray(value)) return [];
  const out = [];
  for (const entry of value) {
    const code = own(entry, 'country');
    const n = count(own(entry, 'count'));
    if (typeof code === 'string' && n !== null) out.push({ country: code, count: n });
  }
  return out;
}

// earth: group, geography: { byCode: Map(code → { name, lon, lat }) }, point(code, r),
// camera, canvas, regionName(code) → text.
export function createCommunityGlobe(earth, geography, point, camera, canvas) {
  const group = new THREE.Group();
  earth.add(group);
  const geometry = new THREE.SphereGeometry(1, 16, 12);
  let markers = [];
  let countriesText = null;
  let expiresAt = 0;
  let lastEvent = null;
  const glowUntil = new Map();
  const tooltip = document.getElementById('presence-tooltip');
  let mouse = null;

  function clearMarkers() {
    for (const m of markers) {
      group.remove(m.mesh);
      m.mesh.material.dispose();
    }
    markers = [];
    countriesText = null;
    if (tooltip) tooltip.hidden = true;
  }

  function rebuild(list) {
    clearMarkers();
    for (const { country, count: n } of list) {
      const p = point(country, 1.018);
      if (!p) continue;
      const material = new THREE.MeshBasicMaterial({ color: 0x86eee0, transparent: true, opacity: 0.8, depthWrite: false });
      const mesh = new THREE.Mesh(geometry, material);
      mesh.position.set(...p);
      mesh.scale.setScalar(markerRadius(n));
      mesh.userData.base = markerRadius(n);
      group.add(mesh);
      markers.push({ mesh, country, count: n });
    }
  }

  function onCommunity(value) {
    const expires = timestamp(own(value, 'expiresAt'));
    if (value === null || typeof value !== 'object' || expires === null || expires <= Date.now()) {
      clearMarkers();
      lastEvent = null;
      return;
    }
    expiresAt = expires;
    const list = presenceList(own(value, 'countries'));
    const text = JSON.stringify(list);
    if (text !== countriesText) {
      rebuild(list);
      countriesText = text;
    }
    const event = own(value, 'event');
    const id = own(event, 'id');
    const delivered = count(own(event, 'delivered'));
    const eventCountries = new Map(presenceList(own(event, 'countries')).map((c) => [c.country, c.count]));
    if (lastEvent && id !== undefined && id === lastEvent.id && delivered !== null && lastEvent.delivered !== null && delivered > lastEvent.delivered) {
      const now = performance.now();
      for (const [code, n] of eventCountries) {
        if (n > (lastEvent.countries.get(code) ?? 0)) glowUntil.set(code, now + GLOW_MS);
      }
    }
    lastEvent = event && typeof event === 'object' ? { id, delivered, countries: eventCountries } : null;
  }

  listen(PULSE_COMMUNITY, (e) => onCommunity(e.detail));
  listen(PULSE_SESSION_CLEARED, () => {
    clearMarkers();
    lastEvent = null;
  });
  canvas.addEventListener('pointermove', (e) => {
    const rect = canvas.getBoundingClientRect();
    mouse = { x: e.clientX - rect.left, y: e.clientY - rect.top };
  });
  canvas.addEventListener('pointerleave', () => {
    mouse = null;
  });

  const world = new THREE.Vector3();
  const toCamera = new THREE.Vector3();

  function updateTooltip(visible) {
    if (!tooltip) return;
    if (!visible || !mouse || markers.length === 0) {
      tooltip.hidden = true;
      return;
    }
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    let best = null;
    let bestDistance = 18;
    for (const m of markers) {
      m.mesh.getWorldPosition(world);
      const earthCentre = new THREE.Vector3();
      earth.getWorldPosition(earthCentre);
      const normal = world.clone().sub(earthCentre).normalize();
      toCamera.copy(camera.position).sub(world).normalize();
      if (normal.dot(toCamera) <= 0) continue;
      const p = world.clone().project(camera);
      const x = ((p.x + 1) / 2) * width;
      const y = ((1 - p.y) / 2) * height;
      const d = Math.hypot(x - mouse.x, y - mouse.y);
      if (d <= bestDistance) {
        bestDistance = d;
        best = m;
      }
    }
    if (!best) {
      tooltip.hidden = true;
      return;
    }
    tooltip.textContent = `${regionName(best.country, geography.byCode)} · ${best.count} active ${best.count === 1 ? 'participant' : 'participants'}`;
    tooltip.style.left = `${Math.min(width - 250, mouse.x + 16)}px`;
    tooltip.style.top = `${Math.max(10, mouse.y - 36)}px`;
    tooltip.hidden = false;
  }

  function update(t, visible, reduced) {
    if (markers.length && Date.now() >= expiresAt) clearMarkers();
    group.visible = visible;
    for (const m of markers) {
      const glowing = (glowUntil.get(m.country) ?? 0) > t;
      const scale = reduced ? 1 : glowing ? 1.4 + 0.3 * Math.sin(0.003 * t) : 1 + 0.12 * Math.sin(0.0018 * t);
      m.mesh.scale.setScalar(m.mesh.userData.base * scale);
      m.mesh.material.opacity = glowing ? 1 : reduced ? 0.75 : 0.72 + 0.16 * Math.sin(0.0018 * t);
    }
    updateTooltip(visible);
  }

  return {
    update,
    get markerCount() {
      return markers.length;
    },
    dispose() {
      clearMarkers();
      geometry.dispose();
    },
  };
}
