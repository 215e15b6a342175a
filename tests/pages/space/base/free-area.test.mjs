// Which boxes close the free area and which free rectangle the pair gets: every
// box inside the window counts, and of the free rectangles the one that holds
// the largest rectangle of the pair's shape wins, not a strip by the middle line.
import test from 'node:test';
import assert from 'node:assert/strict';
import { clipBox, freeArea } from '../../../../ui/space/base/free-area.js';

const box = (x, y, width, height) => ({ x, y, width, height });
// The space view's usual boxes at 1200 x 800: the header, the left column, the
// right column, the timeline dock and the tools row.
const header = box(28, 18, 207, 22);
const left = box(20, 64, 312, 379);
const right = box(854, 139, 330, 525);
const dock = box(20, 455, 814, 250);
const tools = box(434, 717, 738, 31);

test('the free rectangle by the pair\'s shape', () => {
  const cases = [
    ['no boxes: the whole window', [], 1200, 800, 3, { left: 0, top: 0, right: 1200, bottom: 800 }],
    ['between the columns, above the dock', [header, left, right, dock, tools], 1200, 800, 3, { left: 332, top: 0, right: 854, bottom: 455 }],
    // The right column ends above the middle line (offline at 1600 x 900): the
    // whole height between the columns above the dock wins over the strip under it.
    ['a short right column', [box(20, 64, 340, 495), box(1254, 96, 330, 300), box(20, 572, 1214, 230)], 1600, 900, 3, { left: 360, top: 0, right: 1254, bottom: 572 }],
    ['a box outside the window counts for nothing', [box(-500, 0, 400, 800), box(1300, 0, 400, 800)], 1200, 800, 3, { left: 0, top: 0, right: 1200, bottom: 800 }],
    ['a box half outside counts by its part inside', [box(-100, -100, 400, 1000)], 1200, 800, 3, { left: 300, top: 0, right: 1200, bottom: 800 }],
    // A wide shape takes the wide band, a tall one the tall column.
    ['a wide shape', [box(0, 300, 900, 500)], 1200, 800, 3, { left: 0, top: 0, right: 1200, bottom: 300 }],
    ['a tall shape', [box(0, 300, 900, 500)], 1200, 800, 0.25, { left: 900, top: 0, right: 1200, bottom: 800 }],
    ['a box in the middle: the larger side', [box(500, 0, 100, 800)], 1200, 800, 1, { left: 600, top: 0, right: 1200, bottom: 800 }],
  ];
  for (const [what, boxes, width, height, shape, expected] of cases) assert.deepEqual(freeArea(boxes, width, height, shape), { ...expected, width, height }, what);
});

test('no free area when nothing of 80 px a side is left, or no window', () => {
  const cases = [
    ['covered', [box(0, 0, 1200, 800)], 1200, 800],
    ['only slits', [box(0, 0, 560, 800), box(630, 0, 570, 800)], 1200, 800],
    ['no width', [], 0, 800],
    ['no height', [], 1200, NaN],
  ];
  for (const [what, boxes, width, height] of cases) assert.equal(freeArea(boxes, width, height, 3), null, what);
});

test('boxes are clipped to the window', () => {
  assert.deepEqual(clipBox(box(-10, 20, 30, 1000), 100, 200), { left: 0, top: 20, right: 20, bottom: 200 });
  assert.equal(clipBox(box(100, 0, 10, 10), 100, 200), null);
  assert.equal(clipBox(box(0, 0, 0, 10), 100, 200), null);
});
