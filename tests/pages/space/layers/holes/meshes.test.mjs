// The holes' meshes for the selected rows under node: one drawn surface, a mesh per hole to pick.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createHoleMeshes } from '../../../../../ui/space/layers/holes/meshes.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const ring = (n, r = 10, lon0 = 0, lat0 = 0) =>
  Array.from({ length: n }, (_, i) => [lon0 + r * Math.cos((2 * Math.PI * i) / n), lat0 + r * Math.sin((2 * Math.PI * i) / n)]);
const row = (id, lon, extra = {}) => ({ id, t: T, points: ring(12, 8, lon, 0), classification: 'inferred', ...extra });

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

