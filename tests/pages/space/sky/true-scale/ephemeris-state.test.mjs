// The true-scale system's ephemeris state under node: computed again only when it must be.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createEphemerisState } from '../../../../../ui/space/sky/true-scale/ephemeris-state.js';
import { bodies as table, bodyFixedBasis, ephemeris } from '../../../../../ui/space/data/science.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const near = (a, b, eps = 1e-9) => a.every((v, i) => Math.abs(v - b[i]) <= eps * Math.max(1, Math.abs(b[i])));

test('ephemeris state: computed again only after a second or a change of observer or light time; bodies turned to their frames', () => {
  const records = Object.fromEntries(table.map(({ id }) => [id, { quaternion: new THREE.Quaternion() }]));
  const sky = createEphemerisState(records);
  assert.equal(sky.state, null);
  sky.compute(T);
  const first = sky.state;
  assert.deepEqual(first.positions.mars, ephemeris(T).positions.mars);
  sky.compute(T + 0.9);
  assert.equal(sky.state, first);
  sky.compute(T + 1);
  assert.notEqual(sky.state, first);
  const basis = bodyFixedBasis('mars', T + 1);
  const axis = new THREE.Vector3(0, 0, 1).applyQuaternion(records.mars.quaternion).toArray();
  assert.ok(near(axis, basis[2], 1e-6), 'the record is turned to the body\'s frame');

  const kept = sky.state;
  sky.observe({ observer: 'earth', apparent: false });
  sky.compute(T + 1);
  assert.equal(sky.state, kept, 'the same options change nothing');
  sky.observe({ observer: 'mars', apparent: true });
  assert.equal(sky.apparent, true);
  sky.compute(T + 1);
  assert.deepEqual(sky.state.positions, ephemeris(T + 1, { observer: 'mars', apparent: true }).positions);
  sky.observe({ observer: 'pluto-base', apparent: 'yes' });
  assert.equal(sky.apparent, false);
  sky.compute(T + 1);
  assert.deepEqual(sky.state.positions, ephemeris(T + 1).positions, 'an unknown observer is the Earth');
});
