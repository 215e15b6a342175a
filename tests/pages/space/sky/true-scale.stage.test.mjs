// The true-scale layer in chromium on a bare host (tests/pages/fixtures/system-stage):
// travel to JPL bodies from stub solar_ephemeris replies made of consistent
// vectors, the planet models with their limit of three, the archived HMI
// observation onto the Sun, and a look at Saturn.
import test from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage, settle } from '../../testing/pulse_harness.mjs';
import { screenshotDir } from '../../testing/page_harness.mjs';
import { buildPlanet } from '../../../../scripts/page-assets/space-assets.mjs';
import { sphereMesh, writeGlb } from '../../../../scripts/page-assets/glb.mjs';
import { DAY, png, titanReply } from '../../testing/system_fixtures.mjs';

const SHOTS = screenshotDir('system-scene');

const STAGE = fileURLToPath(new URL('../../fixtures/system-stage/', import.meta.url));
const STELLARIUM = '/usr/share/stellarium';
const T0 = 1750000000;

const TILE = `data:image/png;base64,${png(512, 512, [230, 150, 60]).toString('base64')}`;
const METADATA = { id: '42', date: '2025-06-15 14:00:00', width: 4096, height: 4096, scale: 0.6, rsun: 1575, dsun: 1.52e11, rotation: 0, offsetX: 0, offsetY: 0 };
function observation({ time, observed = time - 600, channel = 'hmi', metadata = METADATA }) {
  return { channel, requested: time, observed, retrieved: time + 5, imageId: 42, tiles: [TILE, TILE, TILE, TILE], metadata, imageScale: 2.4, classification: 'OBSERVED', source: 'NASA SDO via NASA/ESA Helioviewer', note: '' };
}

const stageFiles = () =>
  new Map([
    ['/pulse/system-stage.html', { file: join(STAGE, 'stage.html') }],
    ['/pulse/system-stage.js', { file: join(STAGE, 'system-stage.js') }],
  ]);
const plainModel = (rgb, side = 16) => writeGlb([{ name: 'planet', ...sphereMesh(16, 8), png: png(side, side / 2, rgb) }]);

let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

async function stage({ commands = {}, models = {}, time = T0, viewport, query = '' } = {}) {
  const overrides = stageFiles();
  for (const [id, bytes] of Object.entries(models)) overrides.set(`/pulse/assets/${id}-nasa.glb`, { body: bytes });
  const h = await openPage(browser, `/pulse/system-stage.html?t=${time}${query}`, { commands, overrides, viewport });
  await h.page.waitForFunction(() => window.stage?.frames > 2, null, { timeout: 20000 });
  return h;
}
const status = (page) => page.$eval('#space-load-status', (e) => e.textContent);
const travel = (page, id) => page.evaluate((b) => window.stage.travel(b), id);

test('Titan: apparent mode refuses it; geometric mode travels there and a day without samples returns to Earth', async () => {
  const day = Math.floor(T0 / DAY);
  const h = await stage({ commands: { solar_ephemeris: (args) => (args.day === day ? titanReply(day) : { reject: 'JPL HTTP 503' }) } });
  const { page } = h;
  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-space-observer', { detail: { apparent: true, observer: 'earth' } })));
  await travel(page, 'titan');
  assert.equal(await status(page), 'This JPL body is currently available in Geometric mode only.');
  assert.deepEqual(h.named('solar_ephemeris'), [], 'nothing asked in apparent mode');

  await page.evaluate(() => window.dispatchEvent(new CustomEvent('cv-space-observer', { detail: { apparent: false, observer: 'earth' } })));
  await travel(page, 'titan');
  assert.equal(await status(page), '');
  assert.deepEqual(h.named('solar_ephemeris'), [{ body: 'titan', day }]);
  await settle(page, 200);
  const at = await page.evaluate(() => {
    const b = window.stage.system.bodies();
    return { titan: b.titan.position.length(), saturn: b.saturn.position.length(), earth: b.earth.position.length(), shifts: window.stage.shifts };
  });
  assert.equal(at.titan, 0, 'Titan is the origin');
  const titanToSaturn = (1221870 / 6371.0084);
  assert.ok(Math.abs(at.saturn - titanToSaturn) < 1, `Saturn ${at.saturn} from Titan`);
  assert.ok(at.earth > 1e5, 'Earth far away');
  assert.equal(at.shifts.length, 1, 'one shift when the origin moved');
  assert.ok(Math.abs(Math.hypot(...at.shifts[0]) - at.earth) / at.earth < 1e-6, 'by the old origin\'s position');

  await page.evaluate((t) => {
    window.stage.time = t;
  }, T0 + 5 * DAY);
  await page.waitForFunction(() => window.stage.events.some(([type]) => type === 'cv-space-missing-position'));
  assert.equal(await status(page), 'Position unavailable for this time or mode. Returned to Earth; select the body again to load another date.');
  const after = await page.evaluate(() => ({ earth: window.stage.system.bodies().earth.position.length(), titan: 'titan' in window.stage.system.bodies() }));
  assert.deepEqual(after, { earth: 0, titan: false });
  // Another day: the command's refusal passes through.
  await travel(page, 'titan');
  assert.equal(await status(page), 'JPL HTTP 503');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('planet models: at most three, least recently shown back to its sphere, Saturn to its placeholder ring; a broken GLB leaves the sphere', async () => {
  const models = {
    saturn: buildPlanet('saturn', STELLARIUM),
    mars: plainModel([200, 90, 60]),
    venus: plainModel([230, 200, 140]),
    mercury: plainModel([150, 150, 150], 4096),
    jupiter: Buffer.concat([buildPlanet('jupiter', STELLARIUM).subarray(0, 200)]),
  };
  const h = await stage({ models });
  const { page } = h;
  const look = () =>
    page.evaluate(() => {
      const { system } = window.stage;
      const mesh = (id) => system.group.getObjectByName(id);
      const state = (id) => ({ nasa: mesh(id).userData.nasaVisual === true, map: Boolean(mesh(id).material.map), vertices: mesh(id).geometry.attributes.position.count });
      const saturn = mesh('saturn');
      return {
        count: system.visualCount,
        saturn: state('saturn'),
        mars: state('mars'),
        venus: state('venus'),
        mercury: { ...state('mercury'), width: mesh('mercury').material.map?.image?.width ?? null },
        placeholder: saturn.userData.placeholderRing.visible,
        rings: saturn.children.filter((c) => c !== saturn.userData.placeholderRing).length,
      };
    });
  const sphere = (await look()).mars.vertices;
  for (const id of ['saturn', 'mars', 'venus']) await travel(page, id);
  let seen = await look();
  assert.equal(seen.count, 3);
  assert.ok(seen.saturn.nasa && seen.saturn.map && seen.mars.nasa && seen.venus.nasa, JSON.stringify(seen));
  assert.deepEqual([seen.placeholder, seen.rings], [false, 1], 'the model ring replaces the placeholder');

  await travel(page, 'saturn'); // shown again: now the most recent
  await travel(page, 'mercury');
  seen = await look();
  assert.equal(seen.count, 3);
  assert.deepEqual(seen.mars, { nasa: false, map: false, vertices: sphere }, 'Mars, the least recently shown, is a sphere again');
  assert.ok(seen.saturn.nasa && seen.mercury.nasa);
  assert.equal(seen.mercury.width, 2048, 'a 4,096 px map is scaled to 2,048');

  await travel(page, 'venus');
  await travel(page, 'mars');
  seen = await look();
  assert.equal(seen.saturn.nasa, false, 'now Saturn went back');
  assert.deepEqual([seen.placeholder, seen.rings], [true, 0], 'with its placeholder ring and no model ring');

  await travel(page, 'jupiter');
  assert.equal(await status(page), 'Invalid GLB');
  const jupiter = await page.evaluate(() => {
    const mesh = window.stage.system.group.getObjectByName('jupiter');
    return { nasa: mesh.userData.nasaVisual === true, map: Boolean(mesh.material.map), color: mesh.material.color.getHex() };
  });
  assert.deepEqual(jupiter, { nasa: false, map: false, color: 0xc0a17d });
  assert.equal(await page.evaluate(() => window.stage.system.visualCount), 3);
  assert.equal(await page.evaluate(() => window.stage.focus), 'mars', 'the failed travel leaves the focus');
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('archived observation: HMI with offsetX 1 has no view button; the view button projects onto the Sun', async () => {
  let metadata = { ...METADATA, offsetX: 1 };
  const h = await stage({ commands: { solar_observation: ({ time, channel }) => observation({ time, channel, metadata }) } });
  const { page } = h;
  await page.evaluate((t) => {
    document.getElementById('space-solar-archive').open = true;
    window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: false, selectedTime: t, feeds: {} } }));
  }, T0);
  await page.click('.solar-archive-load');
  await page.waitForFunction(() => document.querySelector('.solar-archive-status').textContent.startsWith('OBSERVED'));
  assert.equal(await page.$eval('.solar-observation-view', (e) => e.hidden), true);
  assert.equal(await page.$$eval('.solar-archive-tiles img', (list) => list.map((i) => i.alt).join('|')), 'Solar observation tile 1|Solar observation tile 2|Solar observation tile 3|Solar observation tile 4');
  assert.deepEqual(h.named('solar_observation'), [{ channel: 'hmi', time: T0 }]);

  metadata = METADATA;
  await page.click('.solar-archive-load');
  await page.waitForFunction(() => !document.querySelector('.solar-observation-view').hidden);
  await page.evaluate(() => {
    window.stage.events.length = 0;
    document.getElementById('space-scale').addEventListener('change', (e) => window.stage.events.push(['scale', e.target.value]));
    document.getElementById('space-light-time').value = 'apparent';
    document.getElementById('space-light-time').addEventListener('change', (e) => window.stage.events.push(['light', e.target.value]));
  });
  await page.click('.solar-observation-view');
  const events = await page.evaluate(() => window.stage.events.map(([type, detail]) => [type, typeof detail === 'object' && detail ? 'reply' : detail]));
  assert.deepEqual(events, [['scale', 'physical'], ['light', 'geometric'], ['cv-solar-observation', 'reply'], ['cv-space-time', T0 - 600], ['cv-space-preset', 'sun-observation']]);
  assert.match(await page.$eval('.solar-archive-status', (e) => e.textContent), /^OBSERVED projection · 2025-06-15 14:56 UTC · Approximate Earth-centred viewing geometry\./);
  await page.waitForFunction(() => !document.getElementById('solar-observation-badge').hidden);
  assert.equal(await page.$eval('#solar-observation-badge', (e) => e.textContent), 'OBSERVED · NASA SDO/HMI · 2025-06-15 14:56:40 UTC · Visible hemisphere only; Earth-view projection approximate.');
  const sun = () =>
    page.evaluate(() => {
      const copy = window.stage.system.group.getObjectByName('observed-sun').parent;
      return { projection: copy.getObjectByName('observed-sun').visible, surface: copy.getObjectByName('sun').visible, corona: copy.getObjectByName('sun-corona').visible };
    });
  assert.deepEqual(await sun(), { projection: true, surface: true, corona: false }, 'the halo gives way, the surface stays under the image');
  // Two seconds later the snapshot is gone again.
  await page.evaluate(() => {
    window.stage.time += 2;
  });
  await page.waitForFunction(() => document.getElementById('solar-observation-badge').hidden);
  assert.deepEqual(await sun(), { projection: false, surface: true, corona: true });
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('archived observation: 21,601 s old refused; clock, instrument and session clear the result', async () => {
  let age = 21601;
  const h = await stage({ commands: { solar_observation: ({ time, channel }) => observation({ time, channel, observed: time - age }) } });
  const { page } = h;
  const text = () => page.$eval('.solar-archive-status', (e) => e.textContent);
  await page.evaluate(() => {
    document.getElementById('space-solar-archive').open = true;
  });
  await page.click('.solar-archive-load');
  await page.waitForFunction(() => document.querySelector('.solar-archive-status').textContent === 'Invalid observation response');
  assert.equal(await page.$eval('.solar-archive-tiles', (e) => e.hidden), true);

  age = 3660;
  const history = (selectedTime) => page.evaluate((t) => window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: { live: false, selectedTime: t, feeds: {} } })), selectedTime);
  await history(T0 + 0.4);
  await page.click('.solar-archive-load');
  await page.waitForFunction(() => document.querySelector('.solar-archive-status').textContent.startsWith('OBSERVED'));
  assert.equal(h.named('solar_observation').at(-1).time, T0, 'the history clock, floored');
  assert.match(await text(), / · Delayed observation$/);
  await history(T0 + 1);
  assert.match(await text(), /^OBSERVED/, 'within 1 s the result stays');
  await history(T0 + 2.5);
  assert.equal(await text(), 'Clock changed. Load an observation for this time.');

  await page.click('.solar-archive-load');
  await page.waitForFunction(() => document.querySelector('.solar-archive-status').textContent.startsWith('OBSERVED'));
  await page.selectOption('.solar-archive-channel', 'aia171');
  assert.equal(await text(), 'Load an observation for the selected instrument.');
  assert.equal(await page.$eval('.solar-archive-tiles', (e) => e.hidden), true);

  await page.evaluate(() => window.dispatchEvent(new Event('cv-pulse-session-cleared')));
  assert.equal(await text(), 'Sign in to view observations.');
  assert.equal(await page.$eval('.solar-archive-load', (e) => e.disabled), true);
  const asked = h.named('solar_observation').length;
  await page.$eval('.solar-archive-load', (e) => e.click());
  await settle(page, 100);
  assert.equal(h.named('solar_observation').length, asked, 'disabled for the page\'s life');
  await h.close();
});

test('a look at Saturn with its model and labels', async () => {
  const h = await stage({ models: { saturn: buildPlanet('saturn', STELLARIUM) }, viewport: { width: 1280, height: 800 } });
  const { page } = h;
  await page.evaluate(() => {
    window.stage.view = [-1.6, 0.9, 4.2];
  });
  await travel(page, 'saturn');
  await settle(page, 600);
  assert.equal(await page.evaluate(() => window.stage.system.visualCount), 1);
  const labels = await page.$$eval('.space-body-label', (list) => list.map((b) => b.textContent));
  assert.deepEqual(labels, ['Sun', 'Mercury', 'Venus', 'Earth', 'Moon', 'Mars', 'Jupiter', 'Saturn', 'Uranus', 'Neptune', 'Pluto']);
  assert.equal(await page.$eval('.space-body-label[data-body="saturn"]', (b) => b.hidden), true, 'the camera is within 6 radii of Saturn');
  await page.screenshot({ path: join(SHOTS, 'space-system-saturn.png') });
  const centre = await page.screenshot({ clip: { x: 440, y: 250, width: 400, height: 300 } });
  const corner = await page.screenshot({ clip: { x: 0, y: 0, width: 200, height: 100 } });
  assert.ok(centre.length > 10 * corner.length, `${centre.length} vs ${corner.length}`);
  // A label click asks for travel.
  await page.$eval('.space-body-label[data-body="sun"]', (b) => b.click());
  assert.ok(await page.evaluate(() => window.stage.events.some(([t, d]) => t === 'cv-solar-camera' && d === 'sun')));
  assert.deepEqual(h.errors, []);
  assert.deepEqual(h.foreign, []);
  assert.deepEqual(await h.csp(), []);
  await h.close();
});

test('a JPL body prepared before any physical frame is in the records at once, for the camera to select', async () => {
  const day = Math.floor(T0 / DAY);
  const h = await stage({ query: '&inactive', commands: { solar_ephemeris: () => titanReply(day) } });
  const seen = await h.page.evaluate(async (t) => {
    const { system } = window.stage;
    await system.prepare('titan', t);
    const titan = system.bodies().titan;
    return { present: Boolean(titan), finite: titan ? titan.position.toArray().every(Number.isFinite) : false, focus: system.focus('titan') };
  }, T0);
  assert.deepEqual(seen, { present: true, finite: true, focus: true });
  assert.deepEqual(h.errors, []);
  await h.close();
});
