// Cutting a full solar_state snapshot to a moment (atTime) and the provenance
// of every feed, beside JSON.parse of the same reply text in the same run.
// The page does both once per selected moment; the goal is at most 1× the parse.
import { writeFileSync } from 'node:fs';
import { atTime } from '../../ui/space/data/solar-history.js';
import { provenance } from '../../ui/space/data/science.js';

const NOW = 1_750_000_000;
const MINUTE = 60;

function series(count, row) {
  return Array.from({ length: count }, (_, i) => ({ t: NOW - (count - 1 - i) * MINUTE, ...row(i) }));
}

function feed(data, extra = {}) {
  return { bytes: 1000, checked: NOW - 30, data, error: null, etag: null, failures: 0, fetched: NOW - 30, history: [], modified: null, next: NOW + 60, ...extra };
}

function snapshotText() {
  const history = Array.from({ length: 24 }, (_, i) => ({ at: NOW - (24 - i) * 3600, data: [{ t: NOW - (24 - i) * 3600, kp: i % 9 }] }));
  const aurora = [];
  for (let lon = 0; lon < 360; lon += 1) for (let lat = -90; lat <= 90; lat += 1) aurora.push([lon, lat, (lon * 7 + lat * 3) % 11]);
  const cmes = Array.from({ length: 141 }, (_, i) => ({
    id: `2025-06-${String((i % 28) + 1).padStart(2, '0')}T00:00:00-CME-${String(i).padStart(3, '0')}`,
    start: NOW - (141 - i) * 7200, updated: NOW - (141 - i) * 7000, speed: 400 + i, longitude: (i % 90) - 45, latitude: (i % 40) - 20,
    halfAngle: 10 + (i % 40), referenceTime: NOW - (141 - i) * 7100, status: 'analyzed', arrival: null, models: [{ completed: NOW - (141 - i) * 6000, arrival: null }],
  }));
  const feeds = {
    mag: feed(series(1440, (i) => ({ bx: Math.sin(i), by: Math.cos(i), bz: Math.sin(i / 7) * 5, bt: 6, lat: 1, lon: 2 }))),
    wind: feed(series(1440, (i) => ({ speed: 400 + (i % 50), density: 5 + (i % 3), temperature: 1e5 }))),
    xray: feed(series(1440, (i) => ({ flux: 1e-6 * (1 + (i % 5)), band: '0.1-0.8nm' }))),
    kp: feed(series(1440, (i) => ({ kp: (i % 27) / 3 }))),
    kp3h: feed(series(1440, (i) => ({ kp: (i % 27) / 3 })), { kind: 'estimated3h' }),
    dst: feed(series(1440, (i) => ({ dst: -(i % 100) }))),
    enlil: feed(series(1440, (i) => ({ speed: 420 + (i % 30), density: 4 }))),
    aurora: feed({ t: NOW - 600, forecast: NOW + 1800, coordinates: aurora }, { history }),
    forecast: feed(series(56, (i) => ({ kp: (i % 27) / 3, observed: 'predicted' })), { history }),
    scales: feed({ t: NOW - 60, g: 1, r: 0, s: 0 }, { history }),
    regions: feed(series(30, (i) => ({ region: 13000 + i, location: 'N12W05', area: 100 }))),
    flare: feed(series(40, (i) => ({ classType: 'M1.5', location: 'N12W05', id: `f${i}` }))),
    cme: feed(cmes),
    models: feed(Array.from({ length: 141 }, (_, i) => ({ completed: NOW - i * 5000, cmeIds: [cmes[i].id], arrival: NOW + i * 100 }))),
    holes: feed(series(12, (i) => ({ id: `h${i}`, polygon: [[1, 2], [3, 4], [5, 6]] }))),
  };
  return JSON.stringify({ now: NOW, feeds, bytes: 123456, requests: 789 });
}

const text = snapshotText();
const time = NOW - 3 * 3600;

function parse() {
  return JSON.parse(text);
}

function replay(snapshot) {
  const cut = atTime(snapshot, time, false);
  let n = 0;
  for (const [key, entry] of Object.entries(cut.feeds)) n += provenance(entry, key, time).sampleTime === null ? 0 : 1;
  return n;
}

function measure(fn, calls) {
  for (let i = 0; i < 5; i += 1) fn();
  const start = process.hrtime.bigint();
  for (let i = 0; i < calls; i += 1) fn();
  return Number(process.hrtime.bigint() - start) / calls / 1e9;
}

// BENCH_ROUNDS (3) rounds of BENCH_RUNS (2) runs of each side, the side that
// goes first turning from round to round, so that a slower stretch of the
// machine weighs on both alike. A run is the mean of 40 calls.
const snapshot = parse();
const calls = 40;
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const runs = Number(process.env.BENCH_RUNS ?? 2);
const sides = [
  { name: 'replay', fn: () => replay(snapshot), times: [] },
  { name: 'parse', fn: parse, times: [] },
];
for (let round = 0; round < rounds; round += 1) {
  for (const side of round % 2 ? [...sides].reverse() : sides) for (let run = 0; run < runs; run += 1) side.times.push(measure(side.fn, calls));
}
console.log(`reply text: ${(text.length / 1e6).toFixed(2)} MB`);
writeFileSync(
  process.argv[2],
  JSON.stringify({
    note: `${rounds} alternated rounds of ${runs} runs per side, a run the mean of ${calls} calls`,
    rows: [{ case: 'atTime + provenance of every feed', ours: sides[0].times, reference_label: 'JSON.parse', reference: sides[1].times, goal: 1 }],
  }),
);
