// The Pulse page's pure parts under node: calendar, bursts, layouts, labels,
// camera rules and the space view's inert modules.
import test from 'node:test';
import assert from 'node:assert/strict';
import { easter, activeSeasons, seasonalMood, SEASONS } from '../../ui/pulse/seasons/seasons.js';
import { burstSeeds, burstStyle, shapePoint } from '../../ui/pulse/seasons/burst-shapes.js';
import { constellationLayout, constellationMemories } from '../../ui/pulse/community/memories.js';
import { boxMeetsRect, boxesOverlap, cityFontSize, cityVisible, countryVisible, estimatedSize, labelBox, inLabelArea, sphereBetween } from '../../ui/pulse/earth/place-labels.js';
import { decorativeStarDirections, frameCap, parkMiller, wheelDistance, createAdaptiveCap, lonLatToXyz } from '../../ui/pulse/earth/globe-math.js';
import { createPixelRatio } from '../../ui/pulse/earth/pixel-ratio.js';
import { EDUCATIONAL_DISTANCE, educationalCmeRadius } from '../../ui/space/base/layout.js';
import { sortPlaces, readCountries } from '../../ui/pulse/earth/geography.js';

const utc = (y, m, d) => Date.UTC(y, m - 1, d, 12);
const iso = (ms) => new Date(ms).toISOString().slice(0, 10);
const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} ≉ ${b}`);

test('Easter of both calendars', () => {
  assert.equal(iso(easter(2024)), '2024-03-31');
  assert.equal(iso(easter(2024, true)), '2024-05-05');
  assert.equal(iso(easter(2025)), '2025-04-20');
  assert.equal(iso(easter(2025, true)), '2025-04-20');
  // The Julian date rolls past a month's end: 2010 Orthodox Easter is 4 April.
  assert.equal(iso(easter(2010, true)), '2010-04-04');
  assert.equal(new Date(easter(2024)).getUTCHours(), 0);
});

test('season windows include both bounds', () => {
  const rows = [
    [11, 30, []],
    [12, 1, ['christmas']],
    [12, 26, ['christmas']],
    [12, 27, ['new_year']],
    [1, 5, ['new_year']],
    [1, 6, []],
    [2, 6, []],
    [2, 7, ['valentine']],
    [2, 15, ['valentine']],
    [2, 16, []],
    [9, 17, []],
    [9, 18, ['peace']],
    [9, 24, ['peace']],
    [10, 23, []],
    [10, 24, ['halloween']],
    [11, 1, ['halloween']],
    [11, 2, []],
  ];
  for (const [m, d, want] of rows) assert.deepEqual(activeSeasons(utc(2026, m, d)), want, `${m}/${d}`);
  // The first and the last second of a day count alike.
  assert.deepEqual(activeSeasons(Date.UTC(2026, 11, 1, 0, 0, 0)), ['christmas']);
  assert.deepEqual(activeSeasons(Date.UTC(2026, 10, 30, 23, 59, 59)), []);
});

test('Easter is offered from a week before to a day after, per calendar', () => {
  const easter2024 = (m, d, tradition) => activeSeasons(utc(2024, m, d), tradition).includes('easter');
  assert.equal(easter2024(3, 23, 'western'), false);
  assert.equal(easter2024(3, 24, 'western'), true);
  assert.equal(easter2024(4, 1, 'western'), true);
  assert.equal(easter2024(4, 2, 'western'), false);
  assert.equal(easter2024(4, 28, 'western'), false);
  assert.equal(easter2024(4, 28, 'orthodox'), true);
  assert.equal(easter2024(5, 6, 'orthodox'), true);
  assert.equal(easter2024(5, 7, 'orthodox'), false);
  // "both": two separate windows of nine days each.
  let days = 0;
  let windows = 0;
  let previous = false;
  for (let t = Date.UTC(2024, 2, 1, 12); t < Date.UTC(2024, 5, 1); t += 86400000) {
    const on = activeSeasons(t, 'both').includes('easter');
    if (on) days += 1;
    if (on && !previous) windows += 1;
    previous = on;
  }
  assert.deepEqual([days, windows], [18, 2]);
});

test('seasonal moods are exactly the six seasons', () => {
  assert.deepEqual(Object.keys(SEASONS), ['christmas', 'new_year', 'easter', 'valentine', 'halloween', 'peace']);
  for (const id of Object.keys(SEASONS)) assert.equal(seasonalMood(id), true);
  for (const other of ['great', 'sad', 'constructor', 'toString', '__proto__', '', null, undefined, 5]) assert.equal(seasonalMood(other), false, String(other));
});

test('burst styles and shapes', () => {
  assert.deepEqual(burstStyle('sad'), { color: '#9cbaff', accent: '#e6eeff', shape: 'valentine' });
  assert.deepEqual(burstStyle('not_alone'), { color: '#b7a6ff', accent: '#9ef8ef', shape: 'twin' });
  assert.deepEqual(burstStyle('halloween'), { color: '#ffad50', accent: '#b58aff', shape: 'halloween' });
  assert.deepEqual(burstStyle('easter', true), { color: '#b9ffd4', accent: '#ffb8e8', shape: 'valentine' });
  assert.equal(burstStyle('constructor'), null);
  assert.equal(burstStyle(undefined), null);
  const n = 240;
  // Heart: top centre dip at a = 0, bottom tip at a = π.
  close(shapePoint('valentine', 0, n)[1], 5 / 18);
  close(shapePoint('valentine', 120, n)[1], -17 / 18);
  close(shapePoint('valentine', 60, n)[0], 16 / 18);
  // Circle and starburst.
  for (const i of [0, 17, 100]) close(Math.hypot(...shapePoint('peace', i, n)), 1);
  close(Math.hypot(...shapePoint('new_year', 0, n)), 1);
  // Egg: narrower than tall.
  close(shapePoint('easter', 60, n)[0], 0.7);
  // Halloween: a jagged lower half.
  close(shapePoint('halloween', 120, n)[1], -0.55 + 0.15 * Math.sin(12 * Math.PI));
  // Twin: first half left of centre, second half right.
  close(shapePoint('twin', 0, n)[0], -0.45);
  close(shapePoint('twin', 120, n)[0], 0.45);
  // Snowflake: point 0 on arm 0, radius 0.12, offset to the left; arm 1 is turned by 60°.
  const p0 = shapePoint('christmas', 0, n);
  close(Math.hypot(...p0), 0.12);
  const p7 = shapePoint('christmas', 7, n);
  const step = 1 / 40;
  close(Math.hypot(...p7), 0.12 + 0.88 * step);
  // An unknown shape draws the snowflake.
  assert.deepEqual(shapePoint('unknown', 7, n), p7);
});

test('burst seeds are fixed fractions in [0, 1)', () => {
  const [s0, s1, s2] = burstSeeds(0);
  const raw = Math.sin(311.7) * 43758.5453;
  close(s0, raw - Math.floor(raw));
  assert.equal(s1, 0);
  assert.equal(s2, 0);
  close(burstSeeds(1)[1], 0.61803398875);
  close(burstSeeds(3)[2], 3 * 0.41421356 - 1);
  for (let i = 0; i < 720; i += 1) for (const s of burstSeeds(i)) assert.ok(s >= 0 && s < 1, `${i}: ${s}`);
  assert.deepEqual(burstSeeds(42), burstSeeds(42));
});

test('the constellation shows the last 200 memories in 20 rows, newest first', () => {
  const memories = Array.from({ length: 250 }, (_, i) => ({ id: String(i) }));
  const shown = constellationMemories(memories);
  assert.equal(shown.length, 200);
  assert.equal(shown[0].id, '249');
  assert.equal(shown.at(-1).id, '50');
  const layout = constellationLayout(250);
  assert.equal(layout.stars.length, 200);
  assert.equal(new Set(layout.stars.map((s) => s.top - (layout.stars.indexOf(s) % 3) * 4)).size, 20);
  assert.equal(layout.height, 20 * 42 + 30);
  assert.deepEqual(layout.stars[0], { left: 5, top: 20 });
  const s13 = layout.stars[13];
  close(s13.left, 5 + 3 * 9.7);
  assert.equal(s13.top, 20 + 42 + 4);
  assert.equal(constellationLayout(3).height, 280);
  assert.equal(constellationLayout(0).stars.length, 0);
});

test('label eligibility by distance, with the margin for shown labels', () => {
  const rows = [
    [{ capital: true, rank: 9 }, 3.49, true],
    [{ capital: true, rank: 9 }, 3.5, false],
    [{ capital: false, rank: 3 }, 2.39, true],
    [{ capital: false, rank: 3 }, 2.4, false],
    [{ capital: false, rank: 6 }, 1.9, true],
    [{ capital: false, rank: 6 }, 1.96, false],
    [{ capital: false, rank: 8 }, 1.6, true],
    [{ capital: false, rank: 8 }, 1.7, false],
    [{ capital: false, rank: 10 }, 1.39, true],
    [{ capital: false, rank: 10 }, 1.41, false],
  ];
  for (const [place, d, want] of rows) assert.equal(cityVisible(place, d), want, `${JSON.stringify(place)} at ${d}`);
  assert.equal(cityVisible({ capital: true }, 3.55, true), true);
  assert.equal(cityVisible({ capital: true }, 3.65, true), false);
  assert.equal(countryVisible(2.1), false);
  assert.equal(countryVisible(2.15), true);
  assert.equal(countryVisible(6), false);
  assert.equal(countryVisible(2.05, true), true);
  assert.equal(countryVisible(6.05, true), true);
  close(cityFontSize(3.5), 10);
  close(cityFontSize(1.35), 14);
  close(cityFontSize(5), 10);
  close(cityFontSize(1), 14);
});

test('the label box test', () => {
  const a = labelBox({ width: 40, height: 12 }, 100, 100);
  // The text's size with a gap of clear sky round it.
  assert.deepEqual(a, { x: 100, y: 100, width: 46, height: 15 });
  const width = a.width;
  // Just apart at factor 1.0; 1.1 (a new label's margin) makes them touch.
  const b = labelBox({ width: 40, height: 12 }, 100 + width * 1.05, 100);
  assert.equal(boxesOverlap(a, b, 1), false);
  assert.equal(boxesOverlap(a, b, 1.1), true);
  const c = labelBox({ width: 40, height: 12 }, 100 + width * 0.95, 100);
  assert.equal(boxesOverlap(a, c, 1), true);
  assert.equal(boxesOverlap(a, labelBox({ width: 30, height: 12 }, 100, 100 + a.height * 2), 1.1), false);
  // The estimate for a layer not laid out errs wide: "United States of America" draws 161 px at 10 px.
  assert.ok(estimatedSize('United States of America', 10).width >= 161);
  // A box and a card's rectangle: touching edges are apart, one pixel in is under.
  const card = { left: 146, top: 0, right: 300, bottom: 300 };
  assert.equal(boxMeetsRect(labelBox({ width: 86, height: 12 }, 100, 100), card), false);
  assert.equal(boxMeetsRect(labelBox({ width: 88, height: 12 }, 100, 100), card), true);
  assert.equal(boxMeetsRect(labelBox({ width: 300, height: 12 }, 100, 400), card), false);
  // The placement area.
  assert.equal(inLabelArea(359, 400, 1200, 800, 'city', false), false);
  assert.equal(inLabelArea(361, 400, 1200, 800, 'city', false), true);
  assert.equal(inLabelArea(1035, 400, 1200, 800, 'city', false), false);
  assert.equal(inLabelArea(1035, 400, 1200, 800, 'country', false), true);
  assert.equal(inLabelArea(600, 105, 1200, 800, 'country', false), false);
  assert.equal(inLabelArea(600, 105, 1200, 800, 'country', true), true);
  assert.equal(inLabelArea(600, 705, 1200, 800, 'country', false), false);
});

test('a label point is hidden when a sphere stands between it and the eye', () => {
  const eye = { x: 0, y: 0, z: 10 };
  const point = { x: 0, y: 0, z: 1 };
  const at = (x, y, z) => ({ x, y, z });
  const rows = [
    [at(0, 0, 5), 0.27, true, 'on the line of sight'],
    [at(0.26, 0, 5), 0.27, true, 'just within the radius of it'],
    [at(0.28, 0, 5), 0.27, false, 'just beside it'],
    [at(0, 0, -2), 0.27, false, 'behind the point'],
    [at(0, 0, 1.2), 0.27, true, 'right in front of the point'],
    [at(0, 0, 12), 0.27, false, 'behind the eye'],
    [at(0, 0, 10.1), 0.27, true, 'around the eye'],
    [at(0, 0, 5), 0, false, 'no radius'],
    [at(0, 0, 5), NaN, false, 'a bad radius'],
    [at(NaN, 0, 5), 0.27, false, 'a bad centre'],
  ];
  for (const [centre, radius, want, what] of rows) assert.equal(sphereBetween(eye, point, centre, radius), want, what);
  assert.equal(sphereBetween(eye, eye, at(0, 0, 20), 1), false, 'the point at the eye');
});

test('Park–Miller stars', () => {
  const next = parkMiller(72419);
  close(next(), (72419 * 16807) % 2147483647 / 2147483647);
  const stars = decorativeStarDirections();
  assert.equal(stars.length, 650);
  for (const s of stars) close(Math.hypot(...s), 1, 1e-12);
  assert.deepEqual(decorativeStarDirections(), stars);
  const x0 = 2 * ((72419 * 16807) % 2147483647) / 2147483647 - 1;
  assert.ok(Math.sign(stars[0][0]) === Math.sign(x0));
});

test('educational CME radius', () => {
  close(EDUCATIONAL_DISTANCE, 4.824 + 5.784);
  close(educationalCmeRadius(0.1), 1.45);
  close(educationalCmeRadius(1), EDUCATIONAL_DISTANCE);
  close(educationalCmeRadius(0.55), (1.45 + EDUCATIONAL_DISTANCE) / 2);
});

test('the wheel clamps the distance and opens the space view past 6.2', () => {
  const delta = Math.log(6.3 / 6.0) / 0.0007;
  const step = wheelDistance(6.0, delta);
  close(step.distance, 6.3);
  assert.equal(step.opensSpace, true);
  assert.equal(wheelDistance(6.0, -10).opensSpace, false);
  assert.equal(wheelDistance(1.4, -5000).distance, 1.35);
  assert.equal(wheelDistance(16, 5000).distance, 17);
  assert.equal(wheelDistance(3.8, 0).distance, 3.8);
});

test('the frame cap: 10 while mining at any quality', () => {
  for (const quality of ['balanced', 'low', 'ultra']) for (const adaptiveCap of [60, 30]) assert.equal(frameCap({ mining: true, quality, adaptiveCap }), 10);
  assert.equal(frameCap({ mining: false, quality: 'low', adaptiveCap: 60 }), 20);
  assert.equal(frameCap({ mining: false, quality: 'ultra', adaptiveCap: 30 }), 60);
  assert.equal(frameCap({ mining: false, quality: 'balanced', adaptiveCap: 30 }), 30);
  const cap = createAdaptiveCap();
  cap.measure(30, { mining: false, quality: 'balanced' });
  cap.measure(30, { mining: false, quality: 'balanced' });
  cap.measure(50, { mining: false, quality: 'balanced' });
  cap.measure(30, { mining: false, quality: 'balanced' });
  assert.equal(cap.measure(30, { mining: true, quality: 'balanced' }), 60, 'mining measurements do not count');
  cap.measure(30, { mining: false, quality: 'balanced' });
  cap.measure(30, { mining: false, quality: 'balanced' });
  assert.equal(cap.measure(30, { mining: false, quality: 'balanced' }), 30);
  assert.equal(cap.measure(59, { mining: false, quality: 'balanced' }), 30, 'for the rest of the page');
  cap.reset();
  assert.equal(cap.cap, 60);
});

test('the drawing ratio starts at the device pixel ratio, up to the quality\'s limit', () => {
  const cases = [
    [1, 'balanced', 1],
    [1.25, 'balanced', 1.25],
    [2, 'balanced', 2],
    [3, 'balanced', 2],
    [2, 'low', 1],
    [2, 'ultra', 2],
    [3, 'ultra', 3],
    [undefined, 'balanced', 1],
    [0, 'ultra', 1],
  ];
  for (const [device, quality, ratio] of cases) assert.equal(createPixelRatio({ device, quality }).ratio, ratio, `${device} ${quality}`);
});

test('a balanced page steps its ratio down only on a lasting slowness, and back up once per level after a long fast run', () => {
  const pixels = createPixelRatio({ device: 2, quality: 'balanced' });
  const reports = (fps, n, cap = 60, mining = false) => {
    for (let i = 0; i < n; i += 1) pixels.measure(fps, { cap, mining });
    return pixels.ratio;
  };
  assert.equal(reports(30, 2), 2);
  assert.equal(reports(50, 1), 2, 'a report in between starts the count again');
  assert.equal(reports(30, 2), 2);
  assert.equal(reports(5, 5, 10, true), 2, 'the miner\'s frames do not count');
  assert.equal(reports(25, 3, 30), 2, 'measured against the cap the page ran at');
  assert.equal(reports(30, 2), 2);
  assert.equal(reports(30, 1), 1.5);
  assert.equal(pixels.lowest, false);
  assert.equal(reports(59, 14), 1.5);
  assert.equal(reports(59, 1), 2);
  assert.equal(reports(30, 3), 1.5);
  assert.equal(reports(30, 3), 1);
  assert.equal(pixels.lowest, true);
  assert.equal(reports(30, 6), 1);
  assert.equal(reports(60, 15), 1.5);
  assert.equal(reports(60, 60), 1.5, 'a level too slow twice stays off');
  pixels.choose({ device: 2, quality: 'balanced' });
  assert.equal(pixels.ratio, 2, 'until the quality is chosen again');
  const ultra = createPixelRatio({ device: 2, quality: 'ultra' });
  for (let i = 0; i < 20; i += 1) ultra.measure(10, { cap: 60, mining: false });
  assert.equal(ultra.ratio, 2, 'ultra keeps its resolution');
});

test('coordinates of a point on the globe', () => {
  const [x, y, z] = lonLatToXyz(90, 0, 2);
  close(x, 0, 1e-12);
  close(y, 0);
  close(z, -2);
  close(lonLatToXyz(0, 90)[1], 1);
});

test('places sort capitals first, then rank, then population', () => {
  const sorted = sortPlaces([
    { name: 'b', capital: false, rank: 0, population: 5 },
    { name: 'c', capital: true, rank: 2, population: 1 },
    { name: 'd', capital: true, rank: 2, population: 9 },
    { name: 'a', capital: false, rank: 0, population: 50 },
    { name: 'e', capital: true, rank: 1, population: 0 },
  ]);
  assert.deepEqual(sorted.map((p) => p.name), ['e', 'd', 'c', 'a', 'b']);
});

test('the world map is read entry by entry', () => {
  const countries = readCountries({
    countries: [
      { code: 'DE', name: 'Germany', lon: 10, lat: 51, rings: [[[1, 2], [3, 4]], [[1, 'x']]] },
      { code: 'FR', name: 'France', lon: 'east', lat: 46 },
      { name: 'Nowhere', lon: 0, lat: 0 },
      null,
    ],
  });
  assert.deepEqual(countries, [{ code: 'DE', name: 'Germany', lon: 10, lat: 51, rings: [[[1, 2], [3, 4]]] }]);
  assert.deepEqual(readCountries(null), []);
  assert.deepEqual(readCountries({ countries: 'many' }), []);
});
