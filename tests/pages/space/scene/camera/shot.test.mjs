// Film shots as the camera's goal: around a body, over a pole, above the
// auroral oval and framing a pair.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { aimShot } from '../../../../../ui/space/scene/camera/shot.js';
import { createBodyReader } from '../../../../../ui/space/scene/camera/body-reader.js';
import { createGoal } from '../../../../../ui/space/scene/camera/goal.js';
import { halfField } from '../../../../../ui/space/scene/camera/fit.js';

const BODIES = { sun: { position: [-10, 0, 0], radius: 1.25 }, earth: { position: [0, 0, 0], radius: 1 }, moon: { position: [0, 0, 4], radius: 0.25 } };
const scratch = () => ({ a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3(), up: new THREE.Vector3(0, 1, 0), base: new THREE.Vector3(), heading: new THREE.Vector3(), point: new THREE.Vector3(), eye: new THREE.Vector3() });
const camera = { fov: 38, aspect: 1.5 };
const aim = (shot, phase, bodies = BODIES) => {
  const goal = createGoal();
  const s = scratch();
  aimShot(goal, shot, phase, { reader: createBodyReader(bodies, s), camera, physical: false, scratch: s });
  return goal;
};
const close = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, `${what}: ${a} vs ${b}`);

test('around a body: at distance × radius × framing, the turn grown by the arc over the phase', () => {
  const goal = aim({ body: 'earth', distance: 5, framing: 2, angle: 0.2, orbitArc: 0.6 }, 0.5);
  assert.deepEqual([goal.focus, goal.body], ['animation', null]);
  close(goal.radius, 10, 'radius');
  // The base direction is toward the Sun (-x): azimuth -π/2, turned by 0.2 + 0.3.
  close(goal.azimuth, -Math.PI / 2 + 0.5, 'azimuth');
  close(aim({ body: 'earth', orbitArc: 1 }, 7).azimuth, aim({ body: 'earth', orbitArc: 1 }, 1).azimuth, 'a phase past 1 counts as 1');
  assert.equal(aim({ body: 'pluto' }, 0).radius, 4, 'an unknown body is the Earth');
});

test('the pair shots frame both bodies by the narrower half field', () => {
  const overview = aim({ overview: true }, 0);
  assert.deepEqual(overview.centre.toArray(), [-5, 0, 0]);
  close(overview.radius, (5 + 1.25 + 1.5) / Math.sin(halfField(38, 1.5)), 'overview');
  const pair = aim({ pair: true, framing: 1.5 }, 0);
  assert.deepEqual(pair.centre.toArray(), [0, 0, 2]);
  close(pair.radius, ((2 + 1 + 0.6) / Math.sin(halfField(38, 1.5))) * 1.5, 'pair');
  const alone = aim({ pair: true }, 0, { earth: BODIES.earth });
  close(alone.radius, 3 / Math.sin(halfField(38, 1.5)), 'without the Moon');
  const untouched = aim({ overview: true }, 0, { sun: BODIES.sun });
  assert.equal(untouched.radius, 25, 'without the Earth the radius stays');
});

test('over a pole and above the auroral oval', () => {
  const pole = aim({ body: 'earth', pole: -1, polarOffset: 0.3, distance: 3 }, 0);
  close(pole.polar, Math.PI - 0.3, 'south pole, 0.3 off it');
  close(pole.radius, 3, 'radius');
  const aurora = aim({ body: 'earth', aurora: true, latitude: 60, grazing: 0.3, distance: 4 }, 0);
  const lat = Math.PI / 3;
  close(aurora.centre.y, Math.sin(lat), 'the centre on the oval');
  close(Math.hypot(aurora.centre.x, aurora.centre.z), Math.cos(lat), 'on the surface');
  assert.ok(aurora.radius > 0.05 && aurora.radius < 4, String(aurora.radius));
});
