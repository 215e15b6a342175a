// Frame time of the Pulse view beside a bare three.js textured sphere, both in
// the same chromium (SwiftShader) run: BENCH_ROUNDS (3) rounds, the page that
// goes first turning from round to round; in each round each page is opened
// once and measured BENCH_RUNS (2) times for BENCH_SECONDS (4) each. A run's
// figure is its median frame time; writes the runs to the file named by the
// first argument for the runner's table.
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage } from '../../tests/pages/testing/pulse_harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const runs = Number(process.env.BENCH_RUNS ?? 2);
const seconds = Number(process.env.BENCH_SECONDS ?? 4);
const overrides = new Map([
  ['/bench/reference.html', { file: join(here, 'reference.html') }],
  ['/bench/reference.js', { file: join(here, 'reference.js') }],
  ['/bench/reference.css', { file: join(here, 'reference.css') }],
]);
const STATE = { enabled: true, availableRecipients: 2, preferences: null, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [] };

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Median frame times of the page in ms, one per run, sampled by its own animation frames.
async function measure(browser, path, unlock) {
  const h = await openPage(browser, path, {
    overrides,
    commands: { pulse_access: () => ({ authorized: true, subject: 'a'.repeat(64) }), pulse_state: () => STATE },
  });
  if (unlock) await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await h.page.waitForTimeout(1500);
  const medians = [];
  for (let run = 0; run < runs; run += 1) {
    const times = await h.page.evaluate(
      (ms) =>
        new Promise((resolve) => {
          const canvas = document.querySelector('canvas');
          const out = [];
          let last = 0;
          const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
          const end = performance.now() + ms;
          function tick(now) {
            // A frame counts when the page drew into its canvas in it.
            gl.finish();
            if (last) out.push(now - last);
            last = now;
            if (now < end) requestAnimationFrame(tick);
            else resolve(out);
          }
          requestAnimationFrame(tick);
        }),
      seconds * 1000,
    );
    medians.push(median(times));
  }
  await h.close();
  return medians;
}

const browser = await launch();
const sides = [
  { path: '/pulse/index.html', unlock: true, times: [] },
  { path: '/bench/reference.html', unlock: false, times: [] },
];
for (let i = 0; i < rounds; i += 1) {
  for (const side of i % 2 ? sides : [...sides].reverse()) side.times.push(...(await measure(browser, side.path, side.unlock)));
}
await browser.close();
const toSeconds = (list) => list.map((ms) => ms / 1000);
writeFileSync(
  process.argv[2],
  JSON.stringify({
    note: `${rounds} alternated rounds of ${runs} runs of ${seconds} s per page; a run's median frame time`,
    rows: [{ case: 'Pulse view frame', ours: toSeconds(sides[0].times), reference_label: 'bare sphere', reference: toSeconds(sides[1].times), goal: 2 }],
  }),
);
