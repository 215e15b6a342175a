// The Sun–Earth scene drawn in chromium (WebGL through SwiftShader): its own
// shaders compile under the logarithmic depth buffer and the bodies show.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync } from 'node:fs';
import os from 'node:os';
import { join } from 'node:path';
import { SCREENSHOT_DIR } from '../testing/page_harness.mjs';
import { launch, openPage, settle, spaceSettled, unlockedCommands } from '../testing/pulse_harness.mjs';
import { T0, publishedSnapshot } from '../testing/solar_state.mjs';

const T = 1_750_000_000;
// Screenshots land in docs/ only when asked for.
const SHOTS = process.env.UPDATE_SCREENSHOTS === '1' ? SCREENSHOT_DIR : mkdtempSync(join(os.tmpdir(), 'scene-shots-'));
// An empty page beside the Pulse page, so the scene draws alone.
const EMPTY = new Map([['/pulse/scene-test.html', { body: '<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>' }]]);
const openEmpty = () => openPage(browser, '/pulse/scene-test.html', { bridge: false, overrides: EMPTY });
let browser;
test.before(async () => {
  browser = await launch();
});
test.after(() => browser?.close());

// A full snapshot of the dashboard at T: wind, field, G3, an X-class flare.
const SNAPSHOT = {
  selectedTime: T,
  live: false,
  illustrativeCmes: true,
  feeds: {
    wind: { data: [{ t: T - 120, speed: 620, density: 12, temperature: 2e5 }], checked: T - 60 },
    mag: { data: [{ t: T - 60, bx: 2, by: -3, bz: -9, bt: 12 }], checked: T - 60 },
    scales: { data: { t: T - 300, g: 3, s: 0, r: 1 }, checked: T - 60 },
    xray: { data: [{ t: T - 60, flux: 2e-5 }], checked: T - 60 },
    flare: { data: [{ t: T - 3600, class: 'X1.5', location: 'N12W30' }, { t: T - 7200, class: 'M2', location: 'S20E40' }], checked: T - 60 },
  },
};

// Draws the scene by itself on a canvas over the page, at blend 1, and
// returns what the renderer reported.
async function drawScene(page, { snapshot, reduced = false, frames = 20 }) {
  return page.evaluate(
    async ({ snapshot, reduced, frames, T }) => {
      const THREE = await import('../vendor/three.module.js');
      const { createSolarScene } = await import('../space/scene/scene.js');
      const { enableLogDepth } = await import('../space/base/depth.js');
      const { makeFrame } = await import('../space/base/frame.js');
      const { createCmes } = await import('../space/layers/cmes/clouds.js');
      const { createAurora } = await import('../space/layers/magnetosphere/aurora.js');
      const { createMagneticField } = await import('../space/layers/magnetosphere/field-lines.js');
      const renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true });
      renderer.setSize(1200, 800);
      renderer.outputColorSpace = THREE.SRGBColorSpace;
      const canvas = renderer.domElement;
      document.body.style.margin = '0';
      document.body.style.background = '#02040a';
      document.body.append(canvas);
      const scene = new THREE.Scene();
      const earth = new THREE.Group();
      // The Earth with the page's own day map (the build's), as the Pulse page draws it.
      const dayMap = await new THREE.TextureLoader().loadAsync('assets/earth-day.jpg');
      dayMap.colorSpace = THREE.SRGBColorSpace;
      earth.add(new THREE.Mesh(new THREE.SphereGeometry(1, 48, 32), new THREE.MeshPhongMaterial({ map: dayMap, shininess: 12 })));
      scene.add(earth, new THREE.AmbientLight(0xabc6ff, 0.06));
      const light = new THREE.DirectionalLight(0xe9f7ff, 2.5);
      light.position.set(-5.784, 0, 0);
      light.target.position.set(4.824, 0, 0);
      scene.add(light, light.target);
      let page = 0;
      const solar = createSolarScene(scene, earth, { now: () => page, hosted: { createCmes, createMagneticField, createAurora } });
      enableLogDepth(scene);
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: snapshot }));
      const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
      camera.position.set(-0.48, 2.2, 17.5);
      camera.lookAt(-0.48, 0, 0);
      earth.position.x = 4.824;
      const frame = makeFrame({ seconds: T, blend: 1, reducedMotion: reduced, bodies: solar.bodies });
      for (let i = 0; i < frames; i += 1) {
        page += 1000 / 30;
        solar.update(frame);
        solar.atEarth.update(frame);
        renderer.render(scene, camera);
      }
      // The Sun's centre on screen, and how bright it is there.
      const gl = renderer.getContext();
      const sun = solar.bodies.sun.position.clone().project(camera);
      const sx = Math.round(((sun.x + 1) / 2) * 1200);
      const sy = Math.round(((sun.y + 1) / 2) * 800);
      const pixel = new Uint8Array(4);
      gl.readPixels(sx, sy, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
      const markers = [];
      solar.sunVisual().traverse((o) => {
        if (o.name === 'flare-marker' && o.visible) markers.push(+o.scale.x.toFixed(4));
      });
      const wind = solar.objects.find((o) => o.name === 'wind');
      const shown = { sunPixel: [...pixel], markers, windVisible: wind.visible, flow: wind.material.uniforms.uFlow.value };
      // A new wind speed changes the pace from here on; the points do not jump.
      const faster = { ...snapshot, feeds: { ...snapshot.feeds, wind: { data: [{ t: T - 60, speed: 900, density: 12 }], checked: T - 30 } } };
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: faster }));
      solar.update(frame);
      const before = wind.material.uniforms.uFlow.value;
      page += 100;
      solar.update(frame);
      shown.speedChange = { jump: before - shown.flow, step: wind.material.uniforms.uFlow.value - before };
      // A cleared session empties the scene's data at once.
      window.dispatchEvent(new Event('cv-pulse-session-cleared'));
      solar.update(frame);
      renderer.render(scene, camera);
      let markersAfter = 0;
      solar.sunVisual().traverse((o) => {
        if (o.name === 'flare-marker' && o.visible) markersAfter += 1;
      });
      return { ...shown, cleared: { markers: markersAfter, windVisible: wind.visible } };
    },
    { snapshot, reduced, frames, T },
  );
}

test('the scene draws a lit Sun with its flare markers and the wind, without shader errors', async () => {
  const h = await openEmpty();
  const consoleErrors = [];
  h.page.on('console', (m) => {
    if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) consoleErrors.push(m.text());
  });
  const drawn = await drawScene(h.page, { snapshot: SNAPSHOT });
  assert.ok(drawn.sunPixel[0] > 180 && drawn.sunPixel[1] > 60, `Sun centre ${drawn.sunPixel}`);
  // X1.5 and M2 flares: sizes 0.025 + strength × 0.1.
  assert.deepEqual(drawn.markers, [+(0.025 + 0.1 * ((Math.log10(1.5e-4) + 8) / 5)).toFixed(4), +(0.025 + 0.1 * ((Math.log10(2e-5) + 8) / 5)).toFixed(4)]);
  assert.equal(drawn.windVisible, true);
  assert.ok(drawn.flow > 0);
  assert.deepEqual(drawn.cleared, { markers: 0, windVisible: false });
  assert.equal(drawn.speedChange.jump, 0);
  assert.ok(Math.abs(drawn.speedChange.step - 0.1 * (900 / 18000)) < 1e-6, String(drawn.speedChange.step));
  assert.deepEqual(consoleErrors, []);
  mkdirSync(SHOTS, { recursive: true });
  await settle(h.page, 100);
  await h.page.screenshot({ path: join(SHOTS, 'space-scene.png'), clip: { x: 0, y: 0, width: 1200, height: 800 } });
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  assert.deepEqual(h.errors, []);
  await h.close();
});

test('without a valid wind speed the wind is hidden and frozen; reduced motion stops every clock', async () => {
  const h = await openEmpty();
  const stale = { ...SNAPSHOT, feeds: { ...SNAPSHOT.feeds, wind: { data: [{ t: T - 601, speed: 620, density: 12 }], checked: T - 60 } } };
  const drawn = await drawScene(h.page, { snapshot: stale });
  assert.equal(drawn.windVisible, false);
  assert.equal(drawn.flow, 0);
  const still = await drawScene(h.page, { snapshot: SNAPSHOT, reduced: true });
  assert.equal(still.windVisible, true);
  assert.equal(still.flow, 0);
  assert.deepEqual(h.errors, []);
  await h.close();
});

// The real Pulse page: zoomed out into the space view with a snapshot of now.

test('the space view of the Pulse page: the scene sends its astronomy and draws the Sun', async () => {
  const h = await openPage(browser, '/pulse/index.html', {
    // The data come the page's own way, from the solar_state its dashboard polls:
    // an event sent past it would be replaced at the next poll, and the storm
    // badge going with it moves the free area and the view under a screenshot.
    commands: { ...unlockedCommands({ preferences: { enabled: true } }), solar_state: () => publishedSnapshot(Math.floor(Date.now() / 1000) - T0) },
  });
  const consoleErrors = [];
  h.page.on('console', (m) => {
    if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) consoleErrors.push(m.text());
  });
  await h.page.waitForFunction(() => !document.body.classList.contains('pulse-locked'));
  const astronomy = h.page.evaluate(() => new Promise((r) => window.addEventListener('cv-solar-astronomy', (e) => r(e.detail), { once: true })));
  await h.page.mouse.move(780, 400);
  for (let i = 0; i < 12; i += 1) await h.page.mouse.wheel(0, 600);
  await h.page.waitForFunction(() => JSON.parse(document.getElementById('space').dataset.camera ?? '{}').blend === 1, null, { timeout: 20000 });
  const sent = await astronomy;
  assert.ok(sent.phase >= 0 && sent.phase <= 1, String(sent.phase));
  assert.ok(Math.abs(Date.parse(sent.date) - Date.now()) < 120000, sent.date);
  // The overview's Sun (left of the pair), where the page says it is drawn once
  // the view stands still (the new panels move the free area, and the view eases
  // after it): its granulation compresses far worse than the sky above it.
  const at = (await spaceSettled(h.page)).sun;
  const side = Math.min(44, Math.floor(1.2 * at.r));
  const sun = await h.page.screenshot({ clip: { x: at.x - side / 2, y: at.y - side / 2, width: side, height: side } });
  const sky = await h.page.screenshot({ clip: { x: at.x - side / 2, y: at.y - at.r - 20 - side, width: side, height: side } });
  const still = JSON.parse(await h.page.evaluate(() => document.getElementById('space').dataset.bodies)).sun;
  assert.deepEqual(still, at, 'the Sun stood still under the screenshots');
  mkdirSync(SHOTS, { recursive: true });
  await h.page.screenshot({ path: join(SHOTS, 'space-view-scene.png') });
  assert.ok(sun.length > 4 * sky.length, `${sun.length} vs ${sky.length}`);
  assert.deepEqual(consoleErrors, []);
  assert.deepEqual(await h.csp(), []);
  assert.deepEqual(h.foreign, []);
  assert.deepEqual(h.errors, []);
  await h.close();
});
