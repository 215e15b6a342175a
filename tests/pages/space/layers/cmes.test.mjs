// The pure rules behind the CME clouds, clocks, contact cue and eruptions.
import test from 'node:test';
import assert from 'node:assert/strict';
import { arrivalRadius, placeClock } from '../../../../ui/space/layers/cmes/arrival.js';
import { cmeCountdown, cmeDisplayLabel } from '../../../../ui/space/layers/cmes/countdowns.js';
import { impactState, impactStrength } from '../../../../ui/space/layers/cmes/impact-state.js';
import { eruptionEvents } from '../../../../ui/space/layers/cmes/eruption-data.js';
import { fnv1a, plasmaStyle, ribbonSeeds } from '../../../../ui/space/layers/cmes/plasma-style.js';
import { cmeStatus } from '../../../../ui/space/data/solar-history.js';

const T = 1_750_000_000;
const ARRIVAL = { time: 0, referenceTime: 1000, arrival: 1000 + 86400, startRadius: 1.45, targetRadius: 8.4, launchSpeed: 6e-5 };

test('arrivalRadius reaches the target exactly at the arrival with one slope across it', () => {
  const at = (time) => arrivalRadius({ ...ARRIVAL, time });
  assert.equal(at(ARRIVAL.arrival), ARRIVAL.targetRadius);
  assert.equal(at(ARRIVAL.referenceTime), ARRIVAL.startRadius);
  assert.equal(at(ARRIVAL.referenceTime - 500), ARRIVAL.startRadius, 'before the reference the cloud waits at the start');
  const h = 0.01;
  const before = (at(ARRIVAL.arrival) - at(ARRIVAL.arrival - h)) / h;
  const after = (at(ARRIVAL.arrival + h) - at(ARRIVAL.arrival)) / h;
  assert.ok(Math.abs(before - after) < 1e-5 * Math.abs(after), `${before} vs ${after}`);
  // Monotonic over the whole course, whatever the launch speed.
  for (const launchSpeed of [0, 1e-9, 6e-5, 1]) {
    let last = -Infinity;
    for (let t = 0; t <= ARRIVAL.arrival + 40000; t += 997) {
      const r = arrivalRadius({ ...ARRIVAL, launchSpeed, time: t });
      assert.ok(r >= last, `${launchSpeed} at ${t}`);
      last = r;
    }
  }
});

test('arrivalRadius gives none without a positive span and duration or with a non-finite input', () => {
  for (const change of [
    { targetRadius: ARRIVAL.startRadius },
    { targetRadius: 1 },
    { arrival: ARRIVAL.referenceTime },
    { arrival: ARRIVAL.referenceTime - 1 },
    { launchSpeed: NaN },
    { time: Infinity },
    { arrival: null },
  ]) assert.equal(arrivalRadius({ ...ARRIVAL, ...change }), null, JSON.stringify(change));
  assert.equal(arrivalRadius(), null);
});

test('placeClock takes the first free box next to the point', () => {
  const W = 1200;
  const H = 800;
  // The first box: centred on x, its bottom 8 px above y.
  const first = { x: 505, y: 340, width: 190, height: 52 };
  const right = { ...first, x: first.x + 196 };
  const left = { ...first, x: first.x - 196 };
  const below = { ...first, y: first.y + 58 };
  const cases = [
    { name: 'free screen', occupied: [], want: first },
    { name: 'first taken', occupied: [first], want: right },
    { name: 'first and right taken', occupied: [first, right], want: left },
    { name: 'the whole row taken', occupied: [{ x: 0, y: 330, width: W, height: 70 }], want: { ...below, y: 400 + 6 + 2 } },
    { name: 'a box closer than the gap', occupied: [{ x: 700, y: 340, width: 10, height: 10 }], want: left },
    { name: 'a box exactly the gap away', occupied: [{ x: 701, y: 340, width: 10, height: 10 }], want: first },
    { name: 'no room anywhere', occupied: [{ x: 0, y: 0, width: W, height: H }], want: null },
  ];
  for (const { name, occupied, want } of cases) {
    const boxes = occupied.map((b) => ({ ...b }));
    const got = placeClock(600, 400, 190, 52, boxes, W, H);
    if (want === null) {
      assert.equal(got, null, name);
      assert.equal(boxes.length, occupied.length, name);
    } else if (name === 'the whole row taken') {
      assert.equal(got.y >= 400 + 6, true, name);
      assert.equal(got.x, first.x, name);
    } else {
      assert.deepEqual(got, want, name);
      assert.equal(boxes.at(-1), got, `${name}: the box is added`);
    }
  }
  // Near an edge the box is clamped inside the 8 px margin.
  assert.deepEqual(placeClock(5, 5, 190, 52, [], W, H), { x: 8, y: 8, width: 190, height: 52 });
  assert.deepEqual(placeClock(W, H, 28, 28, [], W, H), { x: W - 36, y: H - 36, width: 28, height: 28 });
  // Clocks at one point fill the screen's grid of 5 × 12 boxes, then none fits.
  const many = [];
  while (placeClock(600, 400, 190, 52, many, W, H)) assert.ok(many.length <= 60);
  assert.equal(many.length, 60);
  for (const a of many) for (const b of many) if (a !== b) assert.ok(Math.abs(a.x - b.x) >= 196 || Math.abs(a.y - b.y) >= 58);
});

const earthward = (arrival) => ({ earthDirected: true, arrival, coneMiss: false, previouslyEarthDirected: true });

test('cmeCountdown writes days, then two-digit hours, minutes and seconds', () => {
  assert.deepEqual(cmeCountdown(earthward(T + 90061), T), { remaining: 90061, text: '1d 01:01:01', label: 'ETA Earth Impact' });
  assert.equal(cmeCountdown(earthward(T + 3599.2), T).text, '01:00:00');
  assert.equal(cmeCountdown(earthward(T - 50), T).text, '00:00:00');
  assert.equal(cmeCountdown({ earthDirected: false, arrival: null }, T), null);
  assert.equal(cmeCountdown(earthward(NaN), T), null);
});

test('cmeDisplayLabel: an arrival reached exactly reads 00:00:00 for 180 s, then unconfirmed', () => {
  const record = { id: 'C1', start: T - 86400, referenceTime: T - 80000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30, models: [{ completed: T - 70000, arrival: T, cmeIds: ['C1'] }] };
  const at = (time) => cmeDisplayLabel(cmeStatus(record, {}, time), time);
  assert.deepEqual(at(T - 1), { label: 'Estimated Earth arrival', text: '00:00:01', remaining: 1 });
  for (const age of [0, 1, 90, 180]) assert.deepEqual(at(T + age), { label: 'Predicted CME arrival', text: '00:00:00', remaining: 0 }, String(age));
  assert.deepEqual(at(T + 181), { label: 'Arrival unconfirmed', text: 'Forecast time passed', remaining: 0 });
});

test('cmeDisplayLabel: a revised cone that misses Earth after an earlier forecast', () => {
  const record = { id: 'C2', start: T - 7200, referenceTime: T - 6000, updated: T - 600, speed: 900, longitude: 80, latitude: 10, halfAngle: 20, status: 'analyzed', priorEarthForecastAt: T - 3600 };
  const status = cmeStatus(record, {}, T);
  assert.equal(status.earthDirected, false);
  assert.equal(status.coneMiss, true);
  assert.deepEqual(cmeDisplayLabel(status, T), { label: 'Passing Earth direction', text: 'Latest cone estimate', remaining: null });
  // Never forecast for Earth: no clock at all.
  assert.equal(cmeDisplayLabel(cmeStatus({ ...record, priorEarthForecastAt: undefined }, {}, T), T), null);
});

const feedsWith = (cmes, models = [], checked = T) => ({
  illustrativeCmes: true,
  feeds: { cme: { data: cmes, checked, error: null }, models: { data: models, checked, error: null } },
});

test('impactState: one cue per shared run, one per CME otherwise', () => {
  const run = { id: 'run-1', completed: T - 5000, arrival: T - 20, cmeIds: ['B', 'A'] };
  const cmes = [
    { id: 'A', start: T - 90000 },
    { id: 'B', start: T - 80000 },
    { id: 'C', start: T - 70000, models: [{ completed: T - 6000, arrival: T - 2, cmeIds: ['C'] }] },
    { id: 'D', start: T - 70000, models: [{ completed: T - 6000, arrival: T - 180, cmeIds: ['D'] }] },
    { id: 'E', start: T + 10, models: [{ completed: T - 6000, arrival: T - 1, cmeIds: ['E'] }] },
  ];
  const state = impactState(feedsWith(cmes, [run]), T);
  assert.equal(state.events.length, 2, JSON.stringify(state.events));
  assert.deepEqual(state.events.find((e) => e.shared).ids, ['A', 'B']);
  assert.equal(state.age, 2);
  assert.equal(state.envelope, 2 / 5);
  assert.equal(state.remaining, 178);
  // Late in the cue the envelope closes over the last 30 s.
  const late = impactState(feedsWith([cmes[2]]), T + 160);
  assert.equal(late.age, 162);
  assert.ok(Math.abs(late.envelope - 18 / 30) < 1e-12);
  assert.equal(late.remaining, 18);
  assert.equal(impactState(feedsWith([cmes[2]]), T + 178), null, 'over at 180 s');
  assert.equal(impactState({ ...feedsWith(cmes, [run]), illustrativeCmes: false }, T), null);
  assert.equal(impactState(feedsWith(cmes, [run], T - 7200), T), null, 'a stale catalogue gives no cue');
  assert.equal(impactState(null, T), null);
  for (const data of [{}, 'rows', 7]) assert.equal(impactState({ illustrativeCmes: true, feeds: { cme: { data, checked: T } } }, T), null, JSON.stringify(data));
});

test('impactStrength', () => {
  assert.equal(impactStrength({ valid: false, reason: 'x' }), null);
  assert.equal(impactStrength(null), null);
  assert.equal(impactStrength({ valid: true, pressure: 0, bz: 3 }), 0.25);
  assert.ok(Math.abs(impactStrength({ valid: true, pressure: 2, bz: -10 }) - (0.25 + Math.log(3) * 0.2 + 0.12)) < 1e-12);
  assert.equal(impactStrength({ valid: true, pressure: 80, bz: -60 }), 1);
});

test('eruptionEvents: bounds of each launch value and at most eight', () => {
  const base = { id: 'E', start: T - 60, referenceTime: T + 90, speed: 1200, longitude: 0, latitude: 0, halfAngle: 40, updated: T - 50 };
  const one = (change, time = T) => eruptionEvents(feedsWith([{ ...base, ...change }]), time).length;
  assert.equal(one({}), 1);
  const [event] = eruptionEvents(feedsWith([base]), T);
  assert.equal(event.opacity, 1);
  assert.equal(eruptionEvents(feedsWith([base]), T - 45)[0].opacity, 0.5);
  assert.equal(eruptionEvents(feedsWith([base]), T + 67.5)[0].opacity, 0.5);
  for (const [change, want] of [
    [{ speed: 5000 }, 1], [{ speed: 5000.1 }, 0], [{ speed: 0 }, 0],
    [{ longitude: -180 }, 1], [{ longitude: 180.5 }, 0], [{ latitude: 90 }, 1], [{ latitude: -91 }, 0],
    [{ halfAngle: 90 }, 1], [{ halfAngle: 0 }, 0], [{ halfAngle: 91 }, 0],
    [{ updated: T + 1 }, 0], [{ updated: null }, 1], [{ analysisUnavailable: true }, 0],
    [{ id: 7 }, 0], [{ referenceTime: T }, 0], [{ start: T - 86400 }, 0], [{ start: T - 86399 }, 1], [{ start: T + 1 }, 0],
  ]) assert.equal(one(change), want, JSON.stringify(change));
  // An analysis reached at the time has a cloud instead.
  assert.equal(one({ referenceTime: T - 1 }), 0);
  const many = Array.from({ length: 11 }, (_, i) => ({ ...base, id: `E${i}` }));
  assert.deepEqual(eruptionEvents(feedsWith(many), T).map((e) => e.id), many.slice(0, 8).map((e) => e.id));
  assert.deepEqual(eruptionEvents({ ...feedsWith(many), illustrativeCmes: false }, T), []);
  assert.deepEqual(eruptionEvents(feedsWith(many, [], T - 90000), T), [], 'an expired catalogue');
});

test('plasmaStyle hashes the id with FNV-1a and reads speed and width', () => {
  assert.equal(fnv1a('a'), 0xe40c292c);
  assert.equal(fnv1a(''), 2166136261);
  const style = plasmaStyle({ id: 'a', speed: 1000, halfAngle: 45 });
  assert.equal(style.seed, (0xe40c292c / 2 ** 32) * 97);
  assert.equal(style.speedFactor, 0.5);
  assert.equal(style.widthFactor, 0.5);
  assert.equal(style.strength, 0.5);
  assert.equal(style.motion, 1.4);
  assert.deepEqual(plasmaStyle({ id: 'b', speed: 100, halfAngle: 5 }).strength, 0);
  assert.equal(plasmaStyle({ id: 'c', speed: 9000, halfAngle: 90 }).strength, 1);
});

test('ribbon seeds are fract(sin(127.1 x + 311.7) × 43758.5453) at i + 1, 211, 809, 1433', () => {
  const r = (x) => {
    const v = Math.sin(127.1 * x + 311.7) * 43758.5453;
    return v - Math.floor(v);
  };
  for (const i of [0, 5, 71]) assert.deepEqual(ribbonSeeds(i), [r(i + 1), r(i + 211), r(i + 809), r(i + 1433)]);
  for (const v of ribbonSeeds(3)) assert.ok(v >= 0 && v < 1);
});
