// Frame time of the Pulse view beside a bare three.js textured sphere, both in
// the same chromium (SwiftShader) run. Prints the median frame times and the ratio.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage } from '../../tests/pages/testing/pulse_harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const rounds = Number(process.env.BENCH_ROUNDS ?? 3);
const seconds = Number(process.env.BENCH_SECONDS ?? 6);
const overrides = new Map([
  ['/bench/reference.html', { file: join(here, 'reference.html') }],
  ['/bench/reference.js', { file: join(here, 'reference.js') }],
  ['/bench/reference.css', { file: join(here, 'reference.css') }],
]);
const STATE = { enabled: true, availableRecipients: 2, preferences: null, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [] };

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Frame times of the page in ms, sampled by its own animation frames.
async function measure(browser, path, unlock) {
  const h = await openPage(browser, path, {
    overrides,
    commands: { pulse_access: () => ({ authorized: true, subject: 'a'.repeat(64) }), pulse_state: () => STATE },
  });
  if (unlock) await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await h.page.waitForTimeout(1500);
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
  await h.close();
  return median(times);
}

const browser = await launch();
const ours = [];
const reference = [];
for (let i = 0; i < rounds; i += 1) {
  reference.push(await measure(browser, '/bench/reference.html', false));
  ours.push(await measure(browser, '/pulse/index.html', true));
}
await browser.close();
const o = median(ours);
const r = median(reference);
console.log(`${'case'.padEnd(44)} ${'ours ms'.padStart(9)} ${'ref ms'.padStart(9)} ${'ratio'.padStart(6)} goal`);
console.log(`${'Pulse view frame vs bare textured sphere'.padEnd(44)} ${o.toFixed(2).padStart(9)} ${r.toFixed(2).padStart(9)} ${(o / r).toFixed(2).padStart(6)} <= 2`);
