// Two levels of detail in one geometry: each range draws its own level's
// vertices, and the draw range follows the choice.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../ui/vendor/three.module.js';
import { COARSE_BELOW_PIXELS, detailedSphere, levelGeometry, screenRadius } from '../../../../ui/space/base/detail-levels.js';

test('each level range indexes only its own vertices, which match the level it was made from', () => {
  const fine = new THREE.SphereGeometry(2, 16, 12);
  const coarse = new THREE.SphereGeometry(2, 8, 6);
  const want = [fine, coarse].map((g) => ({ positions: [...g.attributes.position.array], index: [...g.index.array], count: g.attributes.position.count }));
  const { geometry, ranges, use } = levelGeometry([fine, coarse]);
  assert.deepEqual(ranges, [[0, want[0].index.length], [want[0].index.length, want[1].index.length]]);
  assert.deepEqual([geometry.drawRange.start, geometry.drawRange.count], ranges[0], 'the fine level first');
  const position = geometry.attributes.position.array;
  let base = 0;
  ranges.forEach(([start, count], level) => {
    for (let k = 0; k < count; k += 1) {
      const v = geometry.index.array[start + k];
      assert.equal(v - base, want[level].index[k]);
      assert.deepEqual([...position.slice(v * 3, v * 3 + 3)], want[level].positions.slice(want[level].index[k] * 3, want[level].index[k] * 3 + 3));
    }
    base += want[level].count;
  });
  use(1);
  assert.deepEqual([geometry.drawRange.start, geometry.drawRange.count], ranges[1]);
});

test('a sphere draws its coarse level below the pixel radius, and its radius on screen', () => {
  const sphere = detailedSphere(1, [96, 64], [48, 32]);
  sphere.choose(COARSE_BELOW_PIXELS - 1);
  assert.deepEqual([sphere.geometry.drawRange.start, sphere.geometry.drawRange.count], sphere.ranges[1]);
  sphere.choose(COARSE_BELOW_PIXELS);
  assert.deepEqual([sphere.geometry.drawRange.start, sphere.geometry.drawRange.count], sphere.ranges[0]);
  const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
  camera.position.set(0, 0, 10);
  const px = screenRadius(camera, { x: 0, y: 0, z: 0 }, 1, 800);
  // Projected: the tangent of the sphere's angular radius over tan(fov / 2), in half-heights.
  assert.ok(Math.abs(px - (Math.tan(Math.asin(0.1)) / Math.tan((19 * Math.PI) / 180)) * 400) < 1e-9, String(px));
  assert.equal(screenRadius(camera, { x: 0, y: 0, z: 9.5 }, 1, 800), Infinity, 'from inside');
  assert.equal(screenRadius(camera, undefined, 1, 800), 0);
  assert.equal(screenRadius(camera, { x: 0, y: 0, z: 0 }, NaN, 800), 0);
});
