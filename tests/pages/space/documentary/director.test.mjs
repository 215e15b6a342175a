// The documentary director's state machine on a seeded random source.
import test from 'node:test';
import assert from 'node:assert/strict';
import { DocumentaryDirector, editorialDefaults } from '../../../../ui/space/documentary/director.js';
import { library } from '../../../../ui/space/documentary/library.js';

const T = 1_750_000_000;
const EARTH = { name: 'Earth · 1', body: 'earth' };

function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
// A random source that plays the given values, then 0.5 (accept, short).
const scripted = (...values) => () => (values.length ? values.shift() : 0.5);
// Ticks until the item on screen has ended; returns that time.
function finish(director, from) {
  let t = from;
  while (director.tick(t, T + t)) t += 0.5;
  return t;
}
const flare = (id, cls, t) => ({ id, class: cls, t, location: null });
const flares = (rows, now) => ({ live: true, feeds: { flare: { data: rows, checked: now } } });
const storm = (g, now) => ({ live: true, feeds: { scales: { data: { t: now - 30, g }, checked: now } } });

test('the first opportunity is declined, and at most one presentation starts per two shots', () => {
  const d = new DocumentaryDirector({ random: seeded(7) });
  d.enable(0);
  let t = 0;
  const started = [];
  for (let shot = 0; shot < 200; shot += 1) {
    t += 60;
    if (d.opportunity(EARTH, t, [])) started.push(shot);
    else assert.ok(d.current === null || d.state !== 'QUIET_CINEMATIC_EXPLORATION');
    for (let s = t; s < t + 60; s += 1) d.tick(s, T + s);
  }
  assert.ok(started.length > 20, String(started.length));
  assert.ok(!started.includes(0));
  for (let i = 1; i < started.length; i += 1) assert.ok(started[i] - started[i - 1] >= 2, `${started[i - 1]} then ${started[i]}`);
});

test('an accepted opportunity: the preferred subject first, a short fact as compact item', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  assert.equal(d.opportunity({ body: 'moon' }, 1), null);
  assert.equal(d.state, 'QUIET_CINEMATIC_EXPLORATION');
  const item = d.opportunity({ body: 'moon' }, 2);
  assert.equal(item.subject, 'moon');
  assert.equal(item.kind, 'SHORT_EDUCATIONAL_FACT');
  assert.equal(item.compact, true);
  assert.equal(item.chapters.length, 1);
  assert.equal(item.title, library.moon.facts[0].title);
  assert.equal(d.state, 'SHORT_EDUCATIONAL_FACT');
  assert.deepEqual(item.shot, { name: item.title, body: 'moon', angle: 0.7, elevation: 0.28, distance: 3.8, orbitArc: 0.18 });
  const shown = d.tick(3);
  assert.equal(shown.content, item.chapters[0]);
  assert.ok(Math.abs(shown.phase - 1 / item.duration) < 1e-12);
  // Aurora shots prefer the aurora subject, which alternates the pole.
  const a = new DocumentaryDirector({ random: scripted() });
  a.enable(0);
  a.opportunity({ body: 'earth', aurora: true }, 1);
  const aurora = a.opportunity({ body: 'earth', aurora: true }, 2);
  assert.equal(aurora.subject, 'aurora');
  assert.deepEqual([aurora.shot.pole, aurora.shot.polarOffset, aurora.body], [1, 0.55, 'earth']);
});

test('the 90-s gap after a presentation', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  d.opportunity(EARTH, 0);
  assert.ok(d.opportunity(EARTH, 1));
  const end = finish(d, 1);
  assert.equal(d.state, 'RETURN_TO_NORMAL_ANIMATION');
  d.opportunity(EARTH, end + 1);
  assert.equal(d.opportunity(EARTH, end + 89.9), null);
  assert.equal(d.state, 'QUIET_CINEMATIC_EXPLORATION');
  d.opportunity(EARTH, end + 89.95);
  assert.ok(d.opportunity(EARTH, end + 90));
});

test('the 480-s subject cool-down; "jupiter" only while shown', () => {
  const d = new DocumentaryDirector({ random: scripted(), settings: { minimumGap: 0 } });
  d.enable(0);
  const order = [];
  for (let i = 0; i < 6; i += 1) {
    const t = 1 + 40 * i;
    d.opportunity(EARTH, t - 0.5);
    order.push(d.opportunity(EARTH, t).subject);
    finish(d, t);
  }
  assert.deepEqual(order, ['earth', 'sun', 'moon', 'cme', 'aurora', 'holes']);
  d.opportunity(EARTH, 300);
  assert.equal(d.opportunity(EARTH, 300.5), null, 'every subject cooling down');
  d.opportunity(EARTH, 480.5);
  assert.equal(d.opportunity(EARTH, 480.9), null, '479.9 s after earth');
  d.opportunity(EARTH, 480.95);
  assert.equal(d.opportunity(EARTH, 481).subject, 'earth');
  finish(d, 481);
  d.opportunity(EARTH, 600);
  assert.equal(d.opportunity(EARTH, 600.5, ['saturn', 'jupiter']).subject, 'jupiter');
});

test('a long presentation below 0.18, a fact from 0.18', () => {
  for (const [value, kind] of [[0.1799, 'LONG_EDUCATIONAL_PRESENTATION'], [0.18, 'SHORT_EDUCATIONAL_FACT']]) {
    const d = new DocumentaryDirector({ random: scripted(0.85, value) });
    d.enable(0);
    d.opportunity(EARTH, 0);
    const item = d.opportunity(EARTH, 1);
    assert.equal(item.kind, kind, String(value));
    if (kind.startsWith('LONG')) {
      assert.equal(item.title, library.earth.name);
      assert.equal(item.chapters.length, 8);
      assert.equal(item.compact, false);
      assert.equal(item.duration, item.chapters.reduce((s, c) => s + c.duration, 0));
    }
  }
  const declined = new DocumentaryDirector({ random: scripted(0.8501) });
  declined.enable(0);
  declined.opportunity(EARTH, 0);
  assert.equal(declined.opportunity(EARTH, 1), null, 'above the probability');
});

test('a priority-4 storm interrupts a running fact only after 18 s; a priority-3 event waits', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  d.data(storm(1, T - 700), T - 700);
  d.opportunity(EARTH, 0);
  const fact = d.opportunity(EARTH, 1);
  assert.ok(fact.duration > 18);
  d.data(flares([], T + 1), T + 1);
  d.data(flares([flare('m', 'M5', T)], T + 2), T + 2);
  assert.equal(d.tick(18.9, T + 3).title, fact.title, 'priority 3 does not interrupt');
  d.data(storm(4, T + 3), T + 3);
  assert.deepEqual(d.queue.map((e) => e.priority), [4, 3]);
  assert.equal(d.tick(18.95, T + 3).title, fact.title);
  const breaking = d.tick(19, T + 4);
  assert.equal(breaking.title, 'G4 geomagnetic conditions');
  assert.equal(breaking.kind, 'LIVE_UPDATE_PRESENTATION', 'a revision of the storm level');
  assert.equal(breaking.compact, false);
  assert.deepEqual(breaking.chapters.map((c) => [c.title, c.duration]), [['What changed', 35], ['How to interpret it', 35], ['What remains uncertain', 35]]);
  assert.equal(d.state, 'LIVE_UPDATE_PRESENTATION');
  assert.equal(d.queue.length, 1, 'the flare still waits');
});

test('the 8-s return, then queued events start', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  d.data(flares([], T), T);
  d.data(flares([flare('a', 'M1', T)], T + 1), T + 1);
  const item = d.tick(10, T + 10);
  assert.equal(item.kind, 'BREAKING_EVENT_PRESENTATION');
  assert.equal(item.content.title, 'What the source reports');
  assert.equal(d.tick(10 + 35, T + 45).content.title, 'How to interpret it');
  d.data(flares([flare('b', 'M2', T), flare('a', 'M1', T)], T + 50), T + 50);
  const end = finish(d, 45);
  assert.equal(end, 10 + 105);
  assert.equal(d.state, 'RETURN_TO_NORMAL_ANIMATION');
  assert.equal(d.tick(end + 7.9, T + 200), null);
  const next = d.tick(end + 8, T + 200);
  assert.equal(next.title, 'M2 solar flare');
  assert.equal(d.history.at(-1).subject, 'sun');
});

test('the queue: sorted, cut at 20, pruned of events older than 600 s once per wall second', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  d.begin({ subject: 'earth', title: 'long', kind: 'LONG_EDUCATIONAL_PRESENTATION', chapters: [{ text: 'x', duration: 5000 }], priority: 9 }, 0);
  d.data(flares([], T), T);
  const rows = Array.from({ length: 25 }, (_, i) => flare(`f${i}`, i % 5 === 0 ? 'X1' : 'M1', T));
  d.data(flares(rows.slice(0, 12), T + 0.5), T + 0.5);
  d.data(flares(rows, T + 10), T + 10);
  assert.equal(d.queue.length, editorialDefaults.maxQueue);
  const order = d.queue.map((e) => [e.priority, e.queued]);
  assert.deepEqual(order, [...order].sort((a, b) => b[0] - a[0] || a[1] - b[1]));
  assert.deepEqual(order.slice(0, 5).map(([p]) => p), [4, 4, 4, 4, 4]);
  // Five X flares, then the oldest M flares: three X and nine M from the first snapshot.
  assert.equal(d.queue.filter((e) => e.queued === T + 0.5).length, 12);
  d.tick(1, T + 600.4);
  assert.equal(d.queue.length, 20);
  d.tick(2, T + 600.9);
  assert.equal(d.queue.length, 20, 'the same wall second');
  d.tick(3, T + 601);
  assert.equal(d.queue.length, 8);
  assert.ok(d.queue.every((e) => e.queued === T + 10));
});

test('stopping empties the queue; the ledger ingests while stopped; the memory round trip', () => {
  const d = new DocumentaryDirector({ random: scripted() });
  d.enable(0);
  d.data(flares([], T), T);
  d.data(flares([flare('a', 'X1', T)], T + 1), T + 1);
  d.disable(true);
  assert.equal(d.state, 'MANUAL_CAMERA_OVERRIDE');
  assert.deepEqual(d.queue, []);
  d.data(flares([flare('b', 'X1', T), flare('a', 'X1', T)], T + 2), T + 2);
  d.enable(100);
  assert.equal(d.state, 'NORMAL_EXPLORATION');
  assert.equal(d.tick(100, T + 3), null, 'what came while stopped is not announced later');
  d.disable();
  assert.equal(d.state, 'ANIMATION_DISABLED');
  d.enable(200);
  d.opportunity(EARTH, 200);
  d.opportunity(EARTH, 201);
  const saved = JSON.parse(JSON.stringify(d.save()));
  assert.deepEqual(saved.subjects, { earth: 201 });
  assert.deepEqual(saved.rotations, { earth: 1 });
  const again = new DocumentaryDirector({ random: scripted(), memory: { ...saved, rotations: { ...saved.rotations, constructor: 4, moon: -1 } } });
  assert.deepEqual(again.save().rotations, { earth: 1 });
  assert.deepEqual(again.save().subjects, {}, 'subject times are monotonic and never restored');
  assert.deepEqual(again.save().history, saved.history);
  assert.equal(again.save().ledger.records.length, 2);
});
