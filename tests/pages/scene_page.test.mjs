// The Sun–Earth scene drawn in chromium (WebGL through SwiftShader): its own
// shaders compile under the logarithmic depth buffer and the bodies show.
import test from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { SCREENSHOT_DIR } from './testing/page_harness.mjs';
import { launch, openPage, settle } from './testing/pulse_harness.mjs';

const T = 1_750_000_000;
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
      const THREE = await import('./vendor/three.module.js');
      const { createSolarScene } = await import('./solar-scene.js');
      const { enableLogDepth } = await import('./space-depth.js');
      const renderer = new THREE.WebGLRenderer({ antialias: true, logarithmicDepthBuffer: true });
      renderer.setSize(1200, 800);
      renderer.outputColorSpace = THREE.SRGBColorSpace;
      const canvas = renderer.domElement;
      document.body.style.margin = '0';
      document.body.style.background = '#02040a';
      document.body.append(canvas);
      const scene = new THREE.Scene();
      const earth = new THREE.Group();
      earth.add(new THREE.Mesh(new THREE.SphereGeometry(1, 48, 32), new THREE.MeshPhongMaterial({ color: 0x2a6fb0 })));
      scene.add(earth, new THREE.AmbientLight(0xabc6ff, 0.06));
      const light = new THREE.DirectionalLight(0xe9f7ff, 2.5);
      light.position.set(-5.784, 0, 0);
      light.target.position.set(4.824, 0, 0);
      scene.add(light, light.target);
      let page = 0;
      const solar = createSolarScene(scene, earth, { now: () => page });
      enableLogDepth(scene);
      window.dispatchEvent(new CustomEvent('cv-solar-data', { detail: snapshot }));
      const camera = new THREE.PerspectiveCamera(38, 1.5, 0.01, 200);
      camera.position.set(-0.48, 2.2, 17.5);
      camera.lookAt(-0.48, 0, 0);
      earth.position.x = 4.824;
      for (let i = 0; i < frames; i += 1) {
        page += 1000 / 30;
        solar.update(T * 1000, 1, 4.824, reduced, false, false);
        solar.auroraFrame(T, 1, reduced, solar.bodies.sun.position);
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
      return { sunPixel: [...pixel], markers, windVisible: wind.visible, flow: wind.material.uniforms.uFlow.value, programs: renderer.info.programs.length };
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
  assert.deepEqual(consoleErrors, []);
  mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await settle(h.page, 100);
  await h.page.screenshot({ path: join(SCREENSHOT_DIR, 'space-scene.png'), clip: { x: 0, y: 0, width: 1200, height: 800 } });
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
