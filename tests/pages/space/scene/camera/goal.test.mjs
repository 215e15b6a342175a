// The camera's goal: its direction, its focus, its centre and a copy of it for the history.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { EASE_RATE, createGoal, focusOn, goalCentre, restoreView, setDirection, viewOf } from '../../../../../ui/space/scene/camera/goal.js';
import { createBodyReader } from '../../../../../ui/space/scene/camera/body-reader.js';
import { POLAR_MARGIN } from '../../../../../ui/space/scene/camera/motion.js';

const scratch = () => ({ a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3() });
const close = (a, b) => Math.abs(a - b) < 1e-12;

test('a direction sets the angles, the pole clamped; a zero or broken one changes nothing', () => {
  const goal = createGoal();
  const s = scratch();
  setDirection(goal, new THREE.Vector3(1, 0, 0), s);
  assert.ok(close(goal.azimuth, Math.PI / 2) && close(goal.polar, Math.PI / 2));
  setDirection(goal, new THREE.Vector3(0, 5, 0), s);
  assert.ok(close(goal.polar, POLAR_MARGIN));
  setDirection(goal, new THREE.Vector3(0, 0, -2), s);
  assert.ok(close(goal.azimuth, Math.PI) && close(goal.polar, Math.PI / 2));
  for (const v of [new THREE.Vector3(), new THREE.Vector3(NaN, 1, 0)]) {
    setDirection(goal, v, s);
    assert.ok(close(goal.azimuth, Math.PI), v.toArray().join());
  }
});

test('a focus drops the overview\'s fit and the offset and eases at the usual rate', () => {
  const goal = Object.assign(createGoal(), { fit: 1.5, rate: 1.25 });
  goal.offset.set(1, 2, 3);
  focusOn(goal, 'moon', 'moon');
  assert.deepEqual([goal.focus, goal.body, goal.fit, goal.rate, goal.offset.length()], ['moon', 'moon', null, EASE_RATE, 0]);
});

test('the centre: the body plus the offset, the pair\'s middle on the educational overview, else the fixed centre', () => {
  const reader = createBodyReader({ sun: { position: [-6, 0, 0], radius: 1.25 }, earth: { position: [4, 0, 0], radius: 1 } }, scratch());
  const goal = createGoal();
  goal.centre.set(7, 7, 7);
  const at = (physical) => goalCentre(goal, reader, physical, scratch(), new THREE.Vector3()).toArray();
  assert.deepEqual(at(false), [-1, 0, 0]);
  assert.deepEqual(at(true), [7, 7, 7]);
  Object.assign(goal, { focus: 'earth', body: 'earth' });
  goal.offset.set(0, 1, 0);
  assert.deepEqual(at(true), [4, 1, 0]);
  goal.body = 'pluto';
  assert.deepEqual(at(false), [7, 7, 7], 'a body without a position: the fixed centre');
});

test('a view for the history is a copy, and restoring it brings back the fit at the usual rate', () => {
  const goal = Object.assign(createGoal(), { focus: 'pan', fit: 2, azimuth: 1, polar: 0.5, radius: 9, rate: 1.25 });
  goal.centre.set(1, 2, 3);
  const view = viewOf(goal);
  goal.centre.set(0, 0, 0);
  assert.deepEqual(view.centre.toArray(), [1, 2, 3], 'not the goal\'s own vector');
  const other = createGoal();
  restoreView(other, view);
  assert.deepEqual([other.focus, other.fit, other.azimuth, other.polar, other.radius, other.rate], ['pan', 2, 1, 0.5, 9, EASE_RATE]);
  assert.deepEqual(other.centre.toArray(), [1, 2, 3]);
  restoreView(other, { ...view, fit: undefined });
  assert.equal(other.fit, null);
});
