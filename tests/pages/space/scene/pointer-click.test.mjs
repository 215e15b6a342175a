// The canvas click: a primary release near its press, only while the view is
// active; dispose() takes the canvas listeners back.
import test from 'node:test';
import assert from 'node:assert/strict';
import { installPointerClick, isClick } from '../../../../ui/space/scene/pointer-click.js';

test('a click is a primary release within five pixels of the press', () => {
  const cases = [
    [{ x: 10, y: 10 }, { button: 0, clientX: 13, clientY: 14 }, true],
    [{ x: 10, y: 10 }, { button: 0, clientX: 14, clientY: 14 }, false],
    [{ x: 10, y: 10 }, { button: 2, clientX: 10, clientY: 10 }, false],
    [null, { button: 0, clientX: 10, clientY: 10 }, false],
  ];
  for (const [start, up, expected] of cases) assert.equal(isClick(start, up), expected, JSON.stringify([start, up]));
});

test('the canvas click: only while active, once per press; dispose() leaves no listener', () => {
  const target = new EventTarget();
  const live = new Set();
  const add = target.addEventListener.bind(target);
  const remove = target.removeEventListener.bind(target);
  target.addEventListener = (type, f) => (live.add(f), add(type, f));
  target.removeEventListener = (type, f) => (live.delete(f), remove(type, f));
  const seen = [];
  let active = true;
  const dispose = installPointerClick(target, { active: () => active, clicked: (x, y) => seen.push([x, y]) });
  const fire = (type, clientX, clientY, button = 0) => target.dispatchEvent(Object.assign(new Event(type), { clientX, clientY, button }));
  fire('pointerdown', 5, 5);
  fire('pointerup', 6, 6);
  fire('pointerup', 6, 6);
  active = false;
  fire('pointerdown', 5, 5);
  fire('pointerup', 5, 5);
  assert.deepEqual(seen, [[6, 6]], 'a release without its press is no click; an inactive view takes none');
  assert.equal(live.size, 2);
  dispose();
  assert.equal(live.size, 0);
  active = true;
  fire('pointerdown', 5, 5);
  fire('pointerup', 5, 5);
  assert.deepEqual(seen, [[6, 6]]);
});
