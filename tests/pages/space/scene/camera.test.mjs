// The space camera's numbers: zoom floor, polar clamp, overview framing, storm
// radius, view history, cinematic turn, push-out, near plane and film shots.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from '../../../../ui/vendor/three.module.js';

globalThis.window ??= new EventTarget();
const { createSpaceCamera, overviewRadius, stormRadius, zoomRadius, frameRadius, halfField, HISTORY_LIMIT } = await import('../../../../ui/space/scene/camera.js');

const close = (a, b, eps, what = '') => assert.ok(Math.abs(a - b) <= eps, `${what} ${a} vs ${b}`);
const educational = () => ({
  sun: { position: new THREE.Vector3(-5.784, 0, 0), radius: 1.25 },
  earth: { position: new THREE.Vector3(4.824, 0, 0), radius: 1, quaternion: new THREE.Quaternion() },
  moon: { position: new THREE.Vector3(4.824, 0, -2.6), radius: 0.2727 },
});
function rig({ aspect = 1.5, bodies = educational() } = {}) {
  const camera = new THREE.PerspectiveCamera(38, aspect, 0.01, 200);
  camera.position.set(0, 0, 17);
  const space = createSpaceCamera(camera, () => bodies);
  space.enter();
  return { camera, space, bodies };
}
const settle = (space, frames = 400) => {
  for (let i = 0; i < frames; i += 1) space.update(0.1);
};
function listen(type) {
  const seen = [];
  const handler = (e) => seen.push(e.detail);
  window.addEventListener(type, handler);
  return { seen, stop: () => window.removeEventListener(type, handler) };
}

test('zooming in on the Sun stops 1.37 from its centre', () => {
  const { camera, space, bodies } = rig();
  space.select('sun');
  for (let i = 0; i < 40; i += 1) space.zoom(-2000);
  settle(space);
  close(camera.position.distanceTo(bodies.sun.position), 1.37, 1e-6, 'educational');
  // Physical mode keeps 3 % of the radius; and the far limits hold.
  assert.equal(zoomRadius(10, -1e6, 100, true), 103);
  assert.equal(zoomRadius(10, 1e6, 1, false), 70);
  assert.equal(zoomRadius(10, 1e6, 1, true), 3000000);
  close(zoomRadius(10, 500, 1, false), 10 * Math.exp(0.5), 1e-12, 'one step');
});

test('dragging rotates 0.005 rad a pixel and clamps the polar angle', () => {
  const { space } = rig();
  settle(space);
  const before = space.state;
  space.drag(100, 0, false);
  settle(space);
  close(space.state.azimuth, before.azimuth - 0.5, 1e-3, 'azimuth');
  space.drag(0, 100000, false);
  settle(space);
  close(space.state.polar, 0.015, 1e-4, 'top');
  space.drag(0, -100000, false);
  settle(space);
  close(space.state.polar, Math.PI - 0.015, 1e-4, 'bottom');
});

test('the overview frames the Sun–Earth pair by the narrower field of view', () => {
  const extent = 10.608 / 2 + 1.25 + 1.5;
  close(overviewRadius(38, 1.5, false), extent / Math.sin((19 * Math.PI) / 180), 1e-9, 'landscape: vertical side');
  const portrait = Math.atan(Math.tan((19 * Math.PI) / 180) * 0.5);
  close(halfField(38, 0.5), portrait, 1e-12, 'portrait half field');
  close(overviewRadius(38, 0.5, false), extent / Math.sin(portrait), 1e-9, 'portrait: horizontal side');
  assert.equal(overviewRadius(38, 1.5, true), 90000);
  for (const aspect of [1.5, 0.5]) {
    const { camera, space } = rig({ aspect });
    settle(space);
    const centre = new THREE.Vector3((-5.784 + 4.824) / 2, 0, 0);
    close(camera.position.distanceTo(centre), overviewRadius(38, aspect, false), 1e-6, `aspect ${aspect}`);
    assert.equal(space.state.focus, 'overview');
  }
});

test('the storm view: 3.8 at G0, extent × (8.8 + 0.1 G) above it, eased at 1.25', () => {
  assert.equal(stormRadius(0, 5), 3.8);
  close(stormRadius(5, 1), 9.3, 1e-12, 'G5');
  assert.equal(stormRadius(5, 0.2), 3.8);
  const { camera, space, bodies } = rig();
  settle(space);
  space.storm(5, 1);
  space.update(0.1);
  // Rate 1.25: one 0.1-s step covers 1 − e^(−0.125) of the way.
  const first = space.state.radius;
  const start = overviewRadius(38, 1.5, false);
  close(Math.log(first), Math.log(start) + (Math.log(9.3) - Math.log(start)) * (1 - Math.exp(-0.125)), 1e-3, 'storm easing');
  settle(space, 800);
  assert.equal(space.state.focus, 'earth');
  close(camera.position.distanceTo(bodies.earth.position), 9.3, 1e-4, 'storm radius');
  assert.ok(camera.position.x < bodies.earth.position.x, 'on the Sun side');
});

test('frame keeps the radius within 1 and 70 (3,000,000 physical)', () => {
  assert.equal(frameRadius(100, false), 70);
  assert.equal(frameRadius(0.1, false), 1);
  close(frameRadius(2, false), 5.6, 1e-12);
  assert.equal(frameRadius(2e6, true), 3000000);
});

test('going back restores at most the last 16 views, with their focus', () => {
  const { space } = rig();
  const restored = listen('cv-space-restore-focus');
  const focus = listen('cv-solar-focus');
  const names = ['sun', 'earth', 'moon'];
  for (let i = 0; i < 20; i += 1) space.select(names[i % 3]);
  assert.equal(space.state.history, HISTORY_LIMIT);
  for (let i = 0; i < 20; i += 1) space.back();
  restored.stop();
  focus.stop();
  assert.equal(restored.seen.length, 16);
  // The newest entry is the view before the last selection.
  assert.deepEqual(restored.seen.slice(0, 3), [names[18 % 3], names[17 % 3], names[16 % 3]]);
  assert.equal(restored.seen.at(-1), names[3 % 3]);
  assert.deepEqual(focus.seen.slice(0, 2), ['sun', 'earth']);
  space.select('pluto');
  assert.equal(space.state.history, 0, 'an unknown body leaves no history');
});

test('the cinematic turn runs at 0.035 rad/s until any user action', () => {
  const { space } = rig();
  settle(space);
  const states = listen('cv-space-cinematic-state');
  space.cinematic(true);
  const before = space.state.azimuth;
  settle(space, 100);
  close(space.state.azimuth - before, 0.035 * 10, 0.02, 'ten seconds');
  space.zoom(10);
  space.cinematic(true);
  space.drag(1, 0, false);
  space.cinematic(true);
  space.preset('night');
  states.stop();
  assert.deepEqual(states.seen, [true, false, true, false, true, false]);
});

test('presets: Sun observation from Earth side, poles at 2.4, night 3.8, tail 35', () => {
  const { camera, space, bodies } = rig();
  const cases = [
    ['sun-observation', 'sun', 3.8 * 1.25, (p) => p.x > bodies.sun.position.x + 4],
    ['north', 'earth', 2.4, (p) => p.y > 2.3],
    ['south', 'earth', 2.4, (p) => p.y < -2.3],
    ['night', 'earth', 3.8, (p) => p.x > bodies.earth.position.x + 3.7],
    ['tail', 'earth', 35, (p) => p.x > bodies.earth.position.x + 34],
    ['magnetopause', 'earth', 35, (p) => p.x < bodies.earth.position.x - 34],
  ];
  for (const [name, focus, radius, where] of cases) {
    space.preset(name);
    settle(space);
    assert.equal(space.state.focus, focus, name);
    close(camera.position.distanceTo(bodies[focus].position), radius, 1e-3, name);
    assert.ok(where(camera.position), `${name} at ${camera.position.toArray()}`);
  }
});

test('the camera is pushed out of a body it would enter; the near plane follows the scale', () => {
  const { camera, space, bodies } = rig();
  space.select('earth');
  settle(space);
  // A Moon moved onto the camera's place.
  bodies.moon.position.copy(camera.position);
  space.update(0.1);
  assert.ok(camera.position.distanceTo(bodies.moon.position) >= 0.2727 + 0.09 - 1e-9);
  assert.equal(camera.near, 0.01);
  const physical = { earth: { position: new THREE.Vector3(0, 0, 0), radius: 1 }, sun: { position: new THREE.Vector3(-23481, 0, 0), radius: 109.2 } };
  const p = rig({ bodies: physical });
  p.space.configure(true);
  p.space.select('sun');
  settle(p.space);
  close(p.camera.near, 0.1092, 1e-9, 'near plane');
});

test('a film shot places the camera by angle, distance and arc', () => {
  const { camera, space, bodies } = rig();
  const shot = { name: 'Earth at night', body: 'earth', angle: Math.PI, distance: 3.2, orbitArc: Math.PI / 2 };
  space.animationShot(shot, 0);
  settle(space);
  assert.equal(space.state.focus, 'animation');
  const away = camera.position.clone().sub(bodies.earth.position);
  close(away.length(), 3.2, 1e-3, 'distance');
  assert.ok(away.x > 3.1, 'night side');
  space.animationShot(shot, 1);
  settle(space);
  const turned = camera.position.clone().sub(bodies.earth.position);
  close(Math.abs(turned.z), 3.2, 1e-2, 'quarter turn');
  // Over a pole, the Moon, the overview and an aurora close-up stay outside their bodies.
  for (const s of [{ body: 'earth', pole: -1, distance: 3.3, polarOffset: 0.65 }, { body: 'moon', angle: 0.6, distance: 4.2 }, { overview: true, angle: Math.PI, elevation: 0.12 }, { body: 'earth', aurora: true, pole: 1, latitude: 64, distance: 1.45, grazing: 0.24 }]) {
    space.animationShot(s, 0.5);
    settle(space);
    for (const b of Object.values(bodies)) assert.ok(camera.position.distanceTo(b.position) >= b.radius + 0.09 - 1e-9, JSON.stringify(s));
  }
  space.animationShot({ body: 'earth', pole: -1, distance: 3.3, polarOffset: 0.65 }, 0);
  settle(space);
  assert.ok(camera.position.y < -2, 'southern pole');
});

test('a camera that never entered ignores drags and zooms', () => {
  const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
  camera.position.set(0, 0, 5);
  const space = createSpaceCamera(camera, () => educational());
  space.zoom(1000);
  space.drag(100, 100, false);
  space.update(0.1);
  assert.equal(space.active, false);
  assert.deepEqual(camera.position.toArray(), [0, 0, 5]);
  space.enter();
  assert.equal(space.active, true);
  space.leave();
  assert.equal(space.active, false);
});

test('wheel steps on the overview keep the pair fitted to the free area, however it changes under them', async () => {
  const { fittedRadius } = await import('../../../../ui/space/scene/camera.js');
  // The pair's half extents: half the Sun–Earth distance and the Sun with a margin; the Sun with a margin.
  const across = 10.608 / 2 + 2.75;
  const up = 2.75;
  const whole = { left: 0, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 };
  const panels = { left: 340, top: 96, right: 850, bottom: 450, width: 1200, height: 800 };
  const cases = [
    // [what, free area while stepping, free area after, steps]
    ['a step before the panels are read', whole, panels, [100]],
    ['three steps before the panels are read', whole, panels, [100, 100, 100]],
    ['steps while the panels are shown', panels, panels, [100, 100]],
    ['a step in and out again', panels, panels, [100, -100]],
  ];
  for (const [what, during, after, steps] of cases) {
    let area = during;
    const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
    camera.position.set(0, 0, 6.3);
    const space = createSpaceCamera(camera, () => educational(), { freeArea: () => area });
    space.enter();
    space.update(0.016);
    const entered = space.state.target;
    for (const delta of steps) space.zoom(delta);
    space.update(0.016);
    assert.ok(space.state.target >= entered - 1e-9, `${what}: a step outward brought the pair nearer`);
    area = after;
    settle(space);
    const fit = fittedRadius(38, across, up, after);
    const factor = Math.exp(0.001 * steps.reduce((a, b) => a + b, 0));
    close(space.state.target, fit * factor, 1e-3, what);
    assert.equal(space.state.focus, 'overview', what);
    // The picture's centre is shifted onto the free area's centre.
    close(camera.view.offsetX, 600 - (after.left + after.right) / 2, 1e-3, `${what}: offset x`);
  }
});

test('wheeling in on the overview stops where the Sun or the Earth would leave the free area', async () => {
  const { sphereOutline } = await import('../../testing/sphere_outline.mjs');
  const whole = { left: 0, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 };
  const panels = { left: 340, top: 96, right: 850, bottom: 450, width: 1200, height: 800 };
  const strip = { left: 0, top: 300, right: 1200, bottom: 520, width: 1200, height: 800 };
  const cases = [
    // [what, free area while wheeling, free area after, drag before wheeling]
    ['the whole window', whole, whole, null],
    ['beside the panels', panels, panels, null],
    ['a low strip', strip, strip, null],
    ['the panels grow after the wheel', whole, panels, null],
    ['the view turned first', panels, panels, [120, 40]],
  ];
  for (const [what, during, after, turn] of cases) {
    let area = during;
    const bodies = educational();
    const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
    camera.position.set(0, 0, 6.3);
    const space = createSpaceCamera(camera, () => bodies, { freeArea: () => area });
    space.enter();
    settle(space);
    if (turn) space.drag(turn[0], turn[1], false);
    const fitted = space.state.target;
    for (let i = 0; i < 60; i += 1) space.zoom(-100);
    area = after;
    settle(space);
    assert.equal(space.state.focus, 'overview', what);
    if (during === after) assert.ok(space.state.target < fitted, `${what}: the wheel did not come nearer than ${fitted}`);
    const gaps = ['sun', 'earth'].map((id) => {
      const o = sphereOutline(camera, bodies[id].position, bodies[id].radius, 1200, 800);
      return Math.min(o.left - after.left, after.right - o.right, o.top - after.top, after.bottom - o.bottom);
    });
    assert.ok(Math.min(...gaps) >= -0.05, `${what}: a body leaves the free area by ${-Math.min(...gaps)} px`);
    if (during === after) assert.ok(Math.min(...gaps) <= 0.5, `${what}: the wheel stopped ${Math.min(...gaps)} px short of the free area's edge`);
  }
});

test('a camera that says it stands still draws the same picture every frame after', () => {
  const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
  camera.position.set(0, 0, 17);
  const area = { left: 300, top: 90, right: 1200, bottom: 700, width: 1200, height: 800 };
  const space = createSpaceCamera(camera, () => educational(), { freeArea: () => area });
  space.enter();
  let frames = 0;
  for (; frames < 2000 && !space.state.settled; frames += 1) space.update(1 / 60);
  assert.equal(space.state.settled, true);
  const picture = () => ({ eye: camera.position.toArray(), view: { x: camera.view.offsetX, y: camera.view.offsetY } });
  const first = picture();
  for (let i = 0; i < 120; i += 1) space.update(1 / 60);
  assert.deepEqual(picture(), first);
  assert.equal(space.state.settled, true);
});

test('the camera says it stands still only once the view has reached its goal', () => {
  const { space } = rig();
  space.update(0.1);
  assert.equal(space.state.settled, false);
  settle(space);
  assert.equal(space.state.settled, true);
  space.zoom(100);
  space.update(0.1);
  assert.equal(space.state.settled, false);
  settle(space);
  assert.equal(space.state.settled, true);
  space.leave();
  assert.equal(space.state.settled, false);
});
