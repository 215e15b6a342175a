// The overview of the Sun–Earth pair: fitted into the free area, its wheel
// steps as a factor of the fit, and its inner limit.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createOverview } from '../../../../../ui/space/scene/camera/overview.js';
import { createBodyReader } from '../../../../../ui/space/scene/camera/body-reader.js';
import { createGoal } from '../../../../../ui/space/scene/camera/goal.js';
import { overviewRadius, pairRadius } from '../../../../../ui/space/scene/camera/fit.js';

const BODIES = { sun: { position: [-5.784, 0, 0], radius: 1.25 }, earth: { position: [4.824, 0, 0], radius: 1 } };
const WINDOW = { left: 0, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 };
const RIGHT = { left: 400, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 };

function rig({ area = () => WINDOW, physical = false } = {}) {
  const scratch = { a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3() };
  const camera = { fov: 38, aspect: 1.5 };
  const goal = createGoal();
  const flags = { active: true, physical };
  const overview = createOverview({ camera, goal, reader: createBodyReader(BODIES, scratch), freeArea: area, flags, scratch });
  return { goal, flags, overview };
}

test('shown: fitted into the free area at the front view (educational), the whole system unfitted (physical)', () => {
  let area = RIGHT;
  const { goal, overview } = rig({ area: () => area });
  Object.assign(goal, { azimuth: 2, polar: 0.3 });
  overview.show();
  assert.deepEqual([goal.focus, goal.fit, goal.azimuth, goal.polar], ['overview', 1, 0, 1.2]);
  assert.equal(goal.radius, pairRadius(38, 1.5, RIGHT, 1.25, 1));
  area = WINDOW;
  overview.refit();
  assert.equal(goal.radius, pairRadius(38, 1.5, WINDOW, 1.25, 1), 'the fit follows the free area');
  const physical = rig({ physical: true });
  Object.assign(physical.goal, { azimuth: 2, polar: 0.3 });
  physical.overview.show();
  assert.deepEqual([physical.goal.fit, physical.goal.azimuth, physical.goal.polar, physical.goal.radius], [null, 2, 0.3, overviewRadius(38, 1.5, true)]);
});

test('the free area counts only on the active educational overview, and a failing one counts as none', () => {
  const { goal, flags, overview } = rig({ area: () => RIGHT });
  overview.show();
  assert.equal(overview.area(), RIGHT);
  for (const [what, change, undo] of [
    ['inactive', () => (flags.active = false), () => (flags.active = true)],
    ['physical', () => (flags.physical = true), () => (flags.physical = false)],
    ['another focus', () => (goal.focus = 'earth'), () => (goal.focus = 'overview')],
  ]) {
    change();
    assert.equal(overview.area(), null, what);
    undo();
  }
  const failing = rig({
    area: () => {
      throw new Error('layout');
    },
  });
  failing.overview.show();
  assert.equal(failing.overview.area(), null);
  assert.equal(failing.goal.radius, pairRadius(38, 1.5, null, 1.25, 1));
});

test('wheel steps scale the fit; inward they stop where a body would leave the free area; off the overview they are not its', () => {
  const { goal, overview } = rig();
  overview.show();
  assert.equal(overview.zoom(1000), true);
  assert.ok(Math.abs(goal.fit - Math.E) < 1e-9);
  for (let i = 0; i < 50; i += 1) overview.zoom(-1000);
  const inner = goal.fit;
  assert.ok(inner > 0.3 && inner < 1, `the inner limit ${inner}`);
  overview.zoom(-1000);
  assert.equal(goal.fit, inner);
  goal.focus = 'earth';
  assert.equal(overview.zoom(1000), false);
  goal.focus = 'overview';
  goal.fit = null;
  assert.equal(overview.zoom(1000), false);
});
