// The CME layers on the real Pulse page: zoomed out into the space view, the
// scene hosts the clouds and the globe places their clocks and the contact cue.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import os from 'node:os';
import { join } from 'node:path';
import { SCREENSHOT_DIR } from '../../testing/page_harness.mjs';
import { launch, openPage, settle, unlockedCommands } from '../../testing/pulse_harness.mjs';

const SHOTS = process.env.UPDATE_SCREENSHOTS === '1' ? SCREENSHOT_DIR : mkdtempSync(join(os.tmpdir(), 'cme-page-shots-'));
const T = 1_750_000_000;

const cme = (id, change = {}) => ({ id, start: T - 86400, referenceTime: T - 80000, updated: T - 70000, speed: 800, longitude: 0, latitude: 0, halfAngle: 30, ...change });
// The dashboard's selected snapshot, a replayed moment with the simulation on.
const snapshot = (time) => ({
  live: false,
  selectedTime: time,
  illustrativeCmes: true,
  feeds: {
    cme: { data: [cme('EARTHWARD'), cme('WEST', { longitude: 60, latitude: 20, halfAngle: 25, speed: 1100 })], checked: T, error: null, replay: true },
    models: { data: [{ id: 'run-1', completed: T - 60000, arrival: T + 5400, cmeIds: ['EARTHWARD'] }], checked: T, error: null, replay: true },
  },
});

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

test('in the space view an Earth-directed cloud carries its clock; the contact notice shows at the arrival', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { ...unlockedCommands() },
  });
  const { page } = h;
  await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await page.mouse.move(780, 400);
  for (let i = 0; i < 12; i += 1) await page.mouse.wheel(0, 600);
  await page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 20000 });
  await page.evaluate((s) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s })), snapshot(T));
  const clock = '.cme-countdown[data-event="EARTHWARD"]';
  await page.waitForSelector(`${clock}:not([hidden])`, { timeout: 20000 });
  assert.equal(await page.textContent(`${clock} .cme-clock-time`), '01:30:00');
  assert.equal(await page.textContent(`${clock} .cme-clock-title`), 'Estimated Earth arrival');
  assert.equal(await page.locator('.cme-countdown[data-event="WEST"]').count(), 0, 'no arrival, no clock');
  await settle(page, 500);
  await page.screenshot({ path: join(SHOTS, 'space-view-cmes.png') });
  // At the modelled arrival the cue's notice comes up; without wind data it says so.
  await page.evaluate((s) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: s })), snapshot(T + 5460));
  await page.waitForSelector('#cme-impact-notice:not([hidden])', { timeout: 20000 });
  assert.equal(await page.textContent('#cme-impact-notice'), 'Model ETA reached · contact effect unavailable: fresh wind / Bz data required.');
  assert.equal(await page.textContent(`${clock} .cme-clock-title`), 'Predicted CME arrival');
  // Back to the Earth: clocks and notice go.
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-solar-camera', { detail: 'pulse' })));
  await page.waitForSelector(`${clock}[hidden]`, { state: 'attached' });
  await page.waitForSelector('#cme-impact-notice[hidden]', { state: 'attached' });
  assert.deepEqual(h.errors, []);
  assert.deepEqual(await h.csp(), []);
  await h.close();
});
