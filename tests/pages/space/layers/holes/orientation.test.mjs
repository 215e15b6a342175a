// The Sun's orientation for the holes under node.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createSunOrientation } from '../../../../../ui/space/layers/holes/orientation.js';
import { bodyFixedBasis } from '../../../../../ui/space/data/science.js';
import { educationalSkyQuaternion } from '../../../../../ui/space/base/sky-frame.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;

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

