// The history of views: newest last, at most its limit, and the fixed entries a shift of origin moves.
import test from 'node:test';
import assert from 'node:assert/strict';
import { HISTORY_LIMIT, createViewHistory } from '../../../../../ui/space/scene/camera/history.js';

test('the history keeps the newest views up to its limit', () => {
  const cases = [[3, 5, [4, 3, 2]], [16, 20, [19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4]], [4, 2, [1, 0]]];
  for (const [limit, pushed, popped] of cases) {
    const history = createViewHistory(limit);
    for (let i = 0; i < pushed; i += 1) history.push({ n: i, body: null });
    assert.equal(history.length, Math.min(limit, pushed));
    const out = [];
    for (let v = history.pop(); v; v = history.pop()) out.push(v.n);
    assert.deepEqual(out, popped);
  }
  assert.equal(HISTORY_LIMIT, 16);
  const history = createViewHistory();
  history.push({ n: 0, body: 'earth' });
  history.push({ n: 1, body: null });
  assert.deepEqual([...history.fixed()].map((v) => v.n), [1]);
  history.clear();
  assert.equal(history.length, 0);
  assert.equal(history.pop(), null);
});
