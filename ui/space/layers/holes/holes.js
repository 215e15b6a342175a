// Coronal holes as dark patches on the space view's Sun, their information
// texts, and the observatory section with the reference images. Its parts:
// texts.js, panel.js (the section and the badge), meshes.js, orientation.js
// and references.js.
import { finite, own } from '../../../shared/guards.js';
import * as THREE from '../../../vendor/three.module.js';
import { bridge } from '../../../shared/bridge.js';
import { holeRows } from './geometry.js';
import { holeBadge, holeInfo, holeStatus } from './texts.js';
import { createHolePanel } from './panel.js';
import { createHoleMeshes } from './meshes.js';
import { createSunOrientation } from './orientation.js';
import { createReferenceImages } from './references.js';
import { PULSE_SESSION_CLEARED, SOLAR_DATA, listen, listenOn } from '../../../shared/events.js';

export { holeBadge, holeInfo, holeStatus } from './texts.js';

const HOLE_COLOUR = 0x170b02;
const HOLE_OPACITY = 0.67;
const SURFACE_LIFT = 1.002;

// scene: where the holes' group goes. dispose() removes the layer's listeners and stops its timer.
export function createCoronalHoles(scene) {
  const group = new THREE.Group();
  group.name = 'coronal-holes';
  group.visible = false;
  group.matrixAutoUpdate = false;
  scene.add?.(group);
  const material = new THREE.MeshBasicMaterial({ color: HOLE_COLOUR, transparent: true, opacity: HOLE_OPACITY, depthWrite: false, side: THREE.DoubleSide, forceSinglePass: true });
  const ui = createHolePanel();
  const meshes = createHoleMeshes(material);
  group.add(meshes.surface, meshes.pickable);
  const orientation = createSunOrientation();
  const state = { snapshot: null, snapshotChanged: false, selectedAt: NaN, active: false, badgeText: null };
  const placement = new THREE.Matrix4();
  const scaling = new THREE.Matrix4();

  const reselect = (seconds) => {
    const feeds = own(state.snapshot, 'feeds');
    meshes.select(holeRows(feeds, seconds));
    ui.status.textContent = holeStatus({ drawn: meshes.drawn, rejected: meshes.rejected, time: seconds, localEntry: own(feeds, 'holesLocal') });
    state.badgeText = holeBadge(meshes.drawn, seconds, meshes.rows.length);
    ui.badge.textContent = state.badgeText ?? '';
  };

  const update = ({ seconds, bodies, physical, inSpace }) => {
    state.active = Boolean(inSpace);
    ui.attach();
    const sun = own(bodies, 'sun');
    const apparent = physical && document.body.dataset.apparent === 'true';
    const visible = state.active && ui.checkbox.checked && !apparent && sun !== undefined;
    group.visible = visible;
    if (!state.active) {
      ui.badge.hidden = true;
      return;
    }
    if (!finite(seconds)) return;
    if (state.snapshotChanged || !(Math.abs(seconds - state.selectedAt) < 1)) {
      state.snapshotChanged = false;
      state.selectedAt = seconds;
      reselect(seconds);
    }
    ui.badge.hidden = !visible || !state.badgeText;
    if (!visible) return;
    orientation.orient(seconds, physical);
    const position = own(sun, 'position');
    const radius = own(sun, 'radius');
    if (!position || !finite(radius)) return;
    const size = radius * SURFACE_LIFT;
    placement.makeTranslation(position.x, position.y, position.z);
    scaling.makeScale(size, size, size);
    group.matrix.copy(placement).multiply(orientation.matrix).multiply(scaling);
    group.matrixWorldNeedsUpdate = true;
  };

  const focus = (id) => {
    const hole = meshes.find(String(id));
    if (!hole || !group.visible) return null;
    group.updateMatrixWorld(true);
    const centre = new THREE.Vector3().setFromMatrixPosition(group.matrixWorld);
    const point = hole.centre.clone().applyMatrix4(group.matrixWorld);
    const radius = centre.distanceTo(point);
    return { point, centre, center: centre, radius };
  };

  const info = (selection) => {
    if (typeof selection !== 'string' || !selection.startsWith('hole:')) return null;
    const hole = meshes.find(selection.slice(5));
    return hole ? holeInfo(hole.row, state.selectedAt) : null;
  };

  const pick = (raycaster) => {
    if (!group.visible || typeof raycaster?.intersectObjects !== 'function') return null;
    const found = meshes.hit(raycaster);
    if (!found) return null;
    const id = `hole:${String(own(found.hole.row, 'id'))}`;
    return { id, distance: found.distance, ...holeInfo(found.hole.row, state.selectedAt) };
  };

  const references = createReferenceImages({
    figures: ui.figures,
    invoke: bridge(),
    mayLoad: () => state.active && own(state.snapshot, 'live') !== false && document.visibilityState === 'visible' && window.cvPulseVisible !== false,
  });

  const removers = [
    listenOn(ui.panel, 'toggle', () => references.follow(ui.panel.open)),
    listenOn(ui.compare, 'click', () => references.load()),
    listen(SOLAR_DATA, (event) => {
      state.snapshot = event.detail;
      state.snapshotChanged = true;
    }),
    listen(PULSE_SESSION_CLEARED, () => {
      meshes.reset();
      state.snapshot = null;
      state.badgeText = null;
      state.snapshotChanged = true;
      references.clear();
      group.visible = false;
      ui.badge.hidden = true;
      ui.badge.textContent = '';
      ui.status.textContent = '';
    }),
  ];

  function dispose() {
    for (const remove of removers.splice(0)) remove();
    references.stop();
  }

  return { update, focus, pick, info, group, dispose };
}
