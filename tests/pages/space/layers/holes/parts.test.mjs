// The coronal holes' parts under node: the meshes of the selected rows, the
// Sun's orientation and the reference images in turn.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createHoleMeshes } from '../../../../../ui/space/layers/holes/meshes.js';
import { createSunOrientation } from '../../../../../ui/space/layers/holes/orientation.js';
import { REFERENCE_PERIOD_MS, createReferenceImages } from '../../../../../ui/space/layers/holes/references.js';
import { bodyFixedBasis } from '../../../../../ui/space/data/science.js';
import { educationalSkyQuaternion } from '../../../../../ui/space/base/sky-frame.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const ring = (n, r = 10, lon0 = 0, lat0 = 0) =>
  Array.from({ length: n }, (_, i) => [lon0 + r * Math.cos((2 * Math.PI * i) / n), lat0 + r * Math.sin((2 * Math.PI * i) / n)]);
const row = (id, lon, extra = {}) => ({ id, t: T, points: ring(12, 8, lon, 0), classification: 'inferred', ...extra });
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((r) => setImmediate(r));
};

test('meshes: one drawn surface of every hole, a mesh per hole to pick, a rejected contour counted', () => {
  const meshes = createHoleMeshes(new THREE.MeshBasicMaterial());
  const rows = [row('a', -20), row('b', 20), row('bow', 0, { points: [[0, 0], [10, 10], [10, 0], [0, 10]] })];
  meshes.select(rows);
  assert.deepEqual(meshes.drawn.map((h) => h.mesh.name), ['hole:a', 'hole:b']);
  assert.equal(meshes.rejected, 1);
  assert.equal(meshes.pickable.children.length, 2);
  const total = meshes.drawn.reduce((n, h) => n + h.mesh.geometry.attributes.position.count, 0);
  assert.equal(meshes.surface.geometry.attributes.position.count, total);
  assert.equal(meshes.surface.visible, true);
  assert.equal(meshes.find('b'), meshes.drawn[1]);

  const first = meshes.drawn[0].mesh;
  meshes.select(rows);
  assert.equal(meshes.drawn[0].mesh, first, 'the same rows keep their meshes');
  meshes.select(rows.map((r) => ({ ...r })));
  assert.equal(meshes.drawn[0].mesh, first, 'equal rows keep their meshes too');
  meshes.select([row('c', 0)]);
  assert.deepEqual(meshes.drawn.map((h) => h.mesh.name), ['hole:c']);
  assert.equal(meshes.pickable.children.length, 1, 'the old meshes are gone');

  meshes.reset();
  assert.deepEqual([meshes.drawn.length, meshes.rows.length, meshes.rejected, meshes.surface.visible], [0, 0, 0, false]);
  meshes.select([row('c', 0)]);
  assert.equal(meshes.drawn.length, 1, 'after a reset the same rows build again');
});

test('meshes: a ray through a hole picks it, one past them picks none', () => {
  const meshes = createHoleMeshes(new THREE.MeshBasicMaterial({ side: THREE.DoubleSide }));
  meshes.select([row('a', 0)]);
  const centre = meshes.drawn[0].centre;
  const from = centre.clone().multiplyScalar(3);
  const ray = new THREE.Raycaster(from, centre.clone().sub(from).normalize());
  const found = meshes.hit(ray);
  assert.equal(found?.hole.row.id, 'a');
  assert.ok(Math.abs(found.distance - from.distanceTo(centre)) < 0.05, String(found.distance));
  assert.equal(meshes.hit(new THREE.Raycaster(from, centre.clone().normalize())), null);
});

test('orientation: the Sun\'s body-fixed basis, with the sky\'s turn in the educational scale, again only after a second', () => {
  const orientation = createSunOrientation();
  const axis = (m, i) => new THREE.Vector3().setFromMatrixColumn(m, i).toArray();
  const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) < 1e-9);
  orientation.orient(T, true);
  const basis = bodyFixedBasis('sun', T);
  for (let i = 0; i < 3; i += 1) assert.ok(near(axis(orientation.matrix, i), basis[i]), `axis ${i}`);
  orientation.orient(T + 0.5, true);
  assert.ok(near(axis(orientation.matrix, 0), basis[0]), 'within a second it keeps');
  orientation.orient(T + 0.5, false);
  const q = educationalSkyQuaternion(T + 0.5);
  const turned = new THREE.Vector3(...bodyFixedBasis('sun', T + 0.5)[2]).applyQuaternion(new THREE.Quaternion(q.x, q.y, q.z, q.w));
  assert.ok(near(axis(orientation.matrix, 2), turned.toArray()), 'a change of scale turns it by the sky');
});

// Three figures that record what is written into them.
function figures() {
  return ['aia193', 'aia211', 'synoptic'].map((channel) => ({
    channel,
    name: channel.toUpperCase(),
    image: { hidden: true, src: undefined, removeAttribute(name) { this[name] = undefined; } },
    caption: { textContent: '' },
  }));
}
const jpeg = (tag) => `data:image/jpeg;base64,${tag}`;

test('references: the channels in turn, a failure keeps the previous image, one load at a time', async () => {
  const shown = figures();
  const asked = [];
  let failing = false;
  const references = createReferenceImages({
    figures: shown,
    invoke: async (command, { channel }) => {
      asked.push(channel);
      if (failing && channel === 'aia211') throw 'Feed down';
      return { image: jpeg(channel), retrieved: T };
    },
    mayLoad: () => true,
  });
  const first = references.load();
  references.load();
  await first;
  assert.deepEqual(asked, ['aia193', 'aia211', 'synoptic'], 'a second load while one runs is dropped');
  assert.deepEqual(shown.map((f) => f.image.src), [jpeg('aia193'), jpeg('aia211'), jpeg('synoptic')]);
  assert.match(shown[0].caption.textContent, /^AIA193 · Latest file, retrieved 2026-06-01/);
  failing = true;
  await references.load();
  assert.equal(shown[1].image.src, jpeg('aia211'));
  assert.equal(shown[1].caption.textContent, 'AIA211 · Update unavailable; previous image retained if available.');
});

test('references: a clear drops the load under way; no bridge says where they are; mayLoad holds them', async () => {
  const shown = figures();
  let release;
  const references = createReferenceImages({ figures: shown, invoke: () => new Promise((r) => (release = r)), mayLoad: () => true });
  const loading = references.load();
  references.clear();
  release({ image: jpeg('late') });
  await loading;
  assert.deepEqual(shown.map((f) => [f.image.src, f.image.hidden, f.caption.textContent]), Array(3).fill([undefined, true, '']));

  const outside = figures();
  await createReferenceImages({ figures: outside, invoke: null, mayLoad: () => true }).load();
  assert.ok(outside.every((f) => f.caption.textContent === 'Available in the signed-in Desktop application.'));
  let calls = 0;
  await createReferenceImages({ figures: figures(), invoke: async () => (calls += 1), mayLoad: () => false }).load();
  assert.equal(calls, 0);
});

test('references: an open section loads now and every five minutes; closing or stop() ends the timer', async () => {
  const timers = new Map();
  let next = 0;
  const clock = { setInterval: (fn, ms) => (timers.set(++next, { fn, ms }), next), clearInterval: (id) => timers.delete(id) };
  let calls = 0;
  const references = createReferenceImages({ figures: figures().slice(0, 1), invoke: async () => ((calls += 1), {}), mayLoad: () => true, clock });
  references.follow(true);
  await settle();
  assert.equal(calls, 1);
  assert.deepEqual([...timers.values()].map((t) => t.ms), [REFERENCE_PERIOD_MS]);
  await [...timers.values()][0].fn();
  assert.equal(calls, 2);
  references.follow(true);
  assert.equal(timers.size, 1, 'reopening keeps one timer');
  references.follow(false);
  assert.equal(timers.size, 0);
  references.follow(true);
  references.stop();
  assert.equal(timers.size, 0);
});
