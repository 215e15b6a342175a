// The observatory's pure rules: the provenance list and its derived paragraph.
import test from 'node:test';
import assert from 'node:assert/strict';
import { derivedParagraph, feedParagraphs, provenanceList, snapshotTime } from '../../../../ui/space/panels/provenance.js';
import { shue98 } from '../../../../ui/space/data/science.js';

const NOW = 1_750_000_000;
const feed = (data, extra = {}) => ({ data, checked: NOW - 30, source: 'NOAA SWPC', error: null, ...extra });
// Speed, density and Bz sampled at the given ages (seconds before NOW).
function snapshot({ speedAge = 60, densityAge = 60, bzAge = 60, archive = null } = {}) {
  return {
    live: true,
    selectedTime: NOW,
    archive,
    feeds: {
      wind: feed([{ t: NOW - densityAge, speed: null, density: 5 }, { t: NOW - speedAge, speed: 400, density: speedAge === densityAge ? 5 : null }]),
      mag: feed([{ t: NOW - bzAge, bz: -2, bt: 5 }]),
    },
  };
}

test('pressure and boundary only from samples at most 120 s apart', () => {
  const r0 = shue98(-2, 1.67262192369e-6 * 5 * 400 * 400, 0).r0.toFixed(2);
  const table = [
    [{}, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
    [{ densityAge: 180 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
    [{ densityAge: 181 }, 'DERIVED · L1 proton dynamic pressure: Unavailable', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ bzAge: 181 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ bzAge: 700 }, 'DERIVED · L1 proton dynamic pressure: 1.34 nPa', 'MODELLED · Shue 1998 subsolar boundary: Unavailable'],
    [{ archive: { name: 'omni' } }, 'DERIVED · OMNI hourly near-Earth proton dynamic pressure: 1.34 nPa', `MODELLED · Shue 1998 subsolar boundary: ${r0} Earth radii`],
  ];
  for (const [ages, pressure, boundary] of table) {
    const lines = derivedParagraph(snapshot(ages), NOW);
    assert.deepEqual(lines.slice(0, 2), [pressure, boundary], JSON.stringify(ages));
    assert.equal(lines[2], 'Proton-only pressure, no arrival-time correction. Numerical estimate only; existing field lines are illustrative.');
  }
});

test('an empty or malformed snapshot still gives the derived paragraph', () => {
  for (const s of [null, {}, { feeds: null }, { feeds: [] }, { feeds: { wind: 'x', mag: { data: 'y' } } }]) {
    const list = provenanceList(s, NOW);
    assert.equal(list.at(-1)[0], 'DERIVED · L1 proton dynamic pressure: Unavailable', JSON.stringify(s));
  }
  assert.equal(provenanceList({ feeds: { wind: 'x' } }, NOW).length, 1, 'a feed that is not a record is skipped');
});

test('one paragraph per feed: classification, source, times, error or uncertainty', () => {
  const feeds = {
    wind: feed([{ t: NOW - 60, speed: 400 }, { t: NOW + 600, speed: 410 }]),
    enlil: feed({ t: NOW - 3600, points: [] }, { source: '' }),
    odd: { data: [], checked: 'soon', error: 'Native fetch unavailable' },
  };
  assert.deepEqual(feedParagraphs({ feeds }, NOW), [
    ['OBSERVED · NOAA SWPC', 'Sample: 2025-06-15 15:05 UTC · Retrieved: 2025-06-15 15:06 UTC', 'Not supplied by this feed; no numerical confidence inferred.'],
    ['MODELLED · NOAA WSA-Enlil · Earth model series', 'Sample: 2025-06-15 14:06 UTC · Retrieved: 2025-06-15 15:06 UTC', 'Not supplied by this feed; no numerical confidence inferred.'],
    ['OBSERVED · odd', 'Sample: time unavailable · Retrieved: time unavailable', 'Native fetch unavailable'],
  ]);
});

test('feed keys from outside: a page that patched Object.prototype changes nothing', () => {
  const feeds = JSON.parse('{"__proto__": {"data": [], "checked": 1}, "constructor": {"data": []}}');
  Object.prototype.source = 'forged';
  try {
    const heads = feedParagraphs({ feeds }, NOW).map((p) => p[0]);
    assert.deepEqual(heads, ['OBSERVED · __proto__', 'OBSERVED · constructor']);
  } finally {
    delete Object.prototype.source;
  }
});

test('the shown time: the selected time in history mode, else now', () => {
  assert.equal(snapshotTime({ live: false, selectedTime: 1000 }, NOW), 1000);
  assert.equal(snapshotTime({ live: true, selectedTime: 1000 }, NOW), NOW);
  assert.equal(snapshotTime({ live: false, selectedTime: 'x' }, NOW), NOW);
  assert.equal(snapshotTime(null, NOW), NOW);
});

// The sub-panels' rules.
const { modelComparison, seriesPath } = await import('../../../../ui/space/panels/model-comparison.js');
const { comparisonLines, eventRows, measurements } = await import('../../../../ui/space/panels/explorer.js');
const { responseText } = await import('../../../../ui/space/panels/response.js');
const { acceptedImage, imageCaption } = await import('../../../../ui/space/panels/images.js');

function enlilSnapshot({ checked = NOW - 600, age = 600, points, wind }) {
  return {
    live: true,
    feeds: {
      enlil: { data: { t: NOW - age, points }, checked, error: null },
      wind: { data: wind, checked: NOW - 10, error: null },
    },
  };
}

test('modelComparison: null without a fresh model; windows, ranges and order', () => {
  const points = [
    { t: NOW + 259200, speed: 500, density: 4 },
    { t: NOW - 86400, speed: 450, density: 1001 },
    { t: NOW - 86401, speed: 440, density: 3 },
    { t: NOW + 259201, speed: 430, density: 3 },
    { t: NOW, speed: 5001, density: 0 },
    { t: 'x', speed: 420, density: 3 },
    { t: NOW + 3600, speed: NaN, density: null },
  ];
  const wind = [{ t: NOW - 60, speed: 400, density: 5 }, { t: NOW + 60, speed: 410, density: 5 }, { t: NOW - 90000, speed: 390, density: 5 }];
  const c = modelComparison(enlilSnapshot({ points, wind }), NOW);
  assert.equal(c.from, NOW - 86400);
  assert.equal(c.to, NOW + 259200);
  assert.equal(c.retrieved, NOW - 600);
  assert.equal(c.issued, null);
  assert.deepEqual(c.speed, { model: [[NOW - 86400, 450], [NOW + 259200, 500]], observed: [[NOW - 60, 400]], unit: 'km/s' });
  assert.deepEqual(c.density, { model: [[NOW, 0], [NOW + 259200, 4]], observed: [[NOW - 60, 5]], unit: 'cm⁻³' });
  assert.equal(modelComparison(enlilSnapshot({ age: 7200, points, wind }), NOW), null, 'stale model');
  assert.equal(modelComparison({ feeds: { wind: { data: wind } } }, NOW), null, 'no model');
  const empty = modelComparison(enlilSnapshot({ points: 'none', wind: null }), NOW);
  assert.deepEqual([empty.speed.model, empty.speed.observed], [[], []]);
});

test('seriesPath: box mapping, two decimals, strokes broken by gaps, rows outside skipped', () => {
  const from = 0;
  const to = 2400;
  // 300 s apart continues the stroke, 301 s starts a new one.
  const rows = [[-10, 50], [0, 0], [100, 50], [400, 100], [701, 25], [2400, 100], [2401, 1]];
  assert.equal(seriesPath(rows, from, to, 100, 300), 'M0.00 75.00 L10.00 40.00 L40.00 5.00 M70.10 57.50 M240.00 5.00');
  assert.equal(seriesPath(rows, from, to, 100, 5000), 'M0.00 75.00 L10.00 40.00 L40.00 5.00 L70.10 57.50 L240.00 5.00');
  assert.equal(seriesPath([], from, to, 1, 300), '');
});

test('responseText: valid, invalid with and without a reason, bad numbers', () => {
  const valid = { valid: true, r0: 9.876, pressure: 1.234, bz: -3.456, speed: 432.6, time: NOW, archive: false };
  assert.equal(
    responseText(valid),
    'MODELLED · Subsolar boundary: 9.88 Earth radii. DERIVED · Proton pressure: 1.23 nPa. OBSERVED · Bz: -3.46 nT; wind: 433 km/s. NOAA L1 inputs · 2025-06-15 15:06 UTC.',
  );
  assert.match(responseText({ ...valid, archive: true }), / nT; wind: 433 km\/s\. OMNI hourly archive · 2025-06-15 15:06 UTC\.$/);
  assert.equal(responseText({ valid: false, reason: 'Wind and magnetic samples are not time aligned.' }), 'Model unavailable · Wind and magnetic samples are not time aligned.');
  assert.equal(responseText({ valid: false }), 'Model unavailable · No authorized data.');
  assert.equal(responseText({ ...valid, r0: 'big' }), 'Model unavailable · No authorized data.');
  assert.equal(responseText(null), 'Waiting for coherent observations.');
});

test('explorer: measurements, the pinned comparison and the event list', () => {
  const snapshot = {
    feeds: {
      wind: { data: [{ t: NOW - 30, speed: 400, density: 5, temperature: 80000 }], checked: NOW },
      mag: { data: [{ t: NOW - 30, bz: -2, bt: 6 }], checked: NOW, error: 'Native fetch unavailable' },
      kp: { data: [{ t: NOW - 30, kp: 4.33 }], checked: NOW },
    },
  };
  const now = measurements(snapshot, NOW);
  assert.deepEqual(now, { speed: 400, density: 5, temperature: 80000, bz: null, bt: null, kp: 4.33 });
  assert.deepEqual(comparisonLines({ time: NOW - 3600, values: { ...now, speed: null } }, { time: NOW, values: now }), [
    'PINNED 2025-06-15 14:06 UTC',
    'CURRENT 2025-06-15 15:06 UTC',
    'speed: unavailable → 400 km/s',
    'density: 5 → 5 cm⁻³',
    'temperature: 80000 → 80000 K',
    'bz: unavailable → unavailable nT',
    'bt: unavailable → unavailable nT',
    'kp: 4.33 → 4.33',
    'Observed samples / Kp estimates; not modelled CME causality.',
  ]);
  assert.deepEqual(comparisonLines(null, { time: NOW, values: now }), ['Select a historical time and pin it, then choose another time. Missing values remain unavailable.']);

  const cme = Array.from({ length: 40 }, (_, i) => ({ id: `2025-06-15T${String(i).padStart(2, '0')}-CME-001`, start: NOW - 1000 * i }));
  const flare = [{ t: NOW - 500, class: 'X1.2' }, { t: NOW - 1500 }, { t: 'soon', class: 'M1' }];
  const models = Array.from({ length: 20 }, (_, i) => ({ completed: NOW - 700 - 1000 * i }));
  const events = eventRows({ feeds: { cme: { data: [...cme, { id: 'no time' }] }, flare: { data: flare }, models: { data: models } } });
  assert.equal(events.length, 50);
  assert.ok(events.every((e, i) => i === 0 || e.time <= events[i - 1].time), 'newest first');
  assert.deepEqual(events.slice(0, 4), [
    { kind: 'DERIVED CATALOG', title: 'CME detection · 2025-06-15T00-CME-001', time: NOW },
    { kind: 'OBSERVED CATALOG', title: 'Flare · X1.2', time: NOW - 500 },
    { kind: 'MODELLED', title: 'WSA-Enlil model issue', time: NOW - 700 },
    { kind: 'DERIVED CATALOG', title: 'CME detection · 2025-06-15T01-CME-001', time: NOW - 1000 },
  ]);
  assert.ok(events.some((e) => e.title === 'Flare · unknown class'));
  assert.deepEqual(eventRows({ feeds: { cme: { data: 'x' } } }), []);
  assert.deepEqual(eventRows(null), []);
});

test('image replies: channel and JPEG data URL checked; caption', () => {
  const reply = { channel: 'aia193', image: 'data:image/jpeg;base64,AAAA', retrieved: NOW, fileModified: null };
  assert.equal(acceptedImage(reply, 'aia193'), 'data:image/jpeg;base64,AAAA');
  assert.equal(acceptedImage(reply, 'hmi'), null);
  assert.equal(acceptedImage({ ...reply, image: 'data:image/svg+xml;base64,AAAA' }, 'aia193'), null);
  assert.equal(acceptedImage({ ...reply, image: 7 }, 'aia193'), null);
  assert.equal(acceptedImage('data:image/jpeg;base64,AAAA', 'aia193'), null);
  assert.equal(
    imageCaption(reply),
    'NASA SDO · Retrieved 2025-06-15 15:06 UTC. Acquisition timestamp is printed in the image and may use TAI. File modified: unknown. Not projected onto the 3D Sun: reliable image geometry and timing are required. Unknown far-side regions are not invented.',
  );
  assert.match(imageCaption({ ...reply, fileModified: 'Sun, 15 Jun 2025 14:58:00 GMT' }), /File modified: Sun, 15 Jun 2025 14:58:00 GMT\./);
});
