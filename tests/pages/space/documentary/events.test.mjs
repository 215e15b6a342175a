// The event ledger: what a snapshot announces, and which changes count.
import test from 'node:test';
import assert from 'node:assert/strict';
import { EventLedger, eventCandidates, meaningful, describeRevision, auroraCoverage, eventPolicy } from '../../../../ui/space/documentary/events.js';

const T = 1_750_000_000;
const flare = (id, cls, t = T - 300, location = 'N12W05') => ({ id, class: cls, t, location });
const cme = (id, speed, extra = {}) => ({ id, start: T - 3600, updated: T - 1800, speed, longitude: 10, latitude: -5, halfAngle: 30, ...extra });
const snap = (now, { flares, cmes, g, live = true } = {}) => {
  const feeds = {};
  if (flares) feeds.flare = { data: flares, checked: now, error: null };
  if (cmes) feeds.cme = { data: cmes, checked: now, error: null };
  if (g !== undefined) feeds.scales = { data: { t: now - 60, g }, checked: now };
  return { feeds, live, selectedTime: now };
};
const record = (family, details) => ({ family, details });

test('a first snapshot sets the baseline; a flare new in the next is announced', () => {
  const ledger = new EventLedger();
  assert.deepEqual(ledger.ingest(snap(T, { flares: [flare('a', 'M1.2')] }), T), []);
  const out = ledger.ingest(snap(T + 60, { flares: [flare('b', 'X2'), flare('a', 'M1.2')] }), T + 60);
  assert.deepEqual(out.map((e) => [e.id, e.priority, e.kind, e.title]), [['flare:b', 4, 'NEW EVENT', 'X2 solar flare']]);
  assert.match(out[0].text, /^NASA lists a X2 flare at this observation time\. .*The catalogue supplies a solar location/);
  // A fresh feed without rows still makes its family known in live mode.
  const empty = new EventLedger();
  assert.deepEqual(empty.ingest(snap(T, { flares: [] }), T), []);
  assert.equal(empty.ingest(snap(T + 60, { flares: [flare('c', 'M3', T, null)] }), T + 60).length, 1);
  // History mode announces nothing.
  assert.deepEqual(eventCandidates(snap(T, { flares: [flare('a', 'X1')], live: false }), T), []);
});

test('flare rows outside the rules give no candidates', () => {
  const rows = [flare('ok', 'M1'), flare('', 'X1'), flare('c', 'C9.9'), flare('x', 'X'), flare('f', 'X1', T + 121), flare('o', 'X1', T - 86401), flare('n', 'X1', NaN)];
  assert.deepEqual(eventCandidates(snap(T, { flares: rows }), T).map((e) => e.id), ['flare:ok']);
  const stale = { feeds: { flare: { data: [flare('a', 'X1')], checked: T - 7200 } } };
  assert.deepEqual(eventCandidates(stale, T), []);
});

test('CME speed: +99 is not announced, a second change to +100 from the last announced is', () => {
  const ledger = new EventLedger();
  ledger.ingest(snap(T, { cmes: [cme('c1', 800)] }), T);
  const later = T + 700;
  assert.deepEqual(ledger.ingest(snap(later, { cmes: [cme('c1', 899, { updated: T - 100 })] }), later), []);
  const out = ledger.ingest(snap(later + 60, { cmes: [cme('c1', 900, { updated: T })] }), later + 60);
  assert.equal(out.length, 1);
  assert.equal(out[0].kind, 'LIVE UPDATE');
  assert.match(out[0].text, /^Launch speed: 800 → 900 km\/s\. This catalogue entry/);
  assert.deepEqual(out[0].previous.speed, 800);
});

test('a revision within 600 s of the last announcement is not announced', () => {
  const ledger = new EventLedger();
  ledger.ingest(snap(T, { cmes: [] }), T);
  assert.equal(ledger.ingest(snap(T + 10, { cmes: [cme('c1', 800)] }), T + 10).length, 1);
  assert.deepEqual(ledger.ingest(snap(T + 600, { cmes: [cme('c1', 1200, { updated: T })] }), T + 609), []);
  const out = ledger.ingest(snap(T + 610, { cmes: [cme('c1', 1200, { updated: T })] }), T + 610);
  assert.equal(out.length, 1);
  assert.equal(out[0].priority, 3, 'a fast CME');
  // An older version than the stored one is ignored.
  assert.deepEqual(ledger.ingest(snap(T + 2000, { cmes: [cme('c1', 400, { updated: T - 5000 })] }), T + 2000), []);
});

test('an event first published more than 21,600 s after it happened is a newly published entry', () => {
  const ledger = new EventLedger();
  ledger.ingest(snap(T, { cmes: [] }), T);
  const old = { id: 'late', start: T - 21700, updated: T - 10 };
  const [event] = ledger.ingest(snap(T + 30, { cmes: [old] }), T + 30);
  assert.equal(event.kind, 'LIVE UPDATE');
  assert.equal(event.title, 'Newly published catalogue entry');
  assert.ok(event.text.startsWith('This event was first observed earlier; it is not a new eruption happening now. This catalogue entry'));
  const [recent] = ledger.ingest(snap(T + 60, { cmes: [old, { id: 'new', start: T - 21500 }] }), T + 60);
  assert.equal(recent.title, 'A catalogued solar eruption');
});

test('257 records keep the newest 256, and the stored ledger comes back', () => {
  const ledger = new EventLedger();
  const rows = Array.from({ length: 257 }, (_, i) => flare(`f${i}`, 'M1', T - 1000 + i));
  ledger.ingest(snap(T, { flares: rows }), T);
  const saved = ledger.save();
  assert.equal(saved.records.length, eventPolicy.maxRecords);
  assert.equal(saved.records[0].id, 'flare:f1');
  assert.deepEqual(saved.families, ['flare']);
  const again = new EventLedger(JSON.parse(JSON.stringify(saved)));
  assert.deepEqual(again.save(), saved);
  assert.deepEqual(again.ingest(snap(T + 60, { flares: rows.slice(1) }), T + 60), [], 'nothing new after a reload');
  const hostile = new EventLedger({ records: [{ id: 'x', family: '__proto__', version: 1, announced: 1 }, 5, null], families: ['constructor', 'cme'] });
  assert.deepEqual(hostile.save(), { records: [], families: ['cme'] });
});

test('storm levels: priority and texts, a change of G is a revision', () => {
  const ledger = new EventLedger();
  ledger.ingest(snap(T, { g: 1 }), T);
  const [event] = ledger.ingest(snap(T + 700, { g: 4 }), T + 700);
  assert.equal(event.priority, 4);
  assert.equal(event.title, 'G4 geomagnetic conditions');
  assert.ok(event.text.startsWith('NOAA level: G1 → G4. NOAA reports G4.'));
  const [eased] = eventCandidates(snap(T, { g: 0 }), T);
  assert.equal(eased.title, 'Geomagnetic conditions have eased');
  assert.deepEqual(eventCandidates(snap(T, { g: 2.5 }), T), []);
});

test('meaningful, per family', () => {
  const cases = [
    ['cme speed 99', 'cme', { speed: 800 }, { speed: 899 }, false],
    ['cme speed 100', 'cme', { speed: 800 }, { speed: 900 }, true],
    ['cme speed from null', 'cme', { speed: null }, { speed: 2000 }, false],
    ['cme latitude 10', 'cme', { latitude: 0 }, { latitude: -10 }, true],
    ['cme width 9', 'cme', { width: 30 }, { width: 39 }, false],
    ['cme arrival appears', 'cme', { arrival: null }, { arrival: T }, true],
    ['cme arrival goes', 'cme', { arrival: T }, { arrival: null }, true],
    ['cme arrival 1799', 'cme', { arrival: T }, { arrival: T + 1799 }, false],
    ['cme arrival 1800', 'cme', { arrival: T }, { arrival: T - 1800 }, true],
    ['storm same', 'storm', { g: 2 }, { g: 2 }, false],
    ['storm other', 'storm', { g: 2 }, { g: 3 }, true],
    ['wind 119', 'wind', { speed: 400, bz: 1 }, { speed: 519, bz: -7.9 }, false],
    ['wind 120', 'wind', { speed: 400, bz: 1 }, { speed: 520, bz: 1 }, true],
    ['wind bz south', 'wind', { speed: 400, bz: 0 }, { speed: 400, bz: -8 }, true],
    ['wind bz back', 'wind', { speed: 400, bz: -9 }, { speed: 400, bz: 0 }, true],
    ['flare class', 'flare', { class: 'M1' }, { class: 'M2' }, true],
    ['flare same', 'flare', { class: 'M1' }, { class: 'M1' }, false],
    ['aurora small', 'aurora', { coverage: 0.1 }, { coverage: 0.134 }, false],
    ['aurora 35 %', 'aurora', { coverage: 0.1 }, { coverage: 0.135 }, true],
    ['aurora from 0', 'aurora', { coverage: 0 }, { coverage: 0.0001 }, true],
    ['holes 99', 'holes', { area: 200, polarity: null }, { area: 299, polarity: null }, false],
    ['holes 30 %', 'holesHv', { area: 1000, polarity: null }, { area: 1300, polarity: null }, true],
    ['holes polarity', 'holesLocal', { area: 1000, polarity: 'positive' }, { area: 1000, polarity: 'negative' }, true],
    ['unknown', 'constructor', { a: 1 }, { a: 2 }, false],
  ];
  for (const [what, family, a, b, expected] of cases) assert.equal(meaningful(record(family, a), record(family, b)), expected, what);
});

test('describeRevision, per family', () => {
  const cases = [
    ['cme', { speed: 800, longitude: 10, latitude: 0, width: 30, arrival: null }, { speed: 900, longitude: 10, latitude: -12, width: 30, arrival: T },
      `Launch speed: 800 → 900 km/s. Latitude: 0 → -12°. Earth-arrival forecast: previously unavailable → ${new Date(T * 1000).toISOString()}. Arrival remains unconfirmed.`],
    ['cme', { arrival: T }, { arrival: null },
      'The latest analysis no longer supplies the previous Earth-arrival forecast. This reduces the available forecast information; it does not by itself confirm a miss.'],
    ['storm', { g: 3 }, { g: 1 }, 'NOAA level: G3 → G1.'],
    ['wind', { speed: 400.4, bz: 1.26 }, { speed: 560.6, bz: -8.04 }, 'L1 speed: 400 → 561 km/s; Bz: 1.3 → -8.0 nT. The change is observed here; no causal link to a named CME is assumed.'],
    ['flare', { class: 'M9' }, { class: 'X1' }, 'Catalogue flare class: M9 → X1. The source does not explain the reason for this revision.'],
    ['aurora', { coverage: 0.01234 }, { coverage: 0.02 },
      'Area-weighted fraction of the global grid at values ≥50: 1.23% → 2.00%. This is a derived comparison of compatible OVATION grids, not measured ground visibility.'],
    ['holes', { area: 100 }, { area: 900 }, 'The source has revised its analysis. The reason for the revision is not supplied.'],
  ];
  for (const [family, a, b, text] of cases) assert.equal(describeRevision(record(family, a), record(family, b)), text, family);
});

test('aurora coverage is weighted by the cosine of latitude', () => {
  const grid = new Uint8Array(65160);
  // The equator row full at 50, the row at 60° full at 100: weights 1 and 0.5.
  for (let c = 0; c < 360; c += 1) {
    grid[90 * 360 + c] = 50;
    grid[150 * 360 + c] = 100;
    grid[30 * 360 + c] = 49;
  }
  let total = 0;
  for (let r = 0; r < 181; r += 1) total += Math.cos(((r - 90) * Math.PI) / 180);
  assert.ok(Math.abs(auroraCoverage(grid) - 1.5 / total) < 1e-12);
  const encoded = Buffer.from(grid).toString('base64');
  const feeds = { aurora: { data: { t: T - 600, forecast: T, encoding: 'u8-base64-latlon-360x181', grid: encoded }, checked: T - 60 } };
  const cache = { grid: null, coverage: 0 };
  const [event] = eventCandidates({ feeds }, T, cache);
  assert.equal(event.id, 'aurora:ovation');
  assert.equal(event.details.coverage, cache.coverage);
  cache.coverage = 0.5;
  assert.equal(eventCandidates({ feeds }, T, cache)[0].details.coverage, 0.5, 'one measure per grid');
  assert.deepEqual(eventCandidates({ feeds }, T + 7200), [], 'no longer available');
});
