// A turn of the wheel begun over the scene stays the scene's until the wheel rests.
import test from 'node:test';
import assert from 'node:assert/strict';
import { latched } from '../../../../ui/space/scene/wheel-latch.js';

test('a notch belongs to the turn until the wheel has rested', () => {
  const cases = [
    ['the next notch of a turn', 1000, 1060, true],
    ['just before the rest ends', 1000, 1399, true],
    ['after the rest', 1000, 1400, false],
    ['no turn yet', -Infinity, 5, false],
    ['a clock that went back', 1000, 900, false],
  ];
  for (const [name, last, now, expected] of cases) assert.equal(latched(last, now), expected, name);
});
