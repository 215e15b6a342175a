// Frames of the space view beside the Pulse Earth view, both in the same
// chromium (SwiftShader) run at 1200 x 800: frames per second, median and 95th
// percentile frame interval, script time per frame, with a full snapshot and
// with every layer on a busy one; then the JS heap after GC at 10 s and at
// 70 s of the space view with a fresh snapshot every 10 s.
import { launch, openPage } from '../../tests/pages/testing/pulse_harness.mjs';
import { busySnapshot, fullSnapshot } from './snapshot.mjs';

const rounds = Number(process.env.BENCH_ROUNDS ?? 1);
const seconds = Number(process.env.BENCH_SECONDS ?? 20);
const heapSeconds = Number(process.env.BENCH_HEAP_SECONDS ?? 70);
const STATE = { enabled: true, availableRecipients: 2, preferences: null, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [] };

const sorted = (list) => [...list].sort((a, b) => a - b);
const quantile = (list, q) => sorted(list)[Math.min(list.length - 1, Math.floor(q * list.length))];
const median = (list) => quantile(list, 0.5);

async function open(browser, space, { make = fullSnapshot, layers = false } = {}) {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: {
      pulse_access: () => ({ authorized: true, subject: 'a'.repeat(64) }),
      pulse_state: () => STATE,
      solar_state: () => make(Date.now() / 1000),
    },
  });
  await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'), null, { timeout: 60000 });
  const cdp = await h.context.newCDPSession(h.page);
  await cdp.send('Performance.enable');
  if (space) {
    await h.page.mouse.move(780, 400);
    for (let i = 0; i < 12; i += 1) await h.page.mouse.wheel(0, 600);
    await h.page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 60000 });
    // The poll's data every 10 s, as the dashboard hands them on.
    const snapshot = make(Date.now() / 1000);
    if (layers)
      await h.page.evaluate(() => {
        for (const box of document.querySelectorAll('.space-layers input[type="checkbox"]')) {
          if (box.checked) continue;
          box.checked = true;
          box.dispatchEvent(new Event('change', { bubbles: true }));
        }
      });
    await h.page.evaluate((s) => {
      const send = () => {
        const shift = Date.now() / 1000 - s.selectedTime;
        const detail = structuredClone(s);
        detail.selectedTime += shift;
        for (const entry of Object.values(detail.feeds)) entry.checked += shift;
        window.dispatchEvent(new CustomEvent('cv-solar-data', { detail }));
      };
      send();
      setInterval(send, 10000);
    }, snapshot);
  }
  await h.page.waitForTimeout(1500);
  return { h, cdp };
}

const scriptSeconds = async (cdp) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;

// Frame intervals in ms over `ms`, each frame finished on the GPU before the next counts.
async function frames({ h, cdp }, ms) {
  const before = await scriptSeconds(cdp);
  const intervals = await h.page.evaluate(
    (ms) =>
      new Promise((resolve) => {
        const canvas = document.querySelector('#space canvas');
        const gl = canvas.getContext('webgl2') ?? canvas.getContext('webgl');
        const out = [];
        let last = 0;
        const end = performance.now() + ms;
        function tick(now) {
          gl.finish();
          if (last) out.push(now - last);
          last = now;
          if (now < end) requestAnimationFrame(tick);
          else resolve(out);
        }
        requestAnimationFrame(tick);
      }),
    ms,
  );
  const script = (await scriptSeconds(cdp)) - before;
  const total = intervals.reduce((a, b) => a + b, 0);
  return { fps: (1000 * intervals.length) / total, median: median(intervals), p95: quantile(intervals, 0.95), script: (1000 * script) / intervals.length };
}

async function heapAfterGc(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

const browser = await launch();
const pulse = [];
const space = [];
const busy = [];
for (let i = 0; i < rounds; i += 1) {
  for (const [list, inSpace, options] of [[pulse, false, {}], [space, true, {}], [busy, true, { make: busySnapshot, layers: true }]]) {
    const run = await open(browser, inSpace, options);
    list.push(await frames(run, seconds * 1000));
    await run.h.close();
  }
}
// The heap: after GC at 10 s and at 70 s of the space view.
const run = await open(browser, true);
const opened = Date.now();
await run.h.page.waitForTimeout(Math.max(0, 10000 - (Date.now() - opened)));
const heap10 = await heapAfterGc(run.cdp);
await run.h.page.waitForTimeout(Math.max(0, heapSeconds * 1000 - (Date.now() - opened)));
const heap70 = await heapAfterGc(run.cdp);
const errors = run.h.errors.length;
await run.h.close();
await browser.close();

const pick = (list, key) => median(list.map((r) => r[key]));
console.log(`${rounds} round(s) of ${seconds} s a view, 1200 x 800, chromium (SwiftShader); medians over rounds`);
console.log(`${'view'.padEnd(34)} ${'fps'.padStart(6)} ${'median ms'.padStart(10)} ${'p95 ms'.padStart(8)} ${'script ms/frame'.padStart(16)}`);
for (const [name, list] of [['Pulse Earth view (reference)', pulse], ['space view, full snapshot', space], ['space view, every layer, busy', busy]])
  console.log(`${name.padEnd(34)} ${pick(list, 'fps').toFixed(1).padStart(6)} ${pick(list, 'median').toFixed(2).padStart(10)} ${pick(list, 'p95').toFixed(2).padStart(8)} ${pick(list, 'script').toFixed(2).padStart(16)}`);
const ratio = median(space.map((r, i) => r.median / pulse[i].median));
const busyRatio = median(busy.map((r, i) => r.median / pulse[i].median));
const growth = (heap70 - heap10) / 1e6;
console.log(`${'case'.padEnd(52)} ${'value'.padStart(9)} ${'goal'.padStart(9)}  result`);
const row = (name, value, goal, met) => console.log(`${name.padEnd(52)} ${value.padStart(9)} ${goal.padStart(9)}  ${met ? 'met' : 'MISSED'}`);
row('space / Pulse median frame interval (ratio)', ratio.toFixed(2), '<= 1.50', ratio <= 1.5);
row('busy layers / Pulse median frame interval (ratio)', busyRatio.toFixed(2), '<= 2.00', busyRatio <= 2);
row(`JS heap after GC, ${heapSeconds} s minus 10 s (MB; ${(heap10 / 1e6).toFixed(1)} MB at 10 s)`, growth.toFixed(2), '<= 1.00', Math.abs(growth) <= 1);
row('page errors during the heap run', String(errors), '0', errors === 0);
for (const name of ['busy layers at low quality (<= 1.25)', 'physical at Earth and at Saturn', 'the film through 360 shots'])
  console.log(`${name.padEnd(52)} ${'-'.padStart(9)} ${'-'.padStart(9)}  not run`);
