// The true-scale system's bodies under node: their meshes, records and places.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createSystemBodies, isExtraBody, isTableBody } from '../../../../../ui/space/sky/true-scale/bodies.js';
import { EARTH_KM, bodies as table, ephemeris, renderVector } from '../../../../../ui/space/data/science.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const near = (a, b, eps = 1e-9) => a.every((v, i) => Math.abs(v - b[i]) <= eps * Math.max(1, Math.abs(b[i])));

test('bodies: a mesh per table body but the Earth, at its radius in Earth radii; Saturn with its stand-in ring', () => {
  const group = new THREE.Group();
  const bodies = createSystemBodies(group, null);
  assert.deepEqual([...bodies.meshes.keys()].sort(), table.map((b) => b.id).filter((id) => id !== 'earth').sort());
  assert.deepEqual(Object.keys(bodies.records).sort(), table.map((b) => b.id).sort());
  assert.equal(bodies.records.earth.radius, 1);
  assert.ok(Math.abs(bodies.meshes.get('mars').scale.x - 3389.5 / EARTH_KM) < 1e-12);
  assert.ok(Math.abs(bodies.records.sun.radius - 695700 / EARTH_KM) < 1e-9);
  assert.ok(bodies.meshes.get('saturn').getObjectByName('saturn-placeholder-ring'));
  assert.ok(group.children.includes(bodies.light));
  const visual = new THREE.Group();
  const cloned = createSystemBodies(new THREE.Group(), { sunVisual: () => visual }).meshes.get('sun');
  assert.notEqual(cloned, visual, 'the dashboard\'s Sun is cloned, not taken');
  assert.ok(Math.abs(cloned.scale.x - 695700 / EARTH_KM / 1.25) < 1e-9);
  assert.ok(isTableBody('moon') && !isTableBody('ceres') && isExtraBody('ceres') && !isExtraBody('moon'));
});

test('bodies: placed around the origin, the page\'s Earth too; a JPL body with a position gets a record, without one none', () => {
  const bodies = createSystemBodies(new THREE.Group(), null);
  const state = ephemeris(T);
  const earth = new THREE.Object3D();
  bodies.records.earth.quaternion.set(0, 0, Math.SQRT1_2, Math.SQRT1_2);
  bodies.followExtras(() => null);
  assert.equal(bodies.hasExtra('ceres'), false);
  bodies.extra('ceres');
  const ceresKm = [state.positions.earth[0] + 1e6, state.positions.earth[1], state.positions.earth[2]];
  bodies.followExtras((id) => (id === 'ceres' ? ceresKm : null));
  assert.equal(bodies.positionKm(state, 'ceres'), ceresKm);
  assert.equal(bodies.positionKm(state, 'mars'), state.positions.mars);
  const origin = state.positions.earth;
  bodies.place(state, origin, earth);
  assert.equal(earth.position.length(), 0);
  assert.ok(near(earth.quaternion.toArray(), [0, 0, Math.SQRT1_2, Math.SQRT1_2]));
  assert.ok(near(bodies.meshes.get('mars').position.toArray(), renderVector(state.positions.mars, origin)));
  assert.ok(near(bodies.light.position.toArray(), bodies.records.sun.position.toArray()));
  assert.ok(near(bodies.records.ceres.position.toArray(), renderVector(ceresKm, origin)));
  assert.equal(bodies.extra('ceres').mesh.visible, true);
  bodies.followExtras(() => null);
  assert.equal(bodies.records.ceres, undefined);
  assert.equal(bodies.extra('ceres').mesh.visible, false);
  assert.equal(bodies.positionKm(state, 'ceres'), null);
  bodies.placeExtra('vesta', ceresKm, origin);
  assert.ok(near(bodies.records.vesta.position.toArray(), renderVector(ceresKm, origin)));
});

