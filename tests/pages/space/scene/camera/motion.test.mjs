// The motion between views: the share of the way a frame covers, the eased
// view (the azimuth the short way round, the radius in log space), the eye on
// its sphere and the push out of the bodies.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { clampPolar, easeShare, easeView, eyeOf, pushOut, wrap } from '../../../../../ui/space/scene/camera/motion.js';

const close = (a, b, what, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${what}: ${a} vs ${b}`);

test('a frame covers 1 − e^(−dt·rate) of the way, dt within 0 and 0.1 s', () => {
  const cases = [[0.1, 7, 1 - Math.exp(-0.7)], [1, 7, 1 - Math.exp(-0.7)], [-1, 7, 0], [NaN, 7, 0], [0.1, 1.25, 1 - Math.exp(-0.125)]];
  for (const [dt, rate, expected] of cases) close(easeShare(dt, rate), expected, `${dt} at ${rate}`);
  const angles = [[0.1, 0.1], [Math.PI * 1.5, -Math.PI / 2], [-Math.PI * 1.5, Math.PI / 2], [4 * Math.PI + 0.2, 0.2]];
  for (const [a, expected] of angles) close(wrap(a), expected, `wrap ${a}`);
  for (const [p, expected] of [[0, 0.015], [1, 1], [Math.PI, Math.PI - 0.015]]) close(clampPolar(p), expected, `polar ${p}`);
});

test('the view eases its radius in log space and its azimuth the short way', () => {
  const now = { centre: new THREE.Vector3(0, 0, 0), azimuth: 3, polar: 1, radius: 25 };
  const goal = { centre: new THREE.Vector3(10, 0, 0), azimuth: -3, polar: 2, radius: 90000 };
  easeView(now, goal, 0.5);
  close(now.centre.x, 5, 'centre');
  close(now.azimuth, 3 + (2 * Math.PI - 6) / 2, 'azimuth across ±π');
  close(now.polar, 1.5, 'polar');
  close(now.radius, Math.sqrt(25 * 90000), 'radius');
  const eye = eyeOf({ centre: new THREE.Vector3(1, 2, 3), azimuth: 0, polar: Math.PI / 2, radius: 4 }, new THREE.Vector3());
  assert.deepEqual(eye.toArray().map((v) => +v.toFixed(9)), [1, 2, 7]);
});

test('the eye is pushed out of every body it would enter, even one it enters by leaving another', () => {
  const clearance = (r) => r + 0.09;
  const scratch = new THREE.Vector3();
  const cases = [
    ['outside: unmoved', [{ position: new THREE.Vector3(0, 0, 0), radius: 1 }], new THREE.Vector3(0, 0, 5), [0, 0, 5]],
    ['inside: to the clearance', [{ position: new THREE.Vector3(0, 0, 0), radius: 1 }], new THREE.Vector3(0, 0, 0.5), [0, 0, 1.09]],
    ['at the centre: straight up', [{ position: new THREE.Vector3(0, 0, 0), radius: 1 }], new THREE.Vector3(0, 0, 0), [0, 1.09, 0]],
    ['out of one into one checked before', [{ position: new THREE.Vector3(0.3, 0, 1.09), radius: 0.3 }, { position: new THREE.Vector3(0, 0, 0), radius: 1 }], new THREE.Vector3(0, 0, 0.5), [-0.09, 0, 1.09]],
  ];
  for (const [what, spheres, position, expected] of cases) {
    pushOut(position, spheres, clearance, scratch);
    if (expected) assert.deepEqual(position.toArray().map((v) => +v.toFixed(9)), expected, what);
    for (const s of spheres) assert.ok(position.distanceTo(s.position) >= clearance(s.radius) - 1e-9, `${what}: inside ${s.radius}`);
  }
});
