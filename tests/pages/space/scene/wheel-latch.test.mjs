// A turn of the wheel begun over the scene stays the scene's until the pointer moves off its point.
import test from 'node:test';
import assert from 'node:assert/strict';
import { movedOff } from '../../../../ui/space/scene/wheel-latch.js';

test('the turn ends when the pointer moves more than a few pixels', () => {
  const at = { x: 100, y: 100 };
  const cases = [
    ['still at the point', at, { x: 100, y: 100 }, false],
    ['a tremor of the hand', at, { x: 103, y: 102 }, false],
    ['moved off', at, { x: 105, y: 100 }, true],
    ['no turn', null, { x: 500, y: 500 }, false],
  ];
  for (const [name, from, to, expected] of cases) assert.equal(movedOff(from, to), expected, name);
});
