// The CME clouds' parts under node: the frame, the eased revisions, the
// instanced mesh, and the layer's dispose().
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { cloudFrame } from '../../../../../ui/space/layers/cmes/cloud-frame.js';
import { createRevisions } from '../../../../../ui/space/layers/cmes/revisions.js';
import { MAX_CLOUDS, createCloudMesh } from '../../../../../ui/space/layers/cmes/cloud-mesh.js';
import { EDUCATIONAL_DISTANCE, EDUCATIONAL_SUN_X } from '../../../../../ui/space/base/layout.js';
import { watchListeners } from '../../../testing/listeners.mjs';

globalThis.window ??= new EventTarget();
const { createCmes } = await import('../../../../../ui/space/layers/cmes/clouds.js');

const T = 1_750_000_000;
const X = new THREE.Vector3(1, 0, 0);
const Y = new THREE.Vector3(0, 1, 0);

test('cloud frame: the educational layout without a frame; a physical one needs finite own values', () => {
  const educational = cloudFrame(null);
  assert.equal(educational.physical, false);
  assert.deepEqual(educational.origin.toArray(), [EDUCATIONAL_SUN_X, 0, 0]);
  assert.equal(educational.earthDistance, EDUCATIONAL_DISTANCE);
  const good = { origin: [10, 0, 0], earth: [10, 30, 40], au: 5, earthRadius: 1, direction: () => [1, 0, 0] };
  const physical = cloudFrame(good);
  assert.equal(physical.earthDistance, 50);
  assert.ok(physical.earthDirection.distanceTo(new THREE.Vector3(0, 0.6, 0.8)) < 1e-12);
  assert.equal(physical.radiusAt(2), 10);
  assert.equal(physical.direction, good.direction);
  assert.equal(cloudFrame({ ...good, direction: 'x' }).direction, null);
  for (const [what, frame] of [
    ['no origin', { ...good, origin: undefined }],
    ['an infinite Earth', { ...good, earth: [Infinity, 0, 0] }],
    ['an AU of 0', { ...good, au: 0 }],
    ['a negative Earth radius', { ...good, earthRadius: -1 }],
    ['the Earth at the origin', { ...good, earth: [10, 0, 0] }],
    ['an inherited origin', Object.assign(Object.create({ origin: [0, 0, 0] }), { earth: [1, 0, 0], au: 1, earthRadius: 1 })],
  ]) {
    assert.equal(cloudFrame(frame), null, what);
  }
});

test('revisions: a changed signature blends from the shown shape for 8 s, or until a sooner arrival', () => {
  const revisions = createRevisions();
  const old = { radius: 10, direction: X.clone(), width: 0.5 };
  const next = { radius: 20, direction: Y.clone(), width: 0.3 };
  assert.equal(revisions.smoothed('a', 's1', old, T, false, 0), old);
  const start = revisions.smoothed('a', 's2', next, T + 1, false, 0);
  assert.equal(start.radius, 10, 'the revision starts where the cloud was');
  assert.equal(revisions.smoothed('a', 's2', next, T + 5, false, 0).radius, 15, 'halfway at 4 of 8 s');
  assert.equal(revisions.smoothed('a', 's2', next, T + 9, false, 0).radius, 20, 'there after 8 s');
  assert.equal(revisions.smoothed('a', 's2', next, T + 10, false, 0), next, 'and then the target itself');

  const soon = createRevisions();
  soon.smoothed('b', 's1', old, T, true, T + 2);
  soon.smoothed('b', 's2', next, T, true, T + 2);
  assert.equal(soon.smoothed('b', 's2', next, T + 1, true, T + 2).radius, 15, 'an arrival 2 s away ends the blend in 2 s');

  const late = createRevisions();
  late.smoothed('c', 's1', old, T - 121, false, 0);
  assert.equal(late.smoothed('c', 's2', next, T, false, 0), next, 'a revision 121 s of data time later jumps');

  const forgetful = createRevisions();
  forgetful.smoothed('d', 's1', old, T, false, 0);
  forgetful.keep(new Set(['other']));
  assert.equal(forgetful.smoothed('d', 's2', next, T + 1, false, 0), next, 'a forgotten cloud starts anew');
});

const record = (id, change = {}) => ({
  id,
  origin: new THREE.Vector3(),
  direction: X.clone(),
  radius: 5,
  width: 0.4,
  appear: 1,
  etaSynchronized: false,
  contactPosition: new THREE.Vector3(9, 0, 0),
  status: { arrival: T - 10, arrivalPending: false, arrivalPassed: true, earthDirected: false },
  ...change,
});

test('cloud mesh: one instance per record, dimmed when many; a glow only in the three minutes after a synchronized arrival', () => {
  const mesh = createCloudMesh();
  const place = cloudFrame(null);
  const synced = (arrival) => record(`g${arrival}`, { etaSynchronized: true, status: { arrival, arrivalPending: false, arrivalPassed: true, earthDirected: true } });
  mesh.draw([record('a'), synced(T), synced(T - 179), synced(T - 180), synced(T + 1)], T, place, 10);
  assert.equal(mesh.clouds.count, 5);
  assert.equal(mesh.clouds.visible, true);
  assert.equal(mesh.glows.count, 2, 'arrived 0 and 179 s ago');
  const alpha = mesh.clouds.geometry.getAttribute('cloudAlpha');
  assert.equal(alpha.array[0], 1);
  mesh.draw(Array.from({ length: 48 }, (_, i) => record(`n${i}`)), T, place, 10);
  assert.equal(alpha.array[0], 0.5, '48 clouds: each at 1/√4');
  assert.equal(mesh.glows.visible, false);
  const matrix = new THREE.Matrix4();
  mesh.clouds.getMatrixAt(0, matrix);
  assert.ok(Math.abs(new THREE.Vector3().setFromMatrixScale(matrix).x - 5) < 1e-12, 'scaled to its radius');
  mesh.clear();
  assert.deepEqual([mesh.clouds.count, mesh.clouds.visible, mesh.glows.count], [0, false, 0]);
  assert.equal(mesh.clouds.instanceMatrix.count, MAX_CLOUDS);
});

test('the CME layer: dispose() removes its session listener, and a later clear no longer reaches it', () => {
  const watch = watchListeners(window);
  try {
    const layer = createCmes(new THREE.Group());
    assert.deepEqual(watch.live(), ['cv-pulse-session-cleared']);
    const snap = { illustrativeCmes: true, feeds: { cme: { data: [{ id: 'A', start: T - 86400, referenceTime: T - 80000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30 }], checked: T, error: null } } };
    layer.update(snap, T, true, null);
    assert.equal(layer.records.length, 1);
    layer.dispose();
    assert.deepEqual(watch.live(), []);
    window.dispatchEvent(new Event('cv-pulse-session-cleared'));
    assert.equal(layer.records.length, 1);
  } finally {
    watch.stop();
  }
});
