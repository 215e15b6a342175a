// The holes' reference images under node: in turn, one load at a time, on a timer while open.
import test from 'node:test';
import assert from 'node:assert/strict';
import { REFERENCE_PERIOD_MS, createReferenceImages } from '../../../../../ui/space/layers/holes/references.js';

const T = Date.UTC(2026, 5, 1, 12) / 1000;
const settle = async () => {
  for (let i = 0; i < 5; i += 1) await new Promise((r) => setImmediate(r));
};

// Three figures that record what is written into them.
function figures() {
  return ['aia193', 'aia211', 'synoptic'].map((channel) => ({
    channel,
    name: channel.toUpperCase(),
    image: { hidden: true, src: undefined, removeAttribute(name) { this[name] = undefined; } },
    caption: { textContent: '' },
  }));
}
const jpeg = (tag) => `data:image/jpeg;base64,${tag}`;

test('references: the channels in turn, a failure keeps the previous image, one load at a time', async () => {
  const shown = figures();
  const asked = [];
  let failing = false;
  const references = createReferenceImages({
    figures: shown,
    invoke: async (command, { channel }) => {
      asked.push(channel);
      if (failing && channel === 'aia211') throw 'Feed down';
      return { image: jpeg(channel), retrieved: T };
    },
    mayLoad: () => true,
  });
  const first = references.load();
  references.load();
  await first;
  assert.deepEqual(asked, ['aia193', 'aia211', 'synoptic'], 'a second load while one runs is dropped');
  assert.deepEqual(shown.map((f) => f.image.src), [jpeg('aia193'), jpeg('aia211'), jpeg('synoptic')]);
  assert.match(shown[0].caption.textContent, /^AIA193 · Latest file, retrieved 2026-06-01/);
  failing = true;
  await references.load();
  assert.equal(shown[1].image.src, jpeg('aia211'));
  assert.equal(shown[1].caption.textContent, 'AIA211 · Update unavailable; previous image retained if available.');
});

test('references: a clear drops the load under way; no bridge says where they are; mayLoad holds them', async () => {
  const shown = figures();
  let release;
  const references = createReferenceImages({ figures: shown, invoke: () => new Promise((r) => (release = r)), mayLoad: () => true });
  const loading = references.load();
  references.clear();
  release({ image: jpeg('late') });
  await loading;
  assert.deepEqual(shown.map((f) => [f.image.src, f.image.hidden, f.caption.textContent]), Array(3).fill([undefined, true, '']));

  const outside = figures();
  await createReferenceImages({ figures: outside, invoke: null, mayLoad: () => true }).load();
  assert.ok(outside.every((f) => f.caption.textContent === 'Available in the signed-in Desktop application.'));
  let calls = 0;
  await createReferenceImages({ figures: figures(), invoke: async () => (calls += 1), mayLoad: () => false }).load();
  assert.equal(calls, 0);
});

test('references: an open section loads now and every five minutes; closing or stop() ends the timer', async () => {
  const timers = new Map();
  let next = 0;
  const clock = { setInterval: (fn, ms) => (timers.set(++next, { fn, ms }), next), clearInterval: (id) => timers.delete(id) };
  let calls = 0;
  const references = createReferenceImages({ figures: figures().slice(0, 1), invoke: async () => ((calls += 1), {}), mayLoad: () => true, clock });
  references.follow(true);
  await settle();
  assert.equal(calls, 1);
  assert.deepEqual([...timers.values()].map((t) => t.ms), [REFERENCE_PERIOD_MS]);
  await [...timers.values()][0].fn();
  assert.equal(calls, 2);
  references.follow(true);
  assert.equal(timers.size, 1, 'reopening keeps one timer');
  references.follow(false);
  assert.equal(timers.size, 0);
  references.follow(true);
  references.stop();
  assert.equal(timers.size, 0);
});
