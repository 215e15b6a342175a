// The commanded views, the drag and the wheel: what each leaves in the
// history, says, and sets the goal to.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../../ui/vendor/three.module.js';
import { createBodyReader } from '../../../../../ui/space/scene/camera/body-reader.js';
import { EASE_RATE, createGoal } from '../../../../../ui/space/scene/camera/goal.js';
import { createOverview } from '../../../../../ui/space/scene/camera/overview.js';
import { createViewHistory } from '../../../../../ui/space/scene/camera/history.js';
import { createGestures } from '../../../../../ui/space/scene/camera/gestures.js';

globalThis.window ??= new EventTarget();
const { STORM_RATE, createMoves } = await import('../../../../../ui/space/scene/camera/moves.js');

function rig(bodies = { sun: { position: [-5.784, 0, 0], radius: 1.25 }, earth: { position: [4.824, 0, 0], radius: 1 } }) {
  const scratch = { a: new THREE.Vector3(), b: new THREE.Vector3(), c: new THREE.Vector3(), d: new THREE.Vector3(), up: new THREE.Vector3(0, 1, 0), q: new THREE.Quaternion() };
  const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
  const goal = createGoal();
  const flags = { active: true, physical: false };
  const reader = createBodyReader(bodies, scratch);
  const overview = createOverview({ camera, goal, reader, freeArea: () => null, flags, scratch });
  const history = createViewHistory();
  let stops = 0;
  const stopCinematic = () => (stops += 1);
  const moves = createMoves({ goal, reader, overview, history, flags, stopCinematic, scratch });
  const gestures = createGestures({ camera, goal, reader, overview, flags, stopCinematic, clampCentre: moves.clampCentre, scratch });
  const said = [];
  for (const type of ['cv-solar-focus', 'cv-space-restore-focus']) window.addEventListener(type, (e) => said.push([type.slice(3), e.detail]));
  return { goal, flags, history, moves, gestures, camera, said, stops: () => stops, scratch };
}

test('select: a body at 3.8 of its radius, the overview fitted; an unknown body leaves goal and history as they were', () => {
  const h = rig();
  h.moves.select('earth');
  assert.deepEqual([h.goal.focus, h.goal.radius, h.history.length, h.stops()], ['earth', 3.8, 1, 1]);
  h.moves.select('pluto');
  assert.deepEqual([h.goal.focus, h.history.length], ['earth', 1]);
  h.moves.select('overview');
  assert.deepEqual([h.goal.focus, h.goal.fit], ['overview', 1]);
  h.moves.select(3);
  assert.deepEqual(h.said.filter(([t]) => t === 'solar-focus').map(([, d]) => d), ['earth', 'overview']);
});

test('presets, the storm view and the frame: directions, radii, the storm\'s slower ease and the pan limit', () => {
  const h = rig();
  h.moves.preset('day');
  assert.deepEqual([h.goal.body, h.goal.radius], ['earth', 35]);
  assert.ok(Math.abs(h.goal.azimuth + Math.PI / 2) < 1e-9, 'day side: the camera on the Sun\'s side of the Earth');
  h.moves.preset('night');
  assert.equal(h.goal.radius, 3.8);
  assert.ok(Math.abs(h.goal.azimuth - Math.PI / 2) < 1e-9);
  h.moves.preset('sun-observation');
  assert.deepEqual([h.goal.body, h.goal.radius], ['sun', 3.8 * 1.25]);
  h.moves.storm(5, 1);
  assert.deepEqual([h.goal.body, h.goal.rate, h.goal.radius], ['earth', STORM_RATE, 9.3]);
  h.moves.frame([100, 0, 0], 2);
  assert.deepEqual([h.goal.focus, h.goal.centre.x, h.goal.radius, h.goal.rate], ['pan', 40, 5.6, EASE_RATE]);
  h.flags.physical = true;
  h.moves.frame([100, 0, 0], 2);
  assert.equal(h.goal.centre.x, 100, 'the physical scale pans farther');
  h.moves.frame('x', 2);
  assert.equal(h.history.length, 6, 'a frame of no point is no move');
});

test('north and south look down the Earth\'s own axis; surface and direction views', () => {
  const tilt = new THREE.Quaternion().setFromAxisAngle(new THREE.Vector3(1, 0, 0), 0.4);
  const h = rig({ earth: { position: [0, 0, 0], radius: 2, quaternion: tilt } });
  h.moves.preset('north');
  const axis = new THREE.Vector3(0, 1, 0).applyQuaternion(tilt);
  assert.ok(Math.abs(h.goal.polar - Math.acos(axis.y)) < 1e-9);
  assert.equal(h.goal.radius, 4.8);
  h.moves.surface('earth', [0, 0, 1]);
  assert.deepEqual([h.goal.focus, h.goal.azimuth, h.goal.radius], ['earth', 0, 4.8]);
  h.moves.lookDirection([0, 0, 1]);
  assert.ok(Math.abs(Math.abs(h.goal.azimuth) - Math.PI) < 1e-9, 'the camera goes to the far side to look along it');
  const kept = h.history.length;
  h.moves.lookDirection([0, 0, 0]);
  h.moves.surface('pluto', [0, 0, 1]);
  assert.equal(h.history.length, kept);
});

test('back walks the history newest first and says the focus it restores', () => {
  const h = rig();
  h.moves.select('earth');
  h.moves.select('sun');
  h.moves.back();
  assert.equal(h.goal.focus, 'earth');
  h.moves.back();
  assert.equal(h.goal.focus, 'overview');
  h.moves.back();
  assert.deepEqual(h.said.filter(([t]) => t === 'space-restore-focus').map(([, d]) => d), ['earth', 'overview']);
});

test('drag turns 0.005 rad a pixel or pans, leaving the body; the wheel keeps off the body; nothing while inactive', () => {
  const h = rig();
  h.moves.select('earth');
  h.gestures.drag(100, -20, false);
  assert.ok(Math.abs(h.goal.azimuth + 0.5) < 1e-12 && Math.abs(h.goal.polar - 1.3) < 1e-12);
  h.camera.updateMatrixWorld();
  h.gestures.drag(10, 0, true);
  assert.equal(h.goal.focus, 'pan');
  assert.ok(Math.abs(h.goal.centre.x - (4.824 - 10 * 0.001 * 3.8)) < 1e-9, String(h.goal.centre.x));
  h.moves.select('earth');
  for (let i = 0; i < 40; i += 1) h.gestures.zoom(-2000);
  assert.equal(h.goal.radius, 1.12);
  h.flags.active = false;
  const before = h.stops();
  h.gestures.drag(100, 100, false);
  h.gestures.zoom(1000);
  assert.deepEqual([h.goal.radius, h.stops()], [1.12, before]);
});
