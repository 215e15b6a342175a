// Frames of the space view beside the Pulse Earth view, all in the same
// chromium (SwiftShader) run at 1200 x 800: frames per second, median and 95th
// percentile frame interval and script time per frame of each view, then each
// scenario's figures beside its goal. BENCH_ONLY=name[,name] runs only those
// scenarios (views, low, physical, film); the Pulse view is always measured.
import { launch } from '../../tests/pages/testing/pulse_harness.mjs';
import { frames, median, open } from './page.mjs';
import * as views from './scenarios/views.mjs';
import * as low from './scenarios/low-quality.mjs';
import * as physical from './scenarios/physical.mjs';
import * as film from './scenarios/film.mjs';

const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const SCENARIOS = [views, low, physical, film];
const only = new Set((process.env.BENCH_ONLY ?? '').split(',').map((s) => s.trim()).filter(Boolean));
const chosen = SCENARIOS.filter((s) => only.size === 0 || only.has(s.name));
for (const name of only) if (!SCENARIOS.some((s) => s.name === name)) throw new Error(`BENCH_ONLY: no scenario ${name}`);

const reference = { key: 'pulse', label: 'Pulse Earth view (reference)', open: (browser) => open(browser) };
const measured = [reference, ...chosen.flatMap((s) => s.views ?? [])];
const results = new Map(measured.map((v) => [v.key, []]));

const browser = await launch();
for (let i = 0; i < rounds; i += 1) {
  for (const view of measured) {
    const run = await view.open(browser);
    const measure = await frames(run, seconds * 1000);
    const note = await view.close?.(run);
    if (note) measure.note = note;
    results.get(view.key).push(measure);
    await run.h.close();
  }
}
const extra = new Map();
for (const s of chosen) if (s.once) extra.set(s.name, await s.once(browser));
await browser.close();

const pick = (key, member) => median(results.get(key).map((r) => r[member]));
// The median over rounds of a view's median frame interval over another's in the same round.
// Judged at the two decimals it is printed with: the intervals are whole vsync
// periods read through a coarsened clock, so 8 periods over 4 can read 2.003.
const ratio = (key, over) => Math.round(100 * median(results.get(key).map((r, i) => r.median / results.get(over)[i].median))) / 100;

console.log(`${rounds} round(s) of ${seconds} s a view, 1200 x 800, chromium (SwiftShader); medians over rounds`);
console.log(`${'view'.padEnd(34)} ${'fps'.padStart(6)} ${'median ms'.padStart(10)} ${'p95 ms'.padStart(8)} ${'script ms/frame'.padStart(16)}`);
for (const { key, label } of measured)
  console.log(`${label.padEnd(34)} ${pick(key, 'fps').toFixed(1).padStart(6)} ${pick(key, 'median').toFixed(2).padStart(10)} ${pick(key, 'p95').toFixed(2).padStart(8)} ${pick(key, 'script').toFixed(2).padStart(16)}`);
const table = SCENARIOS.flatMap((s) =>
  chosen.includes(s) ? s.rows({ ratio, results }, extra.get(s.name)).map(([name, value, goal, met]) => [name, value, goal, met === null ? 'figure' : met ? 'met' : 'MISSED']) : [[`${s.name}: (not chosen in BENCH_ONLY)`, '-', '-', 'not run']],
);
const width = Math.max(60, ...table.map(([name]) => name.length));
console.log(`${'case'.padEnd(width)} ${'value'.padStart(9)} ${'goal'.padStart(9)}  result`);
for (const [name, value, goal, result] of table) console.log(`${name.padEnd(width)} ${value.padStart(9)} ${goal.padStart(9)}  ${result}`);
