// The frame the CME clouds are placed in: the educational layout or a checked physical frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { cloudFrame } from '../../../../../ui/space/layers/cmes/cloud-frame.js';
import { EDUCATIONAL_DISTANCE, EDUCATIONAL_SUN_X } from '../../../../../ui/space/base/layout.js';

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

