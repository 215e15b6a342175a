// The CME clouds' instances: caps and contact glows written from the records.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { MAX_CLOUDS, createCloudMesh } from '../../../../../ui/space/layers/cmes/cloud-mesh.js';
import { cloudFrame } from '../../../../../ui/space/layers/cmes/cloud-frame.js';

const T = 1_750_000_000;
const X = new THREE.Vector3(1, 0, 0);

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

