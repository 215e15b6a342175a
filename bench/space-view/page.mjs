// The Pulse page as the scenarios measure it: opened with a stub bridge, zoomed
// out into the space view, fed a snapshot every 10 s as the dashboard hands it
// on, and measured frame by frame with the CDP.
import { readFileSync } from 'node:fs';
import { openPage } from '../../tests/pages/testing/pulse_harness.mjs';
import { fullSnapshot } from './snapshot.mjs';

// The drawn-frame timer both legs run in the page.
const FRAME_TIMER = readFileSync(new URL('./frame_timer.js', import.meta.url), 'utf8');

export const STATE = { enabled: true, availableRecipients: 2, preferences: null, community: null, status: 'Online', events: [], internetReady: true, mining: false, memories: [] };

const sorted = (list) => [...list].sort((a, b) => a - b);
export const quantile = (list, q) => sorted(list)[Math.min(list.length - 1, Math.floor(q * list.length))];
export const median = (list) => quantile(list, 0.5);

export const waitFor = (page, fn, arg) => page.waitForFunction(fn, arg, { timeout: 120000 });

// Chooses `value` in the page's <select id>, as a user does.
export const choose = (page, id, value) =>
  page.evaluate(([i, v]) => {
    const select = document.getElementById(i);
    select.value = v;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, value]);

// Ticks the checkbox `selector` matches, each that is not yet ticked.
export const tick = (page, selector) =>
  page.evaluate((s) => {
    for (const box of document.querySelectorAll(s)) {
      if (box.checked) continue;
      box.checked = true;
      box.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, selector);

// The page at `quality` ("balanced", "low", "ultra") through its own Quality choice.
export const quality = (page, value) => choose(page, 'quality', value);

export const cameraFocus = (page) => page.evaluate(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').focus);

// Opens the unlocked Pulse page; with `space`, zooms out into the space view
// and hands on `make`'s snapshot every 10 s; `layers` ticks every layer.
// `commands` add to the stub bridge; `overrides` replace page files.
export async function open(browser, { space = false, make = fullSnapshot, layers = false, commands = {}, overrides } = {}) {
  const h = await openPage(browser, '/pulse/index.html', {
    overrides,
    commands: {
      pulse_access: () => ({ authorized: true, subject: 'a'.repeat(64) }),
      pulse_state: () => STATE,
      solar_state: () => make(Date.now() / 1000),
      ...commands,
    },
  });
  await waitFor(h.page, () => !document.body.classList.contains('pulse-locked'));
  const cdp = await h.context.newCDPSession(h.page);
  await cdp.send('Performance.enable');
  if (space) {
    await h.page.mouse.move(780, 400);
    for (let i = 0; i < 12; i += 1) await h.page.mouse.wheel(0, 600);
    await waitFor(h.page, () => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1);
    if (layers) await tick(h.page, '.space-layers input[type="checkbox"]');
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
    }, make(Date.now() / 1000));
  }
  await h.page.waitForTimeout(1500);
  return { h, cdp, page: h.page };
}

const scriptSeconds = async (cdp) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'ScriptDuration').value;

// The page's drawn frames over `ms` (frame_timer.js), with the script time per frame.
export async function frames({ page, cdp }, ms) {
  const before = await scriptSeconds(cdp);
  await page.evaluate(FRAME_TIMER);
  const intervals = await page.evaluate((ms) => window.cvDrawnFrames(ms), ms);
  const script = (await scriptSeconds(cdp)) - before;
  const total = intervals.reduce((a, b) => a + b, 0);
  return { fps: (1000 * intervals.length) / total, median: median(intervals), p95: quantile(intervals, 0.95), script: (1000 * script) / intervals.length };
}

export async function heapAfterGc(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  return (await cdp.send('Runtime.getHeapUsage')).usedSize;
}

// The least of three heaps after GC 2 s apart: what the page holds, without a
// poll's snapshot that happens to be in flight at one of them.
export async function settledHeap({ page, cdp }) {
  const heaps = [];
  for (let i = 0; i < 3; i += 1) {
    if (i) await page.waitForTimeout(2000);
    heaps.push(await heapAfterGc(cdp));
  }
  return Math.min(...heaps);
}

// The renderer's held textures and geometries, as the page notes them every
// 2 s: the note is cleared first, so the figures read are of a frame after now.
export async function rendererMemory(page) {
  await page.evaluate(() => delete document.getElementById('performance').dataset.textures);
  await waitFor(page, () => document.getElementById('performance').dataset.textures !== undefined);
  return page.evaluate(() => {
    const line = document.getElementById('performance').dataset;
    return { textures: Number(line.textures), geometries: Number(line.geometries) };
  });
}
