// "Physical proportions" on the real Pulse page: travel through the scene
// host with the observatory's rows, stub solar_ephemeris replies made of
// consistent vectors, and a look at Saturn with its model.
import test from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launch, openPage, settle, unlockedCommands } from '../../testing/pulse_harness.mjs';
import { screenshotDir } from '../../testing/page_harness.mjs';
import { DAY, titanReply } from '../../testing/system_fixtures.mjs';

const SHOTS = screenshotDir('system-page');


let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// The Pulse page zoomed out into the space view, switched to physical proportions.
async function openPhysical(commands = {}) {
  const h = await openPage(browser, '/pulse/index.html', {
    commands: { ...unlockedCommands(), ...commands },
    viewport: { width: 1280, height: 800 },
  });
  const { page } = h;
  await page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  await page.mouse.move(780, 400);
  for (let i = 0; i < 8; i += 1) await page.mouse.wheel(0, 600);
  await page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 30000 });
  await page.evaluate(() => {
    window.__seen = [];
    window.addEventListener('cv-space-missing-position', () => window.__seen.push('cv-space-missing-position'));
    const scale = document.getElementById('space-scale');
    scale.value = 'physical';
    scale.dispatchEvent(new Event('change', { bubbles: true }));
  });
  return h;
}
const camera = (page) => page.evaluate(() => JSON.parse(document.getElementById('space').dataset.camera));
const status = (page) => page.$eval('#space-load-status', (e) => e.textContent);
const choose = (page, id, value) =>
  page.evaluate(([i, v]) => {
    const select = document.getElementById(i);
    select.value = v;
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }, [id, value]);
const focusIs = (page, focus) => page.waitForFunction((f) => JSON.parse(document.getElementById('space').dataset.camera).focus === f, focus, { timeout: 30000 });

test('travel to Titan on the page: refused in apparent mode, then there, then back to Earth on a day without samples', async () => {
  const day = Math.floor(Date.now() / 1000 / DAY);
  const h = await openPhysical({ solar_ephemeris: (args) => (args.day === day ? titanReply(day) : { reject: 'JPL HTTP 503' }) });
  const { page } = h;
  await choose(page, 'space-light-time', 'apparent');
  await choose(page, 'space-body', 'titan');
  await page.waitForFunction(() => document.getElementById('space-load-status').textContent !== 'Loading position…');
  assert.equal(await status(page), 'This JPL body is currently available in Geometric mode only.');
  assert.notEqual((await camera(page)).focus, 'titan');

  await choose(page, 'space-light-time', 'geometric');
  await choose(page, 'space-body', 'titan');
  await page.waitForFunction(() => document.getElementById('space-load-status').textContent !== 'Loading position…', null, { timeout: 20000 });
  assert.equal(await status(page), '');
  await focusIs(page, 'titan');
  assert.deepEqual(h.named('solar_ephemeris'), [{ body: 'titan', day }]);
  await page.waitForFunction(() => [...document.querySelectorAll('.space-body-label')].some((b) => b.dataset.body === 'titan'));

  // The history clock moves five days on: no samples there.
  await page.evaluate((t) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: false, selectedTime: t, feeds: {} } })), Date.now() / 1000 + 5 * DAY);
  await page.waitForFunction(() => window.__seen.includes('cv-space-missing-position'));
  assert.equal(await status(page), 'Position unavailable for this time or mode. Returned to Earth; select the body again to load another date.');
  await focusIs(page, 'earth');
  assert.deepEqual(h.errors, []);
  assert.deepEqual(h.foreign, []);
  await h.close();
});

test('a look at Saturn on the page with its model, then a newer travel wins', async () => {
  const h = await openPhysical();
  const { page } = h;
  await choose(page, 'space-body', 'saturn');
  await focusIs(page, 'saturn');
  await page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.system ?? '{}').models >= 1, null, { timeout: 30000 });
  await page.evaluate(() => document.body.classList.add('space-panels-hidden'));
  // The planet's map fills the view once the camera is there: far more detail
  // than an empty sky. A loaded machine draws a few frames a second, so the
  // camera's approach is awaited in bounded rounds.
  let shot;
  for (let round = 0; round < 40; round += 1) {
    await settle(page, 500);
    shot = await page.screenshot({ clip: { x: 420, y: 60, width: 860, height: 600 } });
    if (shot.length > 150000) break;
  }
  await page.screenshot({ path: join(SHOTS, 'space-system-saturn-page.png') });
  assert.ok(shot.length > 150000, String(shot.length));
  // Two requests at once: the later one is where the camera goes.
  await page.evaluate(() => {
    window.dispatchEvent(new CustomEvent('cv-solar-camera', { detail: 'jupiter' }));
    window.dispatchEvent(new CustomEvent('cv-solar-camera', { detail: 'mars' }));
  });
  await focusIs(page, 'mars');
  await settle(page, 1500);
  assert.equal((await camera(page)).focus, 'mars');
  assert.deepEqual(h.errors, []);
  assert.deepEqual(await h.csp(), []);
  await h.close();
});
