// Feed helpers, flare readers and the CME catalog's usability.
import test from 'node:test';
import assert from 'node:assert/strict';
import { sources, maxAge, utc, fresh, metric, gForKp, summary, cmePosition, recent, FUTURE_SLACK } from '../../../../ui/space/data/solar-data.js';
import { astronomy, flareStrength, flareLocation } from '../../../../ui/space/base/astronomy.js';
import { cmeCatalog } from '../../../../ui/space/data/cme-catalog.js';
import { feedTable } from '../../../../ui/space/data/feed-table.js';
import { auroraStatus } from '../../../../ui/space/data/aurora-data.js';
import { provenance } from '../../../../ui/space/data/science.js';
import { holeRows } from '../../../../ui/space/layers/holes/geometry.js';

const T = 1_750_000_000;
const deg = (radians) => radians * 180 / Math.PI;

test('the thirteen feeds are listed in order with an age limit each', () => {
  const keys = ['regions', 'enlil', 'mag', 'wind', 'kp', 'scales', 'forecast', 'xray', 'aurora', 'cme', 'flare', 'models', 'kp3h'];
  assert.deepEqual(Object.keys(sources), keys);
  assert.deepEqual(Object.keys(maxAge), keys);
  assert.equal(maxAge.kp3h, 14400);
});

test('gForKp steps at whole Kp values', () => {
  for (const [kp, g] of [[5, 1], [4.99, 0], [9, 5], [8.99, 4], [0, 0], [undefined, null], [NaN, null], ['5', null]]) {
    assert.equal(gForKp(kp), g, `Kp ${kp}`);
  }
});

test('utc cuts to minutes and refuses what is not a time', () => {
  assert.equal(utc(0), '1970-01-01 00:00 UTC');
  assert.equal(utc(T + 59), '2025-06-15 15:07 UTC');
  assert.equal(utc(Infinity), 'time unavailable');
  assert.equal(utc(undefined), 'time unavailable');
  assert.equal(utc(1e20), 'time unavailable');
});

test('fresh: the age must be below the limit, and at most 120 s ahead', () => {
  const mag = (age) => ({ data: [{ t: T - age, bz: -2 }] });
  const cases = [
    ['599 s old', mag(599), 'mag', true],
    ['600 s old', mag(600), 'mag', false],
    ['120 s ahead', mag(-120), 'mag', true],
    ['121 s ahead', mag(-121), 'mag', false],
    ['an error', { ...mag(10), error: 'NOAA HTTP 500' }, 'mag', false],
    ['no data', { data: null, checked: T }, 'mag', false],
    ['a replayed cme of any age', { data: [], checked: T - 1e6, replay: true }, 'cme', true],
    ['a live cme by its check', { data: [], checked: T - 7200 }, 'cme', false],
    ['a forecast by its check', { data: [{ t: T + 86400 }], checked: T - 60 }, 'forecast', true],
    ['object data by its t', { data: { t: T - 1700 } }, 'scales', true],
    ['its own age limit', { data: [{ t: T - 5000 }], ageLimit: 14400 }, 'kp', true],
    ['an unknown key', { data: [{ t: T }] }, 'nothing', false],
  ];
  for (const [name, entry, key, want] of cases) assert.equal(fresh(entry, key, T), want, name);
});

test('fresh reads own members only', () => {
  Object.prototype.replay = true;
  Object.prototype.ageLimit = 1e12;
  try {
    assert.equal(fresh({ data: [], checked: T - 1e6 }, 'cme', T), false);
    assert.equal(fresh({ data: [{ t: T - 700 }] }, 'mag', T), false);
  } finally {
    delete Object.prototype.replay;
    delete Object.prototype.ageLimit;
  }
});

test('metric takes the last hour, or the last four for three-hour Kp', () => {
  const rows = [{ t: T - 14000, kp: 3 }, { t: T - 3000, kp: 4 }, { t: T - 100, kp: 'x' }];
  const hour = metric({ kp3h: { data: rows } }, 'kp3h', 'kp', T);
  assert.deepEqual(hour.points, [[T - 3000, 4]]);
  const threeHour = metric({ kp3h: { data: rows, kind: 'estimated3h' } }, 'kp3h', 'kp', T);
  assert.deepEqual(threeHour.points, [[T - 14000, 3], [T - 3000, 4]]);
  assert.equal(threeHour.value, 4);
  assert.equal(threeHour.valid, true);
});

test('metric: trend from the first row of the last 15 minutes, validity by age', () => {
  const feeds = { wind: { data: [{ t: T - 1200, speed: 380 }, { t: T - 800, speed: 400 }, { t: T - 60, speed: 430 }] } };
  const m = metric(feeds, 'wind', 'speed', T);
  assert.deepEqual([m.value, m.t, m.valid, m.trend], [430, T - 60, true, 30]);
  const late = metric(feeds, 'wind', 'speed', T + 600);
  assert.equal(late.valid, false, 'the newest row is 660 s old');
  assert.equal(late.trend, 0, 'the newest row is the only one of the last 15 minutes');
  assert.equal(metric(feeds, 'wind', 'speed', T + 2000).trend, null, 'no row in the last 15 minutes');
  const none = metric({}, 'wind', 'speed', T);
  assert.deepEqual(none, { value: null, t: null, valid: false, trend: null, points: [] });
});

test('summary picks its sentence from Bz and the speed trend', () => {
  const feeds = (bz, speeds) => ({
    mag: { data: [{ t: T - 30, bz }] },
    wind: { data: speeds.map((speed, i) => ({ t: T - 600 + i * 300, speed })) },
  });
  assert.match(summary(feeds(-3, [400, 400]), T), /^Southward Bz/);
  assert.match(summary(feeds(3, [400, 421]), T), /^Solar wind is speeding up/);
  assert.match(summary(feeds(3, [400, 420]), T), /^Bz is currently northward/);
  assert.equal(summary({}, T), 'Current observations unavailable. Conditions cannot be assessed.');
  assert.equal(cmePosition({ arrival: T }), null);
});

test('flareStrength reads the whole class text', () => {
  const cases = [['X1', 0.8], ['C1', 0.4], ['A1', 0.08], ['M5.5', (Math.log10(5.5e-5) + 8) / 5], ['X20', 1],
    ['Z9', null], ['X', null], ['X1.5 ', null], ['x1', null], ['X1e3', null], [null, null]];
  for (const [text, want] of cases) {
    const got = flareStrength(text);
    if (want === null) assert.equal(got, null, text);
    else assert.ok(Math.abs(got - want) < 1e-12, `${text}: ${got}`);
  }
  assert.ok(Math.abs(flareStrength('X1.5') - 0.835) < 0.001);
});

test('flareLocation: north and west positive, each at most 90°', () => {
  const n12w05 = flareLocation('N12W05');
  assert.ok(Math.abs(deg(n12w05.latitude) - 12) < 1e-12 && Math.abs(deg(n12w05.longitude) - 5) < 1e-12);
  const s10e20 = flareLocation('S10E20');
  assert.ok(Math.abs(deg(s10e20.latitude) + 10) < 1e-12 && Math.abs(deg(s10e20.longitude) + 20) < 1e-12);
  assert.ok(flareLocation('N90W90'));
  for (const text of ['N91W10', 'S95E10', 'N12W100', 'N1W', 'n12w05', 'N12W05x', '']) assert.equal(flareLocation(text), null, text);
});

test('the astronomy frame puts the Sun behind -X and Earth\'s pole near +Y', () => {
  const frame = astronomy(new Date('2024-06-21T00:00:00Z'));
  const pole = frame.earthBasis[1];
  assert.ok(Math.abs(Math.acos(pole.y) * 180 / Math.PI - 23.44) < 0.05, 'obliquity');
  assert.ok(pole.x < -0.39, 'June solstice: the north pole leans toward the Sun (−X)');
  assert.ok(frame.moonDistance > 2.3 && frame.moonDistance < 2.9);
  assert.ok(frame.moonPhase >= 0 && frame.moonPhase < 360 && frame.moonFraction >= 0 && frame.moonFraction <= 1);
  assert.equal(frame.date, '2024-06-21T00:00:00.000Z');
});

test('cmeCatalog: fresh, cached up to a day, then expired', () => {
  const rows = [{ id: 'a', start: T - 3600 }];
  assert.deepEqual(cmeCatalog({ data: [] , checked: T }, T), { usable: false, message: 'CME catalog unavailable.' });
  assert.deepEqual(cmeCatalog({ data: rows, checked: T - 60 }, T), { usable: true, message: null });
  const day = cmeCatalog({ data: rows, checked: T - 86400 }, T);
  assert.equal(day.usable, true);
  assert.equal(day.message, `Cached NASA CME catalog · last checked ${utc(T - 86400)} · updates unavailable. Illustrative positions only.`);
  assert.deepEqual(cmeCatalog({ data: rows, checked: T - 86401 }, T), { usable: false, message: 'CME catalog expired or unavailable. Waiting for NASA update.' });
  assert.equal(cmeCatalog({ data: rows, checked: T + 121, error: 'x' }, T).usable, false);
});

// Each reader's question about one stamp, the stamp given as its value at T.
// A stamp is placed where each feed reads it: the newest row, the single
// record, or the last check for the catalogue feeds.
const byCheck = new Set(feedTable.filter((row) => row.agesByCheck).map((row) => row.key));
const objectData = new Set(['regions', 'enlil', 'scales', 'aurora']);
const feedAt = (key, stamp) => {
  if (byCheck.has(key)) return { data: [], checked: stamp };
  return objectData.has(key) ? { data: { t: stamp } } : { data: [{ t: stamp }] };
};
const readers = {
  fresh: (stamp, key) => fresh(feedAt(key, stamp), key, T),
  'recent (a day)': (stamp) => recent(stamp, T, 86400),
  'aurora input': (stamp) => auroraStatus({ data: { t: stamp, forecast: T }, checked: T }, T, true).available,
  'aurora retrieval': (stamp) => auroraStatus({ data: { t: T - 60, forecast: T }, checked: stamp }, T, true).available,
  'hole local answer': (stamp) => holeRows({ holesLocal: { data: [], checked: stamp }, holesHv: { data: [{ id: 'c', t: T - 60, points: [], classification: 'observed' }] } }, T).length === 0,
  'provenance sample': (stamp) => provenance({ data: [{ t: stamp }] }, 'mag', T).sampleTime !== null,
};

test('every feed and every reader apply one stamp rule at its edges', () => {
  const limit = (name, key) => ({ fresh: maxAge[key], 'recent (a day)': 86400, 'aurora input': 7200 })[name] ?? Infinity;
  // Readers that choose what was known by the time allow no lead.
  const slack = (name) => (['aurora input', 'hole local answer', 'provenance sample'].includes(name) ? 0 : FUTURE_SLACK);
  const strict = (name) => name === 'fresh';
  for (const [name, read] of Object.entries(readers)) {
    for (const key of name === 'fresh' ? Object.keys(maxAge) : ['mag']) {
      const span = limit(name, key);
      const cases = [
        ['now', T, true],
        ['at the slack', T + slack(name), true],
        ['one second beyond the slack', T + slack(name) + 1, false],
        ['exactly at the window', T - span, !strict(name)],
        ['one second inside the window', T - span + 1, true],
        ['NaN', NaN, false],
        ['Infinity', Infinity, false],
        ['a number as text', String(T), false],
        ['null', null, false],
      ];
      for (const [what, stamp, want] of cases) {
        if (!Number.isFinite(span) && what.includes('window')) continue;
        assert.equal(read(stamp, key), want, `${name} ${key}: ${what}`);
      }
    }
  }
});
