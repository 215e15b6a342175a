// Frames of the space view beside the Pulse Earth view, all in the same
// chromium (SwiftShader) run at 1200 x 800: frames per second, median and 95th
// percentile frame interval and script time per frame of each view, then each
// scenario's figures beside its goal. BENCH_ROUNDS (2) rounds, the order of the
// views turning by one from round to round; in each round every view is opened
// once and measured BENCH_RUNS (2) times for BENCH_SECONDS (4) each. A frame
// ratio is the least median interval of a view over its reference view's.
// BENCH_ONLY=name[,name] runs only those scenarios (views, low, physical,
// film); the Pulse view is always measured. The rows go to the file named by
// the first argument, for the runner's table.
import { writeFileSync } from 'node:fs';
import { launch } from '../../tests/pages/testing/pulse_harness.mjs';
import { frames, median, open } from './page.mjs';
import * as views from './scenarios/views.mjs';
import * as low from './scenarios/low-quality.mjs';
import * as physical from './scenarios/physical.mjs';
import * as film from './scenarios/film.mjs';

const rounds = Number(process.env.BENCH_ROUNDS ?? 2);
const runs = Number(process.env.BENCH_RUNS ?? 2);
const seconds = Number(process.env.BENCH_SECONDS ?? 4);
const SCENARIOS = [views, low, physical, film];
const only = new Set((process.env.BENCH_ONLY ?? '').split(',').map((s) => s.trim()).filter(Boolean));
const chosen = SCENARIOS.filter((s) => only.size === 0 || only.has(s.name));
for (const name of only) if (!SCENARIOS.some((s) => s.name === name)) throw new Error(`BENCH_ONLY: no scenario ${name}`);

const reference = { key: 'pulse', label: 'Pulse Earth view (reference)', open: (browser) => open(browser) };
const measured = [reference, ...chosen.flatMap((s) => s.views ?? [])];
const results = new Map(measured.map((v) => [v.key, []]));

// Checked before minutes of frames are spent, not when the rows are written.
if (!process.argv[2]) {
  console.error('usage: node bench/space-view/frame_bench.mjs ROWS.json, then python3 bench/rounds.py --rows ROWS.json (bench/space-view/run.sh does both)');
  process.exit(2);
}
const browser = await launch();
for (let i = 0; i < rounds; i += 1) {
  const shift = i % measured.length;
  for (const view of [...measured.slice(shift), ...measured.slice(0, shift)]) {
    const run = await view.open(browser);
    const list = [];
    for (let r = 0; r < runs; r += 1) list.push(await frames(run, seconds * 1000));
    const note = await view.close?.(run);
    if (note) list[0].note = note;
    results.get(view.key).push(...list);
    await run.h.close();
  }
}
const extra = new Map();
for (const s of chosen) if (s.once) extra.set(s.name, await s.once(browser));
await browser.close();

const pick = (key, member) => median(results.get(key).map((r) => r[member]));
const label = (key) => measured.find((v) => v.key === key).label;
// A view's median frame intervals (s) against another's, for the runner's table.
const compare = (name, key, over, goal) => ({
  case: name,
  ours: results.get(key).map((r) => r.median / 1000),
  reference_label: label(over),
  reference: results.get(over).map((r) => r.median / 1000),
  goal,
});

console.log(`${rounds} round(s) of ${runs} run(s) of ${seconds} s a view, 1200 x 800, chromium (SwiftShader); medians over runs`);
console.log(`${'view'.padEnd(34)} ${'fps'.padStart(6)} ${'median ms'.padStart(10)} ${'p95 ms'.padStart(8)} ${'script ms/frame'.padStart(16)}`);
for (const { key, label: name } of measured)
  console.log(`${name.padEnd(34)} ${pick(key, 'fps').toFixed(1).padStart(6)} ${pick(key, 'median').toFixed(2).padStart(10)} ${pick(key, 'p95').toFixed(2).padStart(8)} ${pick(key, 'script').toFixed(2).padStart(16)}`);
const table = SCENARIOS.flatMap((s) => (chosen.includes(s) ? s.rows({ compare, results }, extra.get(s.name)) : [[`${s.name}: (not chosen in BENCH_ONLY)`, '-', '-', 'not run']]));
writeFileSync(
  process.argv[2],
  JSON.stringify({
    note: `chromium: ${rounds} rounds of ${runs} runs of ${seconds} s per view; a run's median frame interval`,
    rows: table.filter((row) => !Array.isArray(row)),
    figures: table.filter(Array.isArray).map(([name, value, goal, met]) => ({ case: name, value, goal, result: met === null ? 'figure' : met === true ? 'met' : met === false ? 'MISSED' : met })),
  }),
);
