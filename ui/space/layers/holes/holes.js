// Coronal holes as dark patches on the space view's Sun, their information
// texts, and the observatory section with the reference images.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { bridge, failureText } from '../../../shared/bridge.js';
import { holeGeometry, holeRows } from './geometry.js';
import { failed, utc } from '../../data/solar-data.js';
import { bodyFixedBasis } from '../../data/science.js';
import { educationalSkyQuaternion } from '../../base/sky-frame.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, listen } from '../../../shared/events.js';
import { element } from '../../../shared/dom.js';

const HOLE_COLOUR = 0x170b02;
const HOLE_OPACITY = 0.67;
const SURFACE_LIFT = 1.002;
const REFERENCE_PERIOD_MS = 300000;
const PROJECTED_AFTER_HOURS = 0.02;
const EXPLANATION =
  'Local Vorstal HFCM · NASA SDO AIA 193/211 Å + HMI magnetic diagnostics. Candidate / Unconfirmed means insufficient magnetic evidence. HEK/Vorstal is a fallback; NOAA is an independent daily visual reference. Rotation uses a rigid solar rotation model; shape evolution is unknown; this is not a coronal-hole forecast. Far-side coverage is unobserved.';
const REFERENCES = [
  { channel: 'aia193', name: 'NASA SDO AIA 193 Å' },
  { channel: 'aia211', name: 'NASA SDO AIA 211 Å' },
  { channel: 'synoptic', name: 'NOAA daily synoptic map' },
];
const NO_BRIDGE = 'Available in the signed-in Desktop application.';

const text = (value) => (typeof value === 'string' && value !== '' ? value : null);
const hoursText = (hours) => (finite(hours) ? hours.toFixed(1) : 'unavailable');
const numberText = (value) => new Intl.NumberFormat('en-GB').format(value);


// Status line of the section after a reselection.
export function holeStatus({ drawn, rejected, time, localEntry }) {
  let line = 'No usable boundaries available. Local analysis may still be running. This does not mean no coronal holes exist.';
  if (drawn.length > 0) {
    const newest = Math.max(...drawn.map((hole) => own(hole.row, 't')));
    const hours = (time - newest) / 3600;
    const kind = own(drawn[0].row, 'classification') === 'inferred' ? ' locally inferred contours' : ' observed catalog contours';
    line = `${drawn.length}${kind} · ${utc(newest)} · Age ${hoursText(hours)} h · ${hours > PROJECTED_AFTER_HOURS ? 'Rotation-projected, not a current observation.' : 'Observation time.'}`;
  }
  if (failed(localEntry)) line += ` Local update unavailable; last reliable boundaries retained. ${String(own(localEntry, 'error'))}`;
  if (rejected > 0) line += ' Some contours cannot be projected reliably.';
  return line;
}

// Badge text, or null when no hole is drawn.
export function holeBadge(drawn, time, selected) {
  if (selected === 0) return null;
  if (drawn.length === 0) return 'Coronal-hole observations unavailable';
  const newest = Math.max(...drawn.map((hole) => own(hole.row, 't')));
  const hours = (time - newest) / 3600;
  const projected = hours > PROJECTED_AFTER_HOURS;
  const inferred = own(drawn[0].row, 'classification') === 'inferred';
  const kind = inferred ? (projected ? 'Inferred · rotation-projected' : 'Inferred boundary') : projected ? 'Rotation-projected' : 'Observed boundaries';
  return `Coronal holes · ${hoursText(hours)} h old · ${kind} · Far side unobserved`;
}

// Title and text of the information box for one hole row at a selected time.
export function holeInfo(row, time) {
  const id = String(own(row, 'id'));
  const inferred = own(row, 'classification') === 'inferred';
  const t = own(row, 't');
  const hours = (time - t) / 3600;
  const lines = [];
  const confidence = text(own(row, 'confidence')) ?? 'unavailable';
  lines.push(`${inferred ? `INFERRED · ${confidence}` : 'OBSERVED CATALOG BOUNDARY'} · ${text(own(row, 'source')) ?? 'source unavailable'} · ${text(own(row, 'channel')) ?? 'channel unavailable'}`);
  lines.push(`Observation: ${utc(t)} · Age ${hoursText(hours)} h`);
  const lon = own(row, 'longitude');
  const lat = own(row, 'latitude');
  lines.push(`Longitude / latitude at observation: ${finite(lon) && finite(lat) ? `${lon.toFixed(1)}° / ${lat.toFixed(1)}` : 'unavailable'}° Stonyhurst`);
  const area = own(row, 'area');
  lines.push(`Area: ${finite(area) ? `${numberText(area)} ${text(own(row, 'areaUnit')) ?? '(unit unavailable)'}` : 'unavailable'}`);
  if (inferred) {
    const coverage = own(row, 'magneticCoverage');
    const imbalance = own(row, 'magneticImbalance');
    lines.push(
      `Magnetic polarity: ${text(own(row, 'polarity')) ?? 'Unavailable'} · Usable coverage: ${finite(coverage) ? `${Math.round(coverage * 100)}%` : 'Unavailable'}`,
    );
    lines.push(`Radial flux imbalance: ${finite(imbalance) ? imbalance.toFixed(3) : 'Unavailable'} · HMI observation: ${utc(own(row, 'magneticTime'))}`);
    const note = text(own(row, 'confidenceNote'));
    if (note) lines.push(note);
  }
  lines.push(
    (hours > PROJECTED_AFTER_HOURS ? 'ROTATION-PROJECTED from the observation; current shape and persistence are not measured.' : 'Boundary at observation time.') +
      (own(row, 'clipped') === true ? ' Source contour is clipped at the observed limb.' : '') +
      ' Far side is unobserved; no new holes are generated. NOAA map is a separate daily forecaster analysis.',
  );
  return { title: `Coronal Hole · ${id}`, text: lines.join('\n') };
}

function buildPanel() {
  const panel = element('details', { className: 'space-subpanel coronal-holes-panel' });
  panel.id = 'space-coronal-holes';
  panel.append(element('summary', { text: 'Coronal Holes · observation-based detection' }));
  const label = element('label', { className: 'coronal-holes-toggle' });
  const checkbox = document.createElement('input');
  checkbox.type = 'checkbox';
  checkbox.id = 'space-coronal-holes-layer';
  checkbox.checked = true;
  label.append(checkbox, document.createTextNode(' Coronal Holes'));
  const status = element('p', { className: 'coronal-holes-status' });
  status.id = 'coronal-holes-status';
  status.setAttribute('role', 'status');
  const compare = element('button', { className: 'coronal-holes-compare', text: 'Compare NASA / NOAA images' });
  compare.type = 'button';
  const gallery = element('div', { className: 'coronal-reference-images' });
  const figures = REFERENCES.map(({ channel, name }) => {
    const figure = element('figure', { className: 'coronal-reference' });
    figure.dataset.channel = channel;
    const image = document.createElement('img');
    image.alt = name;
    image.hidden = true;
    const caption = element('figcaption');
    figure.append(image, caption);
    gallery.append(figure);
    return { channel, name, image, caption };
  });
  panel.append(label, status, element('p', { className: 'coronal-holes-note', text: EXPLANATION }), compare, gallery);
  return { panel, checkbox, status, compare, figures };
}

export function createCoronalHoles(scene) {
  const group = new THREE.Group();
  group.name = 'coronal-holes';
  group.visible = false;
  group.matrixAutoUpdate = false;
  scene.add?.(group);
  const material = new THREE.MeshBasicMaterial({ color: HOLE_COLOUR, transparent: true, opacity: HOLE_OPACITY, depthWrite: false, side: THREE.DoubleSide, forceSinglePass: true });

  const ui = buildPanel();
  const badge = element('div', { className: 'coronal-status-badge' });
  badge.id = 'coronal-status-badge';
  badge.hidden = true;
  document.body.append(badge);

  const state = {
    snapshot: null,
    selectedAt: NaN,
    key: '',
    drawn: [],
    rows: [],
    rejected: 0,
    orientedAt: NaN,
    orientedPhysical: null,
    active: false,
    generation: 0,
    loading: false,
    timer: null,
  };
  const basisMatrix = new THREE.Matrix4();
  const skyTurn = new THREE.Quaternion();
  const turnMatrix = new THREE.Matrix4();
  const placement = new THREE.Matrix4();
  const scaling = new THREE.Matrix4();

  // The observatory is built before this layer; attach once it exists.
  const attach = () => {
    if (ui.panel.isConnected) return;
    const observatory = document.getElementById('space-observatory');
    if (!observatory) return;
    (observatory.querySelector('.space-subpanels') ?? observatory).append(ui.panel);
  };
  attach();

  // Every hole is drawn by one mesh of all their triangles: software GL pays
  // dearly for each draw, and 32 holes were 32 draws of one material. Each
  // hole keeps its own mesh in a group that is never drawn, for picking.
  const surface = new THREE.Mesh(new THREE.BufferGeometry(), material);
  surface.name = 'coronal-hole-surface';
  surface.renderOrder = 2;
  surface.visible = false;
  const pickable = new THREE.Group();
  pickable.visible = false;
  group.add(surface, pickable);

  const clearMeshes = () => {
    for (const hole of state.drawn) {
      pickable.remove(hole.mesh);
      hole.mesh.geometry.dispose();
    }
    state.drawn = [];
    surface.geometry.dispose();
    surface.geometry = new THREE.BufferGeometry();
    surface.visible = false;
  };

  const drawAll = () => {
    const parts = state.drawn.map((hole) => hole.mesh.geometry.attributes.position.array);
    const positions = new Float32Array(parts.reduce((n, a) => n + a.length, 0));
    let at = 0;
    for (const part of parts) {
      positions.set(part, at);
      at += part.length;
    }
    surface.geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
    surface.geometry.computeBoundingSphere();
    surface.visible = positions.length > 0;
  };

  const reselect = (seconds) => {
    const feeds = own(state.snapshot, 'feeds');
    const rows = holeRows(feeds, seconds);
    // The same row objects as last time need no text comparison (a busy
    // snapshot's contours are megabytes of text, compared once a second).
    const same = rows.length === state.rows.length && rows.every((row, i) => row === state.rows[i]);
    const key = same ? state.key : JSON.stringify(rows);
    if (key !== state.key) {
      state.key = key;
      clearMeshes();
      state.rejected = 0;
      for (const row of rows) {
        const built = holeGeometry(row);
        if (built === null) {
          state.rejected += 1;
          continue;
        }
        const mesh = new THREE.Mesh(built.geometry, material);
        mesh.name = `hole:${String(own(row, 'id'))}`;
        pickable.add(mesh);
        state.drawn.push({ row, mesh, centre: new THREE.Vector3(...built.centre) });
      }
      drawAll();
    }
    state.rows = rows;
    ui.status.textContent = holeStatus({ drawn: state.drawn, rejected: state.rejected, time: seconds, localEntry: own(feeds, 'holesLocal') });
    const badgeText = holeBadge(state.drawn, seconds, state.rows.length);
    badge.textContent = badgeText ?? '';
    state.badgeText = badgeText;
  };

  const orient = (seconds, physical) => {
    if (Math.abs(seconds - state.orientedAt) < 1 && physical === state.orientedPhysical) return;
    let basis;
    try {
      basis = bodyFixedBasis('sun', seconds);
    } catch {
      return;
    }
    basisMatrix.makeBasis(new THREE.Vector3(...basis[0]), new THREE.Vector3(...basis[1]), new THREE.Vector3(...basis[2]));
    if (!physical) {
      const q = educationalSkyQuaternion(seconds);
      skyTurn.set(q.x, q.y, q.z, q.w);
      turnMatrix.makeRotationFromQuaternion(skyTurn);
      basisMatrix.premultiply(turnMatrix);
    }
    state.orientedAt = seconds;
    state.orientedPhysical = physical;
  };

  const update = ({ seconds, bodies, physical, inSpace }) => {
    state.active = Boolean(inSpace);
    attach();
    const sun = own(bodies, 'sun');
    const apparent = physical && document.body.dataset.apparent === 'true';
    const visible = state.active && ui.checkbox.checked && !apparent && sun !== undefined;
    group.visible = visible;
    if (!state.active) {
      badge.hidden = true;
      return;
    }
    if (!finite(seconds)) return;
    if (state.snapshotChanged || !(Math.abs(seconds - state.selectedAt) < 1)) {
      state.snapshotChanged = false;
      state.selectedAt = seconds;
      reselect(seconds);
    }
    badge.hidden = !visible || !state.badgeText;
    if (!visible) return;
    orient(seconds, physical);
    const position = own(sun, 'position');
    const radius = own(sun, 'radius');
    if (!position || !finite(radius)) return;
    const size = radius * SURFACE_LIFT;
    placement.makeTranslation(position.x, position.y, position.z);
    scaling.makeScale(size, size, size);
    group.matrix.copy(placement).multiply(basisMatrix).multiply(scaling);
    group.matrixWorldNeedsUpdate = true;
  };

  const findHole = (id) => state.drawn.find((hole) => String(own(hole.row, 'id')) === id);

  const focus = (id) => {
    const hole = findHole(String(id));
    if (!hole || !group.visible) return null;
    group.updateMatrixWorld(true);
    const centre = new THREE.Vector3().setFromMatrixPosition(group.matrixWorld);
    const point = hole.centre.clone().applyMatrix4(group.matrixWorld);
    const radius = centre.distanceTo(point);
    return { point, centre, center: centre, radius };
  };

  const info = (selection) => {
    if (typeof selection !== 'string' || !selection.startsWith('hole:')) return null;
    const hole = findHole(selection.slice(5));
    return hole ? holeInfo(hole.row, state.selectedAt) : null;
  };

  const pick = (raycaster) => {
    if (!group.visible || state.drawn.length === 0 || typeof raycaster?.intersectObjects !== 'function') return null;
    const hits = raycaster.intersectObjects(
      state.drawn.map((hole) => hole.mesh),
      false,
    );
    if (hits.length === 0) return null;
    const hole = state.drawn.find((h) => h.mesh === hits[0].object);
    if (!hole) return null;
    const id = `hole:${String(own(hole.row, 'id'))}`;
    return { id, distance: hits[0].distance, ...holeInfo(hole.row, state.selectedAt) };
  };

  // Reference images: three channels in turn, one load at a time.
  const invoke = bridge();
  const mayLoad = () =>
    state.active && own(state.snapshot, 'live') !== false && document.visibilityState === 'visible' && window.cvPulseVisible !== false;

  const loadReferences = async () => {
    if (!invoke) {
      for (const figure of ui.figures) figure.caption.textContent = NO_BRIDGE;
      return;
    }
    if (state.loading || !mayLoad()) return;
    state.loading = true;
    const generation = ++state.generation;
    try {
      for (const figure of ui.figures) {
        let reply;
        try {
          reply = await invoke('solar_image', { channel: figure.channel });
        } catch (err) {
          reply = { failure: failureText(err) };
        }
        if (generation !== state.generation) return;
        const image = own(reply, 'image');
        if (typeof image === 'string' && image.startsWith('data:image/jpeg;base64,')) {
          figure.image.src = image;
          figure.image.hidden = false;
          figure.caption.textContent = `${figure.name} · Latest file, retrieved ${utc(own(reply, 'retrieved'))}. Observation date is printed in image; may differ from HEK boundary date.`;
        } else {
          figure.caption.textContent = `${figure.name} · Update unavailable; previous image retained if available.`;
        }
      }
    } finally {
      if (generation === state.generation) state.loading = false;
    }
  };

  const stopTimer = () => {
    if (state.timer !== null) clearInterval(state.timer);
    state.timer = null;
  };
  ui.panel.addEventListener('toggle', () => {
    stopTimer();
    if (!ui.panel.open) return;
    loadReferences();
    state.timer = setInterval(loadReferences, REFERENCE_PERIOD_MS);
  });
  ui.compare.addEventListener('click', () => loadReferences());

  listen(SOLAR_DATA, (event) => {
    state.snapshot = event.detail;
    state.snapshotChanged = true;
  });
  listen(PULSE_SESSION_CLEARED, () => {
    clearMeshes();
    state.snapshot = null;
    state.key = '';
    state.rows = [];
    state.rejected = 0;
    state.badgeText = null;
    state.snapshotChanged = true;
    state.generation += 1;
    state.loading = false;
    group.visible = false;
    badge.hidden = true;
    badge.textContent = '';
    ui.status.textContent = '';
    for (const figure of ui.figures) {
      figure.image.removeAttribute('src');
      figure.image.hidden = true;
      figure.caption.textContent = '';
    }
  });

  return { update, focus, pick, info, group };
}
