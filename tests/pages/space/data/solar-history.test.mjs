// Replay of a snapshot at a chosen moment, the CME rules and the bundled storms.
import test from 'node:test';
import assert from 'node:assert/strict';
import { atTime, modelFor, cmeStatus } from '../../../../ui/space/data/solar-history.js';
import { simulateCme, cmeAnalysisSamples, SIMULATION_NOTICE } from '../../../../ui/space/data/cme-simulation.js';
import { createCmeLabels, cmeDisplayName } from '../../../../ui/space/data/cme-labels.js';
import { readFileSync } from 'node:fs';
import { stormSnapshot, stormById } from '../../../../ui/space/data/storm-history.js';
import { fresh, metric } from '../../../../ui/space/data/solar-data.js';
import { generatedFile } from '../../testing/page_harness.mjs';

const T = 1_750_000_000;

const snapshot = () => ({
  now: T,
  bytes: 7,
  feeds: {
    mag: { data: [{ t: T - 7200, bz: 1 }, { t: T - 60, bz: -4 }, { t: null, bz: 9 }], checked: T, error: null },
    wind: { data: { t: T }, checked: T },
    forecast: {
      data: [{ t: T + 3600, kp: 5 }], checked: T - 60, error: 'NOAA HTTP 503',
      history: [{ at: T - 20000, data: [{ t: T - 10000, kp: 3 }] }, { at: T - 10000, data: [] }],
    },
    cme: {
      checked: T,
      data: [
        { id: 'early', start: T - 9000, updated: T - 8000, speed: 900, longitude: 10, latitude: 5, halfAngle: 30, referenceTime: T - 8500 },
        { id: 'late-analysis', start: T - 7000, updated: T - 100, speed: 700, longitude: 0, latitude: 0, halfAngle: 20, referenceTime: T - 6000 },
        { id: 'future', start: T + 10 },
      ],
    },
    models: { data: [{ completed: T - 5000, cmeIds: ['early'] }, { completed: T + 5, cmeIds: ['early'] }] },
  },
});

test('atTime cuts rows, catalogues and replayed samples to the time', () => {
  const at = T - 3000;
  const cut = atTime(snapshot(), at, false);
  assert.equal(cut.selectedTime, at);
  assert.equal(cut.live, false);
  assert.equal(cut.bytes, 7);
  assert.deepEqual(cut.feeds.mag.data, [{ t: T - 7200, bz: 1 }], 'a row stamped null is not before the time');
  assert.deepEqual(cut.feeds.wind.data, [], 'object data of a row feed becomes empty');
  assert.deepEqual(cut.feeds.cme.data.map((r) => r.id), ['early', 'late-analysis']);
  const hidden = cut.feeds.cme.data[1];
  assert.deepEqual([hidden.speed, hidden.longitude, hidden.latitude, hidden.halfAngle, hidden.analysisUnavailable], [null, null, null, null, true]);
  assert.equal(simulateCme(hidden, at), null, 'an analysis published later shows no illustration');
  assert.deepEqual(cut.feeds.models.data, [{ completed: T - 5000, cmeIds: ['early'] }]);
  assert.deepEqual(cut.feeds.forecast.data, [{ t: T - 10000, kp: 3 }], 'the newest non-empty sample not after the time');
  assert.deepEqual([cut.feeds.forecast.checked, cut.feeds.forecast.replay, cut.feeds.forecast.error], [T - 20000, true, null]);
  for (const feed of Object.values(cut.feeds)) assert.equal(feed.replay, true);
  const source = snapshot();
  atTime(source, at, false);
  assert.deepEqual(source, snapshot(), 'the snapshot itself is left as it was');
});

test('a replayed forecast before its first sample has no data and is not fresh', () => {
  const cut = atTime(snapshot(), T - 30000, false);
  assert.equal(cut.feeds.forecast.data, null);
  assert.equal(fresh(cut.feeds.forecast, 'forecast', T - 30000), false);
});

test('live: other feeds pass unchanged and errors stay', () => {
  const source = snapshot();
  const cut = atTime(source, T, true);
  assert.equal(cut.feeds.forecast, source.feeds.forecast);
  assert.equal(cut.feeds.cme.data[1].speed, 700);
  assert.equal(cut.feeds.mag.replay, false);
});

test('an unfresh Kp is replaced by a fresh three-hour Kp', () => {
  const source = { feeds: { kp: { data: [{ t: T - 4000, kp: 2 }] }, kp3h: { data: [{ t: T - 5000, kp: 6 }] } } };
  const cut = atTime(source, T, true);
  assert.deepEqual([cut.feeds.kp.kind, cut.feeds.kp.ageLimit], ['estimated3h', 14400]);
  assert.equal(metric(cut.feeds, 'kp', 'kp', T).value, 6);
  const freshKp = atTime({ feeds: { ...source.feeds, kp: { data: [{ t: T - 60, kp: 2 }] } } }, T, true);
  assert.equal(freshKp.feeds.kp.kind, undefined);
});

test('modelFor and cmeStatus: catalog first, completed by the time', () => {
  const feeds = { models: { data: [{ completed: T - 100, cmeIds: ['a', 'b'], arrival: T + 7200 }] } };
  const cme = { id: 'a', start: T - 9000, models: [{ completed: T - 100, arrival: T + 1 }, { completed: T + 50, arrival: T + 99 }] };
  assert.equal(modelFor(cme, feeds, T), feeds.models.data[0], 'the dedicated catalog wins a tie');
  const status = cmeStatus(cme, feeds, T);
  assert.deepEqual([status.arrival, status.shared, status.earthDirected, status.arrivalPending, status.arrivalPassed], [T + 7200, true, true, true, false]);
  assert.deepEqual([status.position, status.reason], [null, 'Position unavailable']);

  const ownOnly = { id: 'c', start: T - 9000, models: [{ completed: T - 50, arrival: T - 10 }] };
  assert.equal(cmeStatus(ownOnly, {}, T).previouslyEarthDirected, true);
  assert.equal(cmeStatus(ownOnly, {}, T).arrivalPassed, true);
  assert.equal(cmeStatus(ownOnly, {}, T - 60).previouslyEarthDirected, false, 'not yet completed');
  assert.equal(cmeStatus({ id: 'd', priorEarthForecastAt: T - 1 }, {}, T).previouslyEarthDirected, true);

  const superseded = { id: 'e', status: 'analyzed', arrival: null, updated: T - 10, models: [{ completed: T - 100, arrival: T + 500 }] };
  const s = cmeStatus(superseded, {}, T);
  assert.deepEqual([s.forecastSuperseded, s.arrival, s.earthDirected, s.previouslyEarthDirected], [true, null, false, true]);
});

test('simulateCme: the latest usable analysis within a week of the start', () => {
  const base = { id: 'x', start: T, speed: 1000, longitude: 0, latitude: 0, halfAngle: 30, referenceTime: T + 600 };
  const now = T + 3600;
  const sim = simulateCme(base, now);
  assert.ok(Math.abs(sim.distance - (0.1 + 3000 * 1000 / 149597870.7)) < 1e-12);
  assert.deepEqual([sim.coneMiss, sim.illustrative, sim.analysisCount], [false, true, 1]);
  assert.equal(simulateCme(base, T + 604801), null, '604,801 s after the start');
  assert.ok(simulateCme(base, T + 604800));
  assert.equal(simulateCme({ ...base, longitude: 60 }, now).coneMiss, true);
  assert.equal(simulateCme({ ...base, speed: 5001 }, now), null);
  const analyses = { id: 'y', start: T, analyses: [
    { referenceTime: T + 100, speed: 500, longitude: 0, latitude: 0, halfAngle: 10, updated: T + 200 },
    { referenceTime: T + 100, speed: 800, longitude: 5, latitude: 0, halfAngle: 10, updated: T + 900 },
    { referenceTime: T + 100, speed: 800, longitude: 5, latitude: 0, halfAngle: 10, updated: T + 900 },
    { referenceTime: T + 100, speed: 900, longitude: 5, latitude: 0, halfAngle: 10, updated: T + 99999 },
  ] };
  assert.equal(simulateCme(analyses, T + 1000).speed, 800, 'an analysis updated later is not yet known');
  assert.equal(cmeAnalysisSamples(analyses, T + 1000).length, 2, 'duplicates dropped');
  assert.match(SIMULATION_NOTICE, /^Illustrative position/);
});

const memoryStorage = () => {
  const map = new Map();
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), map };
};

test('CME labels: thirty slots, kept while among the thirty newest', () => {
  const storage = memoryStorage();
  const events = Array.from({ length: 30 }, (_, i) => ({ id: `c${String(i).padStart(2, '0')}`, start: T + i }));
  const label = createCmeLabels(storage);
  const first = label(events, true);
  assert.equal(first.get('c00'), 'CME 01');
  assert.equal(first.get('c29'), 'CME 30');
  const more = [...events, { id: 'c30', start: T + 30 }];
  const second = createCmeLabels(storage)(more, true);
  assert.equal(second.get('c00'), 'c00', 'the oldest of 31 loses its label');
  assert.equal(second.get('c30'), 'CME 01', 'the newest takes the freed slot');
  assert.equal(second.get('c15'), 'CME 16', 'the others keep their numbers');
  assert.equal(cmeDisplayName('c30', storage), 'CME 01');
  assert.equal(cmeDisplayName('c00', storage), 'CME · c00');
  const stored = JSON.parse(storage.map.get('cv-cme-labels-v1'));
  assert.deepEqual([stored.next, stored.latest, stored.slots.length], [1, T + 30, 30]);
});

test('CME labels survive bad storage', () => {
  for (const text of ['{', '"x"', '{"slots": 5, "next": 45}', '{"slots": [1, 2], "next": 2.5}']) {
    const storage = memoryStorage();
    storage.setItem('cv-cme-labels-v1', text);
    assert.equal(createCmeLabels(storage)([{ id: 'a', start: 1 }], true).get('a'), 'CME 01', text);
  }
  const refusing = { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } };
  assert.equal(createCmeLabels(refusing)([{ id: 'a', start: 1 }, { id: 'b' }], true).get('a'), 'CME 01');
  assert.equal(createCmeLabels(memoryStorage())([{ id: 'a', start: 1 }], false).get('a'), 'a', 'nothing assigned');
});

const storm = {
  id: 'may2024', name: 'May 2024', start: T, end: T + 4 * 3600,
  rows: [1, 2, 3, 4].map((h) => ({
    t: T + h * 3600, bx: 1, by: 2, bz: -h * 10, bt: 20, temperature: 1e5, density: 10, speed: 700 + h,
    kp: h < 3 ? 8.67 : 9, kpT: T + (h < 3 ? 3 : 6) * 3600, dst: h === 4 ? null : -300,
  })),
};

test('stormSnapshot: the archive as feeds up to the time', () => {
  assert.equal(stormSnapshot(storm, T - 1, '2025-01-02'), null);
  assert.equal(stormSnapshot(storm, T + 4 * 3600 + 1, '2025-01-02'), null);
  const snap = stormSnapshot(storm, T + 3 * 3600, '2025-01-02');
  assert.equal(snap.archive, 'May 2024');
  assert.deepEqual(snap.feeds.wind.data.map((r) => r.speed), [701, 702, 703]);
  assert.deepEqual(Object.keys(snap.feeds.mag.data[0]), ['t', 'bx', 'by', 'bz', 'bt']);
  assert.deepEqual(snap.feeds.kp.data, [{ t: T + 3 * 3600, kp: 8.67 }], 'one row per interval that ended');
  assert.deepEqual([snap.feeds.kp.kind, snap.feeds.kp.ageLimit, snap.feeds.kp.classification], ['estimated3h', 14400, 'DERIVED three-hour index']);
  assert.equal(snap.feeds.dst.source, 'Dst not bundled: WDC Kyoto does not allow its redistribution');
  for (const feed of Object.values(snap.feeds)) {
    assert.equal(feed.checked, Date.UTC(2025, 0, 2) / 1000);
    assert.equal(feed.replay, true);
  }
  assert.deepEqual([snap.feeds.wind.ageLimit, snap.feeds.mag.source, snap.feeds.wind.source, snap.feeds.kp.source], [3600,
    'OMNI data: NASA/GSFC Space Physics Data Facility OMNIWeb (public domain) · OMNI2 GSM hourly field',
    'OMNI data: NASA/GSFC Space Physics Data Facility OMNIWeb (public domain) · OMNI2 hourly near-Earth archive',
    'Kp index: GFZ German Research Centre for Geosciences, Matzka et al. 2021, CC BY 4.0 · via NASA OMNI2']);
  assert.equal(stormSnapshot(storm, T + 3600, '2025-02-30').feeds.wind.checked, null, 'not a date');
  const end = stormSnapshot(storm, T + 4 * 3600, '2025-01-02');
  assert.equal(end.feeds.dst.data[3].dst, null);
  assert.equal(metric(atTime(end, T + 4 * 3600, false).feeds, 'mag', 'bz', T + 4 * 3600).value, -40, 'replays through atTime');
});

test('the shipped archive holds both storms; a made-up one is found by id', () => {
  const shipped = JSON.parse(readFileSync(generatedFile('pulse/assets/historic-storms-omni.json'), 'utf8'));
  assert.deepEqual(Object.keys(shipped), ['source', 'retrieved', 'documentation', 'timeConvention', 'storms']);
  assert.equal(stormById(shipped, 'may2024').name, 'May 2024');
  assert.equal(stormById(shipped, 'march1989').name, 'March 1989');
  const archive = { ...shipped, storms: [{ ...storm, source: 'made up', sourceSha256: 'a'.repeat(64) }] };
  assert.equal(stormById(archive, 'may2024').name, 'May 2024');
  for (const [name, bad] of [
    ['unknown id', [archive, 'march1989']],
    ['id of another shape', [archive, '__proto__']],
    ['no date', [{ ...archive, retrieved: 'yesterday' }, 'may2024']],
    ['ends before it starts', [{ ...archive, storms: [{ ...archive.storms[0], end: T - 1 }] }, 'may2024']],
    ['bad digest', [{ ...archive, storms: [{ ...archive.storms[0], sourceSha256: 'xyz' }] }, 'may2024']],
  ]) assert.equal(stormById(...bad), null, name);
});
