// The view offset that centres the free area, eased, and cleared once it is gone.
import test from 'node:test';
import assert from 'node:assert/strict';
import { createViewOffset, offsetTarget } from '../../../../../ui/space/scene/camera/offset.js';

test('the offset moves the free area\'s middle to the picture\'s middle', () => {
  const cases = [
    [null, { x: 0, y: 0 }],
    [{ left: 0, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 }, { x: 0, y: 0 }],
    [{ left: 340, top: 0, right: 840, bottom: 800, width: 1200, height: 800 }, { x: 600 - 590, y: 0 }],
    [{ left: 360, top: 93, right: 1254, bottom: 571, width: 1600, height: 900 }, { x: 800 - 807, y: 450 - 332 }],
  ];
  for (const [area, expected] of cases) assert.deepEqual(offsetTarget(area), expected, JSON.stringify(area));
});

test('the camera\'s offset eases toward the target and is cleared when no area is left', () => {
  const calls = [];
  const camera = { view: { enabled: false }, setViewOffset: (...a) => { calls.push(['set', ...a]); camera.view.enabled = true; }, clearViewOffset: () => { calls.push(['clear']); camera.view.enabled = false; } };
  const offset = createViewOffset(camera);
  const area = { left: 400, top: 0, right: 1200, bottom: 800, width: 1200, height: 800 };
  offset.follow(area, 0.5);
  assert.deepEqual(calls.at(-1), ['set', 1200, 800, -100, 0, 1200, 800]);
  assert.equal(offset.settled, false);
  offset.follow(area, 1);
  assert.equal(offset.settled, true);
  assert.deepEqual(offset.shift, { x: -200, y: 0 });
  for (let i = 0; i < 20 && camera.view.enabled; i += 1) offset.follow(null, 0.5);
  assert.deepEqual(calls.at(-1), ['clear']);
  assert.deepEqual(offset.shift, { x: 0, y: 0 });
});

test('once within a tenth of a pixel the offset stands on its target', () => {
  const calls = [];
  const camera = { view: { enabled: false }, setViewOffset: (...a) => { calls.push(a); camera.view.enabled = true; }, clearViewOffset: () => {} };
  const offset = createViewOffset(camera);
  const area = { left: 400, top: 93, right: 1200, bottom: 571, width: 1200, height: 800 };
  do offset.follow(area, 0.1);
  while (!offset.settled);
  assert.deepEqual(offset.shift, offsetTarget(area));
  offset.follow(area, 0.1);
  assert.deepEqual(calls.at(-1), calls.at(-2));
});
