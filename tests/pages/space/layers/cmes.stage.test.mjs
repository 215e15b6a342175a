// The CME clouds, arrival clocks, contact cue and eruptions in chromium, driven
// by fixture snapshots on a page that hosts only these layers.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import { join } from 'node:path';
import { launch, openPage, settle } from '../../testing/pulse_harness.mjs';
import { SCREENSHOT_DIR } from '../../testing/page_harness.mjs';
import { harnessOverrides } from '../../testing/cme_harness.mjs';

const SHOTS = process.env.UPDATE_SCREENSHOTS === '1' ? SCREENSHOT_DIR : mkdtempSync(join(os.tmpdir(), 'cme-shots-'));
const T = 1_750_000_000;
const HOUR = 3600;

const cme = (id, change = {}) => ({ id, start: T - 86400, referenceTime: T - 80000, updated: T - 70000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30, ...change });
const run = (ids, arrival, completed = T - 60000) => ({ id: `run-${ids.join('-')}`, completed, arrival, cmeIds: ids });
// A snapshot as the dashboard dispatches it: feeds cut to the time, simulation on.
const snapshot = (time, cmes, models = [], feeds = {}) => ({
  live: false,
  selectedTime: time,
  illustrativeCmes: true,
  feeds: { cme: { data: cmes, checked: T, error: null }, models: { data: models, checked: T, error: null }, ...feeds },
});

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

async function open() {
  const h = await openPage(browser, '/pulse/cme-harness.html', { overrides: harnessOverrides() });
  await h.page.waitForFunction(() => window.__cme !== undefined);
  return h;
}
async function show(h, snap) {
  await h.page.evaluate((s) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s })), snap);
  const frames = await h.page.evaluate(() => window.__cme.frames);
  await h.page.waitForFunction((f) => window.__cme.frames > f + 2, frames);
}
const records = (h) =>
  h.page.evaluate(() => window.__cme.records.map((r) => ({ id: r.id, radius: r.radius, contactRadius: r.contactRadius, eta: r.etaSynchronized, au: r.au })));

test('clouds: a cone missing Earth keeps its catalogue radius, an Earth-directed one meets the nose at its arrival', async () => {
  const h = await open();
  const arrival = T + 2 * HOUR;
  const cmes = [cme('EARTH'), cme('MISS', { longitude: 75, halfAngle: 20 }), cme('SOUTH', { longitude: -20, latitude: -35, halfAngle: 25, speed: 1200 })];
  const models = [run(['EARTH'], arrival), run(['MISS'], arrival)];
  await show(h, snapshot(arrival, cmes, models));
  const [earth, miss, south] = await records(h);
  assert.equal(earth.eta, true);
  assert.ok(Math.abs(earth.radius - earth.contactRadius) < 1e-9, JSON.stringify(earth));
  assert.equal(miss.eta, false);
  const catalogue = 1.45 + ((0.1 + ((arrival - (T - 80000)) * 800) / 149597870.7 - 0.1) * (10.608 - 1.45)) / 0.9;
  assert.ok(Math.abs(miss.radius - catalogue) < 1e-9, `${miss.radius} vs ${catalogue}`);
  assert.equal(south.eta, false);
  // A clock stands beside the Earth-directed cloud.
  await h.page.waitForSelector('.cme-countdown[data-event="EARTH"]:not([hidden])');
  assert.equal(await h.page.textContent('.cme-countdown[data-event="EARTH"] .cme-clock-time'), '00:00:00');
  // An hour earlier: the cloud is on its way and the clock counts down.
  await show(h, snapshot(T + HOUR, cmes, models));
  assert.equal(await h.page.textContent('.cme-countdown[data-event="EARTH"] .cme-clock-time'), '01:00:00');
  assert.match(await h.page.getAttribute('.cme-countdown[data-event="EARTH"]', 'title'), /^EARTH\. Estimated Earth arrival: .* UTC\. No confirmed impact is implied\. ETA-constrained visual interpolation, not a measured trajectory\. Reference magnetopause: current boundary inputs unavailable\. Click for CME information\.$/);
  await settle(h.page, 300);
  await h.page.screenshot({ path: join(SHOTS, 'space-cmes.png') });
  assert.deepEqual(h.errors, []);
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  await h.close();
});

test('clocks: 65 qualifying CMEs get 64 clocks; a click selects; a minimised clock stays so after a reload', async () => {
  const h = await open();
  const cmes = [];
  const models = [];
  for (let i = 0; i < 65; i += 1) {
    const id = `C${String(i).padStart(2, '0')}`;
    cmes.push(cme(id, { longitude: (i % 13) * 12 - 72, latitude: Math.floor(i / 13) * 12 - 24, halfAngle: 15 }));
    models.push(run([id], T + HOUR * (i + 1)));
  }
  const snap = snapshot(T, cmes, models);
  await show(h, snap);
  assert.equal(await h.page.locator('.cme-countdown').count(), 64);
  assert.equal(await h.page.locator('.cme-countdown[data-event="C64"]').count(), 0);
  const selected = h.page.evaluate(() => new Promise((r) => window.addEventListener('cv-cme-select', (e) => r(e.detail), { once: true })));
  const first = '.cme-countdown[data-event="C06"]';
  await h.page.waitForSelector(`${first}:not([hidden])`);
  await h.page.click(`${first} .cme-clock-info`);
  assert.deepEqual(await selected, { id: 'C06' });
  assert.equal(await h.page.getAttribute(`${first} .cme-clock-toggle`, 'aria-label'), 'Minimize CME clock C06');
  await h.page.click(`${first} .cme-clock-toggle`);
  assert.equal(await h.page.getAttribute(`${first} .cme-clock-toggle`, 'aria-label'), 'Restore CME clock C06');
  assert.equal(await h.page.textContent(`${first} .cme-clock-toggle`), '+');
  assert.deepEqual(JSON.parse(await h.page.evaluate(() => localStorage.getItem('cv-cme-clock-visibility-v1'))), { C06: true });
  await h.page.reload();
  await h.page.waitForFunction(() => window.__cme !== undefined);
  await show(h, snap);
  assert.equal(await h.page.getAttribute(first, 'class'), 'cme-countdown minimised');
  assert.equal(await h.page.getAttribute(`${first} .cme-clock-toggle`, 'aria-label'), 'Restore CME clock C06');
  // A session clear hides every clock until the next snapshot.
  await h.page.evaluate(() => window.dispatchEvent(new Event('cv-pulse-session-cleared')));
  await h.page.waitForFunction(() => [...document.querySelectorAll('.cme-countdown')].every((e) => e.hidden));
  await show(h, snap);
  await h.page.waitForSelector(`${first}:not([hidden])`);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the stored clock list keeps its last 512 entries and ignores anything that is not an object', async () => {
  const h = await open();
  const many = {};
  for (let i = 0; i < 600; i += 1) many[`old${i}`] = true;
  await h.page.evaluate((m) => localStorage.setItem('cv-cme-clock-visibility-v1', JSON.stringify(m)), many);
  await h.page.reload();
  await h.page.waitForFunction(() => window.__cme !== undefined);
  await show(h, snapshot(T, [cme('K')], [run(['K'], T + HOUR)]));
  await h.page.click('.cme-countdown[data-event="K"] .cme-clock-toggle');
  const stored = Object.keys(JSON.parse(await h.page.evaluate(() => localStorage.getItem('cv-cme-clock-visibility-v1'))));
  assert.equal(stored.length, 512);
  assert.equal(stored.at(-1), 'K');
  assert.equal(stored[0], 'old89');
  for (const bad of ['[1,2]', '"text"', '{', 'null']) {
    await h.page.evaluate((b) => localStorage.setItem('cv-cme-clock-visibility-v1', b), bad);
    await h.page.reload();
    await h.page.waitForFunction(() => window.__cme !== undefined);
    await show(h, snapshot(T, [cme('K')], [run(['K'], T + HOUR)]));
    assert.equal(await h.page.getAttribute('.cme-countdown[data-event="K"]', 'class'), 'cme-countdown', bad);
  }
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('the contact notice: without wind data, and with a valid response', async () => {
  const h = await open();
  const arrival = T;
  const snap = snapshot(T + 20, [cme('A'), cme('B')], [run(['A', 'B'], arrival)]);
  await show(h, snap);
  const notice = '#cme-impact-notice';
  await h.page.waitForSelector(`${notice}:not([hidden])`);
  assert.equal(await h.page.textContent(notice), 'Model ETA reached · contact effect unavailable: fresh wind / Bz data required.');
  assert.equal(await h.page.getAttribute(notice, 'data-active'), 'true');
  assert.equal(await h.page.getAttribute(notice, 'data-mode'), 'educational');
  assert.equal(await h.page.getAttribute(notice, 'data-age'), '20');
  await h.page.evaluate(() => {
    window.__cme.boundary = { response: { valid: true, pressure: 2.345, bz: -7.26, archive: false }, current: { r0: 9.1, alpha: 0.6 } };
  });
  await h.page.waitForFunction((s) => document.querySelector(s).textContent.startsWith('ILLUSTRATIVE'), notice);
  assert.equal(await h.page.textContent(notice), 'ILLUSTRATIVE CME contact · model ETA, not confirmed · 160s · boundary: L1 pressure 2.35 nPa / Bz -7.3 nT · compressed scale');
  await show(h, snapshot(T + 180, [cme('A'), cme('B')], [run(['A', 'B'], arrival)]));
  await h.page.waitForSelector(`${notice}[hidden]`, { state: 'attached' });
  assert.equal(await h.page.getAttribute(notice, 'data-active'), 'false');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('eruptions before a cloud exists, and no geometry made over ten polls of unchanged data', async () => {
  const h = await open();
  const cmes = [cme('EARTH'), ...Array.from({ length: 10 }, (_, i) => cme(`ERUPT${i}`, { start: T - 120, referenceTime: T + 600, updated: T - 60, longitude: i * 15 - 60, latitude: 10 }))];
  const models = [run(['EARTH'], T + HOUR)];
  await show(h, snapshot(T, cmes, models));
  const eruptions = await h.page.evaluate(() => window.__cme.eruptions.map((r) => r.id));
  assert.deepEqual(eruptions, Array.from({ length: 8 }, (_, i) => `cme:ERUPT${i}`));
  const picked = await h.page.evaluate(() => {
    // Down the plume's own radial line from far out: its sphere is the first met.
    const { position: p, direction: d } = window.__cme.eruptions[3];
    return window.__cme.pickEruption([p.x + 10 * d.x, p.y + 10 * d.y, p.z + 10 * d.z], [p.x, p.y, p.z]);
  });
  assert.equal(picked, 'cme:ERUPT3');
  const before = await h.page.evaluate(() => window.__cme.geometries());
  const counts = [];
  for (let i = 0; i < 10; i += 1) {
    await show(h, JSON.parse(JSON.stringify(snapshot(T, cmes, models))));
    counts.push(await h.page.evaluate(() => window.__cme.geometries()));
  }
  assert.deepEqual(counts, Array(10).fill(before));
  assert.deepEqual(h.errors, []);
  await h.close();
});
